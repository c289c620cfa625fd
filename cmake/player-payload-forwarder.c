/* A library of the payload carried as a forwarder: it exports the functions the payload's other
 * files call in it, each a jump through a slot that first points at a resolver. The first call
 * of any of them loads the whole library from beside this one and puts the function's address
 * in the slot, so that this and every later call lands in the whole library with its arguments
 * untouched. make-player-payload.sh writes forwarded.h (the whole library's file name and the
 * functions' names, in the order of their slots) and the stubs and slots in assembly. */
#include "forwarded.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

static const char* const forwarded_names[] = {FORWARDED_NAMES};

extern void* forwarder_slots[] __attribute__((visibility("hidden")));

char payload_forwarder;

static void* whole;
static pthread_once_t whole_opened = PTHREAD_ONCE_INIT;

/* By its name: one the player has loaded already (from a copy in memory, once its first picture
 * showed) is found by it, else the payload's folder, which this library's search path names. */
static void open_whole(void) { whole = dlopen(FORWARDED_WHOLE, RTLD_NOW | RTLD_LOCAL); }

__attribute__((visibility("hidden"))) void* forwarder_address(unsigned index)
{
    pthread_once(&whole_opened, open_whole);
    void* address = whole ? dlsym(whole, forwarded_names[index]) : NULL;
    if (!address) {
        /* The whole library could not be read: it went with the stick. The process ends as
         * it would at a page of its code that could not be read, which its launcher takes for
         * a pulled stick. */
        static const char words[] = "Tavrel: a library of the player could not be read\n";
        ssize_t written = write(2, words, sizeof words - 1);
        (void)written;
        signal(SIGBUS, SIG_DFL);
        raise(SIGBUS);
        _exit(135);
    }
    __atomic_store_n(&forwarder_slots[index], address, __ATOMIC_RELEASE);
    return address;
}

/* Reached from a function's resolver with the slot's index in r11: every register that may
 * carry an argument (and al, the count of vector registers a variadic call uses) is kept
 * across the lookup, the stack kept aligned for it. */
__asm__(".text\n"
        ".globl forwarder_common\n"
        ".hidden forwarder_common\n"
        ".type forwarder_common, @function\n"
        "forwarder_common:\n"
        "    pushq %rbp\n"
        "    movq %rsp, %rbp\n"
        "    pushq %rdi\n"
        "    pushq %rsi\n"
        "    pushq %rdx\n"
        "    pushq %rcx\n"
        "    pushq %r8\n"
        "    pushq %r9\n"
        "    pushq %rax\n"
        "    subq $136, %rsp\n"
        "    movdqu %xmm0, 0(%rsp)\n"
        "    movdqu %xmm1, 16(%rsp)\n"
        "    movdqu %xmm2, 32(%rsp)\n"
        "    movdqu %xmm3, 48(%rsp)\n"
        "    movdqu %xmm4, 64(%rsp)\n"
        "    movdqu %xmm5, 80(%rsp)\n"
        "    movdqu %xmm6, 96(%rsp)\n"
        "    movdqu %xmm7, 112(%rsp)\n"
        "    movl %r11d, %edi\n"
        "    call forwarder_address\n"
        "    movq %rax, %r11\n"
        "    movdqu 0(%rsp), %xmm0\n"
        "    movdqu 16(%rsp), %xmm1\n"
        "    movdqu 32(%rsp), %xmm2\n"
        "    movdqu 48(%rsp), %xmm3\n"
        "    movdqu 64(%rsp), %xmm4\n"
        "    movdqu 80(%rsp), %xmm5\n"
        "    movdqu 96(%rsp), %xmm6\n"
        "    movdqu 112(%rsp), %xmm7\n"
        "    addq $136, %rsp\n"
        "    popq %rax\n"
        "    popq %r9\n"
        "    popq %r8\n"
        "    popq %rcx\n"
        "    popq %rdx\n"
        "    popq %rsi\n"
        "    popq %rdi\n"
        "    popq %rbp\n"
        "    jmp *%r11\n"
        ".size forwarder_common, . - forwarder_common\n");
