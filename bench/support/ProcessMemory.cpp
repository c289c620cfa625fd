/*
 * Reads memory figures from the kernel's per-process status text and runs programs under ptrace to
 * measure them. runProgram forks a child that asks to be traced, then resumes it from stop to stop
 * until wait4 reports its end. The stop at its exit event is where the peak is read, with the same
 * parser this process uses on itself.
 */
#include "ProcessMemory.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// The field is the whole name without its colon, so a longer name that starts the same does not
// match. stol skips the blanks and stops at the unit: "VmHWM:   2048 kB" gives 2048. A file that
// cannot be opened gives 0.
long kilobytesIn(const std::string& statusFile, std::string_view field)
{
    std::ifstream status(statusFile);
    for (std::string line; std::getline(status, line);)
        if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

} // namespace

long statusKilobytes(std::string_view field)
{
    return kilobytesIn("/proc/self/status", field);
}

long peakKilobytes()
{
    return statusKilobytes("VmHWM");
}

long peakKilobytes(int pid)
{
    return kilobytesIn("/proc/" + std::to_string(pid) + "/status", "VmHWM");
}

long residentKilobytes()
{
    return statusKilobytes("VmRSS");
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

ProgramRun runProgram(const std::vector<std::string>& arguments, ProgramOutput output)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int channel[2] = {-1, -1};
    if (output == ProgramOutput::captured && ::pipe2(channel, O_CLOEXEC) != 0)
        return {};

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(output == ProgramOutput::captured ? channel[1] : null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // While this copy of the write end is open, the read at the end would never see end of file.
    if (channel[1] >= 0)
        ::close(channel[1]);

    ProgramRun run;
    // The program stops once at its first exec; from then on only at exec and exit events.
    int status = 0;
    bool optionsSet = false;
    for (;;) {
        rusage usage{};
        if (::wait4(child, &status, 0, &usage) != child)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
            run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
            break;
        }
        // Zero resumes the program without a signal, so the SIGTRAP of the first stop or of an
        // event is not delivered to it.
        int signal = 0;
        if (!optionsSet) {
            ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                     PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
            optionsSet = true;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            // The process still has its memory at this stop; once it has ended, the field is gone.
            run.peakKilobytes = peakKilobytes(child);
        } else if (status >> 16 == 0) {
            // Event stops carry their number from bit 16 up. A plain SIGTERM stop has status
            // 0x0f7f, so the shift gives 0 and signal 15 is passed on.
            signal = WSTOPSIG(status); // an ordinary signal goes on to the program
        }
        ::ptrace(PTRACE_CONT, child, nullptr, signal);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failed exec ends in _exit(127) and a fatal signal is no exit, so both count as failure.
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (channel[0] >= 0) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            run.output.append(buffer, static_cast<std::size_t>(got));
        ::close(channel[0]);
    }
    return run;
}

} // namespace bench
