# The bundles the stage plays and the stick it plays them from: served, slowed, stalled, held
# in one open or read, and pulled. Sourced by the payload stage.

# One red photo, as an export writes it, and the player beside it.
make_bundle() { # <folder>
    mkdir -p "$1/media/full"
    ffmpeg -loglevel error -f lavfi -i color=c=0xE61414:s=640x480 -frames:v 1 "$1/media/full/red.jpg"
    local bytes
    bytes=$(stat -c %s "$1/media/full/red.jpg")
    cat > "$1/bundle.json" <<JSON
{"format":"orvella.bundle","format_version":2,"min_reader_version":1,"bundle_id":"payload-check",
 "playback":{"sort":"sequential","interval_seconds":30},
 "items":[{"id":"red","media_type":"image","assets":{"full":{"path":"media/full/red.jpg","bytes":$bytes}}}]}
JSON
    cp -R "$payload" "$1/Tavrel"
}
record_name=$(printf %s payload-check | sha256sum | cut -c1-64).json
# two_photos_bundle <folder>: the red photo and a green one, two seconds each.
two_photos_bundle() {
    cat > "$1/bundle.json" <<JSON
{"format":"orvella.bundle","format_version":2,"min_reader_version":1,"bundle_id":"payload-check",
 "playback":{"sort":"sequential","interval_seconds":2},
 "items":[{"id":"red","media_type":"image","assets":{"full":{"path":"media/full/red.jpg","bytes":$red_bytes}}},
          {"id":"green","media_type":"image","assets":{"full":{"path":"media/full/green.jpg","bytes":$green_bytes}}}]}
JSON
}

# A stick that stalls and is pulled while the player plays from it, served through a FUSE
# passthrough that the test stops (a stall) and kills (a pull), as a user who is not root, with
# every execute bit stripped as a FAT stick mounted by a desktop shows its files.
user=tavrel-stick
source_stick=$work/stick-source
home=$work/home-stick
started=
red_bytes=
green_bytes=
# need_stick: the stick, made the first time, and served as it is unless it is already.
need_stick() {
    if [ ! -e "$source_stick/Service/bundle.json" ]; then
        id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
        chmod 711 "$work"
        mkdir -p "$source_stick" "$stick"
        make_bundle "$source_stick/Service"
        ffmpeg -loglevel error -f lavfi -i color=c=0x14C814:s=640x480 -frames:v 1 "$source_stick/Service/media/full/green.jpg"
        red_bytes=$(stat -c %s "$source_stick/Service/media/full/red.jpg")
        green_bytes=$(stat -c %s "$source_stick/Service/media/full/green.jpg")
        two_photos_bundle "$source_stick/Service"
        serve_stick
        [ ! -x "$stick/Service/Tavrel/Tavrel" ] && [ ! -x "$stick/Service/Tavrel/lib/ld-linux-x86-64.so.2" ] ||
            { echo "FAIL the stick's files kept their execute bits"; exit 1; }
        return
    fi
    [ -n "$stick_server" ] && kill -0 "$stick_server" 2>/dev/null && return
    umount -l "$stick" 2>/dev/null || true
    serve_stick
}
# serve_stick [bytes a second]: with a rate, as slowly as a common stick reads.
serve_stick() {
    bindfs -o allow_other --force-user="$user" --force-group="$(id -gn "$user")" --perms=a-x:a+rD \
        ${1:+--read-rate="$1"} "$source_stick" "$stick"
    stick_server=$(pgrep -n -f "bindfs .*$stick\$")
    [ -n "$stick_server" ] || { echo "FAIL the stick could not be served"; exit 1; }
}
# The code read from the stick becomes the process's own once the first photo shows: only its
# writable data keeps mappings there, every page of them a copy of the process's own.
read_from_stick() { grep " $stick/" "/proc/$(player_process)/maps" | grep -v " rw-p "; }
# pull_stick: the stick's server dies with reads waiting, and every later read fails.
pull_stick() {
    kill -KILL "$stick_server"
    stick_server=
}
# hold_open <file of the stick's source>...: from now on, the stick's server is held in its open of
# the first of these files that anyone opens through the stick, as a stick that stalls just there
# would hold it: the reader waits in its open of the stick's file until release_hold. The kernel
# asks leave of the hold for every open of the files (a fanotify permission check), so none slips
# by, however fast the stick reads. The server serves one request at a time: while it is held,
# the whole stick stalls.
hold_open() { hold_stick open "$@"; }
# hold_read <file of the stick's source>...: as hold_open, for the first read of one of the files
# that arm_hold names, once it does. The files are watched from before the stick's server opens
# them: the kernel asks no leave for a read of a file opened before.
hold_read() { hold_stick read "$@"; }
# arm_hold <file of the stick's source>...
arm_hold() { printf '%s\n' "$@" > "$work/arm.part" && mv "$work/arm.part" "$work/arm"; }
hold_stick() {
    rm -f "$work/held" "$work/release" "$work/arm"
    [ "$1" = read ] || : > "$work/arm"
    python3 - "$1" "$work/held" "$work/arm" "$work/release" "$stick_server" "${@:2}" <<'PY' &
import ctypes
import os
import struct
import sys
import time
mode, said, arm, release, server, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6:]
libc = ctypes.CDLL(None, use_errno=True)
libc.fanotify_init.argtypes = [ctypes.c_uint, ctypes.c_uint]
libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
FAN_CLOEXEC, FAN_CLASS_CONTENT, FAN_MARK_ADD, FAN_ALLOW, AT_FDCWD = 0x1, 0x4, 0x1, 0x1, -100
FAN_ACCESS_PERM, FAN_OPEN_PERM = 0x20000, 0x10000
def say(line):
    with open(said, "a") as out:
        out.write(line + "\n")
group = libc.fanotify_init(FAN_CLOEXEC | FAN_CLASS_CONTENT, os.O_RDONLY | os.O_CLOEXEC | os.O_LARGEFILE)
if group < 0:
    sys.exit(f"fanotify_init: {os.strerror(ctypes.get_errno())}")
for name in files:
    if libc.fanotify_mark(group, FAN_MARK_ADD, FAN_OPEN_PERM if mode == "open" else FAN_ACCESS_PERM, AT_FDCWD,
                          name.encode()) < 0:
        sys.exit(f"fanotify_mark {name}: {os.strerror(ctypes.get_errno())}")
say("ready")
held = None
def holds(opened):
    try:
        with open(arm) as armed:
            named = armed.read().split("\n")
    except OSError:
        return False
    return not named[0] or os.readlink(f"/proc/self/fd/{opened}") in named
while held is None:
    events = os.read(group, 4096)
    offset = 0
    while offset < len(events):
        length, _, _, _, _, opened, pid = struct.unpack_from("=IBBHQii", events, offset)
        offset += length
        # Only the server's, for a reader of the stick; the first of them once armed is held.
        if held is None and pid == server and holds(opened):
            held = opened
            say("held " + os.readlink(f"/proc/self/fd/{opened}"))
            continue
        os.write(group, struct.pack("=iI", opened, FAN_ALLOW))
        os.close(opened)
# No other event is read meanwhile: any other open or read waits too, as on a stalled stick.
# Five minutes at most, should the stage have gone meanwhile.
until = time.monotonic() + 300
while not os.path.exists(release) and time.monotonic() < until:
    time.sleep(0.005)
try:
    os.write(group, struct.pack("=iI", held, FAN_ALLOW))
except OSError:
    pass  # the server was killed while it was held: a pulled stick
os.close(held)
# Everything still waiting goes on, and nothing is held any more.
os.close(group)
PY
    holder=$!
    for _ in $(seq 1000); do
        grep -qx ready "$work/held" 2>/dev/null && return
        kill -0 "$holder" 2>/dev/null || break
        sleep 0.01
    done
    echo "FAIL the stick's server could not be held"
    exit 1
}
# held_file: the file of the stick's source the server is held in, once it is (within 60 s), or
# nothing.
held_file() {
    for _ in $(seq 6000); do
        sed -n 's/^held //p' "$work/held" 2>/dev/null | grep . && return
        sleep 0.01
    done
    return 0
}
# release_hold: what is held goes on, and so does everything that waited behind it; when nothing
# was held, the hold is given up.
release_hold() {
    touch "$work/release"
    grep -q "^held " "$work/held" 2>/dev/null || kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    holder=
}
# What a stall or a pull catches depends on the machine's timing: tried again until it comes in time.
stall_tries=5
# The files of the stick the player's threads wait to open, look at or read, if any: the thread
# that asks whether the stick still answers waits there too.
stick_files_waited_on() {
    local task call own
    own=$(player_process)
    for task in /proc/"$own"/task/*; do
        read -r -a call < "$task/syscall" 2>/dev/null || continue
        case ${call[0]} in
            257 | 262 | 332) dd if="/proc/$own/mem" bs=1 skip=$((call[2])) count=512 2>/dev/null | tr '\0' '\n' | head -n 1 ;;
            0 | 17) readlink "/proc/$own/fd/$((call[1]))" ;;
        esac
    done | grep "^$stick/"
}
# stall_taking_back_memory <why>: the stick stalls, and the computer takes back the memory of the
# player's files that it still maps from the stick, as it does when memory runs short: whatever
# of them the player runs next, it must read from the stick again. Status 3 when the player held
# all of its code by the time the stick stalled.
stall_taking_back_memory() {
    local status=0
    python3 - "$(player_process)" "$stick" "$stick_server" <<'PY' || status=$?
import ctypes
import os
import signal
import sys
player, stick, server = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
# Stalled first: no read of the stick completes once its mappings are listed.
os.kill(server, signal.SIGSTOP)
ranges = []
for line in open(f"/proc/{player}/maps"):
    fields = line.split()
    if len(fields) >= 6 and fields[5].startswith(stick + "/") and fields[1] != "rw-p":
        low, high = (int(end, 16) for end in fields[0].split("-"))
        ranges.append((low, high))
if not ranges:
    sys.exit(3)
libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long
class IoVec(ctypes.Structure):
    _fields_ = [("base", ctypes.c_void_p), ("length", ctypes.c_size_t)]
SYS_pidfd_open, SYS_process_madvise, MADV_PAGEOUT = 434, 440, 21
pidfd = libc.syscall(SYS_pidfd_open, player, 0)
if pidfd < 0:
    sys.exit(f"pidfd_open: {os.strerror(ctypes.get_errno())}")
for low, high in ranges:
    vector = IoVec(low, high - low)
    if libc.syscall(SYS_process_madvise, pidfd, ctypes.byref(vector), 1, MADV_PAGEOUT, 0) < 0:
        sys.exit(f"process_madvise: {os.strerror(ctypes.get_errno())}")
PY
    [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { echo "FAIL $1: the player's memory could not be taken back"; exit 1; }
    return "$status"
}
