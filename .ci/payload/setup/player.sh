# The player's life as the stage sees it: started as a family starts it, watched through its
# processes and the kernel's reports, ended as a person ends it, and what it shows and keeps
# expected. Sourced by the payload stage.

# Whether the player has ended: its process is gone, or its main thread is, and with it every
# window, while a worker still waits on a stick stalled in the middle of a read (the kernel lets
# no process end before such a read returns). The process is then waited for once the stick
# answers again (reap_player).
# Started by its launcher, the player is the launcher's child, which the launcher waits for and
# starts again should the stick take its code; $player is the launcher then.
# A pid names another process once the shell has reaped the one it was given for, which under
# load may come at once, and may be a player of another run beside this one: the player is known
# by its pid and the moment it started.
player_since=
start_of() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }
note_player() {
    player=$1
    player_since=$(start_of "$1")
}
player_alive() { [ -n "$player" ] && [ -n "$player_since" ] && [ "$(start_of "$player")" = "$player_since" ]; }
state_of() { awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null; }
# How a player that ended went, for the log: its status, or its launcher's, which passes it on
# (0 when it ended in order, as Escape or a lost display end it; above 128 a signal's number).
ended_how() {
    local status=
    if [ -n "$player" ] && { ! kill -0 "$player" 2>/dev/null || [ "$(state_of "$player")" = Z ]; }; then
        wait "$player" 2>/dev/null && status=0 || status=$?
    fi
    echo "${status:+ with status $status}"
}
player_process() {
    local own
    own=$(pgrep -P "$player" -f -- "--argv0" | head -n 1 || true)
    echo "${own:-$player}"
}
# The launcher's stand-in that holds the screens, not its watcher (`stand-in --watch`), which stays
# beside the player for the whole show.
stand_in_shows() { pgrep -P "$player" -f "/stand-in [^-]" >/dev/null; }
# A process that is ending (its memory given back, it may still wait to close a file on a stalled
# stick) shows nothing any more.
ending_process() {
    ! kill -0 "$1" 2>/dev/null || [ "$(state_of "$1")" = Z ] || [ -z "$(tr -d '\0' 2>/dev/null < "/proc/$1/cmdline")" ]
}
# The player's own process, once seen: a launcher that ended on Escape leaves a player that waits
# on a stalled stick to the system, and until it goes, the player holds its single-instance lock.
own_seen=
own_since=
# Known by its name alone: a command line is read under the memory lock of its process, which a
# process waiting on a stalled stick as it ends may hold.
see_own() {
    local own since
    own=$(pgrep -P "$player" -x ld-linux-x86-64 2>/dev/null | head -n 1 || true)
    [ -n "$own" ] || return 0
    since=$(start_of "$own")
    # Gone already in between.
    [ -n "$since" ] || return 0
    own_seen=$own
    own_since=$since
}
own_gone() { [ -z "$own_seen" ] || [ "$(start_of "$own_seen")" != "$own_since" ] || [ "$(state_of "$own_seen")" = Z ]; }
player_ended() {
    [ -z "$player" ] || see_own
    ending_process "$player" && return 0
    # Started without its launcher, the process is the player itself.
    tr '\0' ' ' 2>/dev/null < "/proc/$player/cmdline" | grep -q "/bin/Tavrel" && return 1
    # The launcher waits: for its player or its stand-in, which show, for a player that is going
    # (the launcher may start it again), or for one whose main thread has gone while a thread of
    # it waits on the stalled stick, which shows nothing any more.
    local child
    for child in $(pgrep -P "$player" || true); do
        ending_process "$child" && grep -q fuse /proc/"$child"/task/*/stack 2>/dev/null && return 0
    done
    return 1
}
let_player_go() {
    local tick
    for tick in $(seq 20); do
        if ! player_alive ||
            { [ "$(state_of "$player")" = Z ] && ! grep -q fuse /proc/"$player"/task/*/stack 2>/dev/null; }; then
            wait "$player" 2>/dev/null || true
            player=
            return
        fi
        sleep 0.05
    done
    lingering=$player
    player=
}
reap_player() {
    [ -z "$lingering" ] || wait "$lingering" 2>/dev/null || true
    lingering=
    for _ in $(seq 600); do
        own_gone && break
        sleep 0.1
    done
    own_gone || { echo "FAIL the ended player's process did not go once the stick answered"; exit 1; }
    own_seen=
}
# end_player <name>: Escape ends the player, as a person ends it, within 10 s. Without a window
# manager the keyboard may not have reached the player's window yet: Escape again each second.
end_player() {
    local from
    from=$(date +%s%N)
    for tick in $(seq 100); do
        [ $((tick % 10)) -eq 1 ] && press_escape
        player_ended && break
        sleep 0.1
    done
    if ! player_ended; then
        echo "FAIL $1: Escape did not end the player in $(( ($(date +%s%N) - from) / 1000000 )) ms; its threads wait in:"
        for task in /proc/"$(player_process)"/task/*; do echo "  $(cat "$task/comm" 2>/dev/null): $(cat "$task/wchan" 2>/dev/null)"; done
        cat "$work/log"
        exit 1
    fi
    let_player_go
}

# expect_show <name> <home folder seen from outside>: the record appears and the photo shows.
expect_show() {
    local name=$1 home=$2
    for _ in $(seq 600); do
        [ -f "$home/data/OrvellaPlayer/resume/$record_name" ] && break
        player_alive || { echo "FAIL $name: the player ended$(ended_how)"; cat "$work/log"; exit 1; }
        sleep 0.1
    done
    [ -f "$home/data/OrvellaPlayer/resume/$record_name" ] || { echo "FAIL $name: no photo within 60 s"; cat "$work/log"; exit 1; }
    local pixel=
    for _ in $(seq 100); do
        pixel=$(centre_pixel)
        read -r r g b <<< "$pixel"
        if [ "$r" -gt 200 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; then
            ok "$name: the photo shows"
            end_player "$name"
            return
        fi
        sleep 0.1
    done
    echo "FAIL $name: the screen's centre is $pixel, not the red photo; $(player_alive && echo "the player runs" || echo "the player ended$(ended_how)")"
    cat "$work/log"
    exit 1
}

# start_launcher <bundle> <home> [noexec]: as a family starts it, with sh and the computer's own
# environment; with noexec, from a copy of the bundle on a mount where nothing may run.
start_launcher() {
    mkdir -p "$2/runtime"
    chmod 700 "$2/runtime"
    unshare -m sh -c '
        bundle=$1
        if [ "$3" = noexec ]; then
            mkdir -p "$4" && mount -t tmpfs -o noexec tmpfs "$4" && cp -R "$1" "$4/Service" || exit 1
            bundle=$4/Service
        fi
        exec env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH HOME="$2" XDG_DATA_HOME="$2/data" XDG_CONFIG_HOME="$2/config" \
            XDG_CACHE_HOME="$2/cache" XDG_RUNTIME_DIR="$2/runtime" QT_QPA_PLATFORM=xcb sh "$bundle/Tavrel/Tavrel"' \
        sh "$1" "$2" "${3:-}" "$work/noexec" > "$work/log" 2>&1 &
    note_player $!
}

# expect_nothing_kept <name> <home>: after the player ended, the computer keeps its resume
# record and its preferences, and nothing else: no copy, no cache, an empty runtime folder.
expect_nothing_kept() {
    local left
    left=$(cd "$2" && find . -mindepth 1 ! -type d | grep -v -e "^./data/OrvellaPlayer/resume/" -e "^./config/" -e "^./runtime/" || true)
    [ -z "$left" ] || { echo "FAIL $1: the player left $left"; exit 1; }
    # Only the single-instance lock, which the runtime folder loses at logout with the rest.
    left=$(ls -A "$2/runtime" | grep -v '^Tavrel-[0-9]*\.lock$' || true)
    [ -z "$left" ] || { echo "FAIL $1: the runtime folder keeps $left"; exit 1; }
    ok "$1: nothing kept but the resume record and the preferences"
}
# expect_seen <what> <why>: within 30 s, while the player lives.
expect_seen() {
    local now=
    for _ in $(seq 300); do
        player_alive || { echo "FAIL $2: the player ended$(ended_how)"; cat "$work/log"; exit 1; }
        now=$(seen)
        [ "$now" = "$1" ] && { ok "$2: the $1 shows"; return; }
        sleep 0.1
    done
    echo "FAIL $2: $now shows, not the $1"
    cat "$work/log"
    exit 1
}
# wait_code_held <name>: until none of the player's code is mapped from the stick (a pull before
# that may end it), polled closely so that what follows comes as early as it may.
wait_code_held() {
    for _ in $(seq 3000); do
        read_from_stick >/dev/null || break
        sleep 0.02
    done
    ! read_from_stick || { echo "FAIL $1: the player still reads code from the stick"; cat "$work/log"; exit 1; }
    # The whole libraries behind forwarders, which its start may never have read, are loaded and
    # held too: from copies in memory, or from the stick by a first call, their own data kept.
    local whole wholes missing maps
    wholes=$(cd "$payload/lib" && ls -- *.whole 2>/dev/null || true)
    for _ in $(seq 200); do
        missing=
        maps=$(cat "/proc/$(player_process)/maps" 2>/dev/null || true)
        for whole in $wholes; do
            echo "$maps" | grep -Eq "[:/]${whole//./\\.}( |\$)" || missing="$missing $whole"
        done
        [ -n "$missing" ] || break
        sleep 0.05
    done
    [ -z "$missing" ] || { echo "FAIL $1: the player did not hold what stands behind its forwarders:$missing"; cat "$work/log"; exit 1; }
    ok "$1: the player's code is held in memory $(( ($(date +%s%N) - started) / 1000000 )) ms after it started"
}
# start_from_stick <home> <command>...: the command (the stick's launcher started with sh, as a
# family starts it) run by the stick's user, who is not root, in the home made afresh.
start_from_stick() {
    # A player the launcher left to the system on Escape holds the single-instance lock until
    # it has gone, and the next would end at once.
    reap_player
    rm -rf "$1"
    mkdir -p "$1/runtime"
    chmod 700 "$1/runtime"
    chown -R "$user" "$1"
    launch_from_stick "$@"
}
# launch_from_stick <home> <command>...: as start_from_stick, in the home as it was left.
launch_from_stick() {
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
        env -i PATH="$PATH" HOME="$1" XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config" \
        XDG_CACHE_HOME="$1/cache" XDG_RUNTIME_DIR="$1/runtime" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
        "${@:2}" > "$work/log" 2>&1 &
    note_player $!
    started=$(date +%s%N)
}
# record_thread_ends <pid>...: from now on, the kernel's report (its process connector) of the
# moment the first of these processes' main thread ended, which thread_ended prints once it came
# (nanoseconds since the epoch).
record_thread_ends() {
    rm -f "$work/thread-ended"
    python3 - "$work/thread-ended" "$@" <<'PY' &
import os
import socket
import struct
import sys
import time
said, watched = sys.argv[1], {int(pid) for pid in sys.argv[2:] if pid}
NETLINK_CONNECTOR, CN_IDX_PROC, PROC_CN_MCAST_LISTEN, PROC_EVENT_EXIT, NLMSG_DONE = 11, 1, 1, 0x80000000, 3
def say(line):
    with open(said, "a") as out:
        out.write(line + "\n")
listener = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, NETLINK_CONNECTOR)
# Room for every report of a busy machine meanwhile.
listener.setsockopt(socket.SOL_SOCKET, 33, 32 << 20)  # SO_RCVBUFFORCE
listener.bind((os.getpid(), CN_IDX_PROC))
listen = struct.pack("=I", PROC_CN_MCAST_LISTEN)
message = struct.pack("=IIIIHH", CN_IDX_PROC, 1, 0, 0, len(listen), 0) + listen
listener.send(struct.pack("=IHHII", 16 + len(message), NLMSG_DONE, 0, 0, os.getpid()) + message)
# The reports' moments are the kernel's monotonic clock.
epoch = time.time_ns() - time.monotonic_ns()
def ended(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in "ZX"
    except OSError:
        return True
say("ready")
# Ended before it listened: at once.
if any(ended(pid) for pid in watched):
    say(str(time.time_ns()))
    sys.exit()
while True:
    try:
        report = listener.recv(65536)
    except OSError:
        # More reports than room for them: should this one have been lost, the end is taken as seen.
        continue
    what, _, moment = struct.unpack_from("=IIQ", report, 36)
    if what == PROC_EVENT_EXIT:
        thread, process = struct.unpack_from("=II", report, 52)
        if thread == process and thread in watched:
            say(str(moment + epoch))
            sys.exit()
PY
    recorder=$!
    for _ in $(seq 1000); do
        grep -qx ready "$work/thread-ended" 2>/dev/null && return
        kill -0 "$recorder" 2>/dev/null || break
        sleep 0.01
    done
    echo "FAIL the kernel's reports of ended threads could not be heard"
    exit 1
}
# thread_ended: the moment recorded, waited for a second at most.
thread_ended() {
    for _ in $(seq 100); do
        sed -n 2p "$work/thread-ended" 2>/dev/null | grep . && return
        sleep 0.01
    done
    return 0
}
stop_recording_thread_ends() {
    kill "$recorder" 2>/dev/null || true
    wait "$recorder" 2>/dev/null || true
    recorder=
}
# expect_escape_within_a_second <name>: Escape ends the player within a second of the first press.
# Without a window manager the keyboard may reach the player's window a moment late: Escape
# again each quarter of a second meanwhile.
# The moment it ended is the kernel's, as reported when the launcher's or the player's main thread
# ended, not the moment a look at the processes saw it: on a busy machine a look takes a while.
expect_escape_within_a_second() {
    local pressed= presser elapsed=0 ended=
    record_thread_ends "$player" "$(player_process)"
    press_key 9 4 > "$work/pressed" &
    presser=$!
    for _ in $(seq 1000); do
        player_ended && break
        sleep 0.01
    done
    wait "$presser" 2>/dev/null || true
    pressed=$(head -n 1 "$work/pressed" 2>/dev/null || true)
    if player_ended; then
        ended=$(thread_ended)
        # Not reported (a report lost when the machine makes more than it can take): as seen.
        [ -n "$ended" ] || ended=$(date +%s%N)
        elapsed=$(( (ended - pressed) / 1000000 ))
    fi
    stop_recording_thread_ends
    if ! player_ended || [ "$elapsed" -gt 1000 ]; then
        echo "FAIL $1: Escape did not end the player within a second ($elapsed ms); its threads wait in:"
        for task in /proc/"$(player_process)"/task/*; do echo "  $(cat "$task/comm" 2>/dev/null): $(cat "$task/wchan" 2>/dev/null)"; done
        cat "$work/log"
        exit 1
    fi
    let_player_go
    ok "$1: Escape ended the player in $elapsed ms"
    local now
    for _ in $(seq 10); do
        now=$(seen)
        [ "$now" != photo ] && [ "$now" != holding ] && return
        sleep 0.05
    done
    echo "FAIL $1: its windows stay and show the $now"
    exit 1
}
# The player's main thread never waits in the kernel for the stick: never in a file system in
# user space, the stick's, nor on a page of a file that another thread is reading from it (a
# write to the computer's own disk may wait, and is no concern here; once the code is held, no
# page the main thread may fault on lies in a file but the stick's).
expect_main_thread_free() {
    local stack
    for _ in $(seq 20); do
        stack=$(cat "/proc/$(player_process)/stack" 2>/dev/null || true)
        ! echo "$stack" | grep -q -e fuse -e filemap_fault ||
            { echo "FAIL $1: the main thread waits for the stick:"; echo "$stack"; exit 1; }
        sleep 0.05
    done
}
record_of() { cat "$1/data/OrvellaPlayer/resume/$record_name" 2>/dev/null || true; }
# choose_style <home> <key code> <style> <why>: the key, again each half second as the keyboard
# may reach the player a moment late, until its record names the style.
choose_style() {
    for tick in $(seq 200); do
        [ $((tick % 10)) -eq 1 ] && press_key "$2" > /dev/null
        record_of "$1" | grep -q "\"style\": *\"$3\"" && { ok "$4: $3 chosen"; return; }
        player_alive || { echo "FAIL $4: the player ended$(ended_how)"; cat "$work/log"; exit 1; }
        sleep 0.05
    done
    echo "FAIL $4: the record says $(record_of "$1"), not $3"
    cat "$work/log"
    exit 1
}
# expect_stand_in <why>: what shows is the stand-in the launcher started once the stick took the
# player's code: the player's own process is gone, and the launcher still waits.
expect_stand_in() {
    for _ in $(seq 100); do
        stand_in_shows && [ "$(player_process)" = "$player" ] && { ok "$1: the stand-in holds the screens"; return; }
        sleep 0.05
    done
    echo "FAIL $1: no stand-in shows; the launcher's children: $(pgrep -a -P "$player" || true)"
    cat "$work/log"
    exit 1
}
# As from a terminal: the launcher leads a process group of its own, and Ctrl+C reaches it.
from_a_terminal=(python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])')
# expect_ended_in_order <why> <signal> <launcher|group>: the signal ends the launcher and its
# player in order within 10 s.
expect_ended_in_order() {
    local launcher=$player own status
    own=$(player_process)
    if [ "$3" = group ]; then kill -"$2" -- -"$launcher"; else kill -"$2" "$launcher"; fi
    for _ in $(seq 100); do
        ending_process "$launcher" && break
        sleep 0.1
    done
    ending_process "$launcher" || { echo "FAIL $1: SIG$2 to the $3 did not end the launcher in 10 s"; cat "$work/log"; exit 1; }
    wait "$launcher" && status=0 || status=$?
    player=
    [ "$status" = 0 ] || { echo "FAIL $1: SIG$2 to the $3 ended the launcher with status $status"; cat "$work/log"; exit 1; }
    for _ in $(seq 100); do
        kill -0 "$own" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$own" 2>/dev/null || { echo "FAIL $1: the player lives on after SIG$2"; exit 1; }
    grep -q "Killed" "$work/log" && { echo "FAIL $1: SIG$2 killed the player"; cat "$work/log"; exit 1; }
    [ -z "$has_power_saving" ] || power_saving_on || { echo "FAIL $1: SIG$2 left the display's power saving off"; exit 1; }
    ok "$1: SIG$2 to the $3 ended the show in order with status 0${has_power_saving:+ and gave power saving back}"
    expect_nothing_kept "$1" "$home"
}
# Whether the player's main thread waits for the stick.
main_thread_waits_on_stick() { grep -q -e fuse -e filemap_fault "/proc/$(player_process)/stack" 2>/dev/null; }

# expect_show_ended_during_stall <why> <launcher> <player> <its start>: after Escape the show has
# ended for the person: the launcher goes with status 0, as after any Escape, and takes the run
# folder along, while the stick still stalls and the killed player may still wait on it, for as
# long as the stick stalls. Once the stick answers, the player goes too, and nothing is kept.
expect_show_ended_during_stall() {
    local status left
    for _ in $(seq 200); do
        ending_process "$2" && break
        sleep 0.05
    done
    ending_process "$2" || { echo "FAIL $1: after Escape the launcher still waits with the stick stalled"; cat "$work/log"; exit 1; }
    wait "$2" && status=0 || status=$?
    player=
    [ "$status" = 0 ] || { echo "FAIL $1: after Escape the launcher ended with status $status"; cat "$work/log"; exit 1; }
    left=$(ls -A "$home/runtime" | grep -v '^Tavrel-[0-9]*\.lock$' || true)
    [ -z "$left" ] || { echo "FAIL $1: after Escape the runtime folder keeps $left"; exit 1; }
    ok "$1: after Escape the launcher ended with status 0 and took its run folder"
    # The stall goes on a while with no one waiting for the player.
    sleep 3
    [ "$(start_of "$3")" != "$4" ] || ok "$1: the killed player still waits on the stick ($(state_of "$3"))"
    kill -CONT "$stick_server"
    for _ in $(seq 600); do
        [ "$(start_of "$3")" != "$4" ] || [ "$(state_of "$3")" = Z ] && break
        sleep 0.1
    done
    [ "$(start_of "$3")" != "$4" ] || [ "$(state_of "$3")" = Z ] ||
        { echo "FAIL $1: the killed player did not go once the stick answered"; exit 1; }
    expect_nothing_kept "$1, once the stick answered" "$home"
}
# expect_covered <why>: the holding screen of the launcher's watcher covers every screen within 10 s.
expect_covered() {
    local covered=
    for _ in $(seq 100); do
        covered=$(covered_screens)
        [ "$covered" = "$x_screens" ] && [ "$(seen)" = holding ] && break
        sleep 0.1
    done
    [ "$covered" = "$x_screens" ] && [ "$(seen)" = holding ] ||
        { echo "FAIL $1: $covered of $x_screens screens covered, the first shows $(seen)"; cat "$work/log"; exit 1; }
    ok "$1: the holding screen covers all $x_screens screens"
}
# expect_uncovered <why>: once the stick answers, the watcher's cover goes and the photo shows
# within 30 s.
expect_uncovered() {
    for _ in $(seq 300); do
        [ "$(covered_screens)" = 0 ] && [ "$(seen)" = photo ] && break
        player_alive || { echo "FAIL $1: the player ended"; cat "$work/log"; exit 1; }
        sleep 0.1
    done
    [ "$(covered_screens)" = 0 ] && [ "$(seen)" = photo ] ||
        { echo "FAIL $1: $(covered_screens) screens stay covered, the first shows $(seen)"; cat "$work/log"; exit 1; }
    ok "$1: the cover went and the photo shows"
}

# keep_cores_busy: a busy loop on each core the stage may use, until stop_keeping_cores_busy (or
# the stage's end).
busy_loops=()
keep_cores_busy() {
    for _ in $(seq "$(nproc)"); do
        sh -c 'while :; do :; done' &
        busy_loops+=($!)
    done
}
stop_keeping_cores_busy() {
    [ "${#busy_loops[@]}" -eq 0 ] || kill "${busy_loops[@]}" 2>/dev/null || true
    for loop in "${busy_loops[@]}"; do wait "$loop" 2>/dev/null || true; done
    busy_loops=()
}
