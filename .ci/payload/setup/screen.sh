# What the X server shows, read back as a family in the room sees it, and its keys pressed as a
# person presses them. Sourced by the payload stage.

# The centre of the first X screen, as "r g b".
centre_pixel() {
    ffmpeg -loglevel error -f x11grab -video_size 1920x1080 -i "${DISPLAY%.*}.0" -frames:v 1 \
        -vf crop=1:1:960:540 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs
}

# Presses a key on the X server, as a person at the keyboard does: Escape, or the key code given
# (10 to 12: 1, 2 and 3 above the letters, which choose the Photo Wall, the Memory Table and
# the classic style); with a count, that many times a quarter of a second apart. Prints the
# time of the first press (nanoseconds since the epoch).
press_key() {
    python3 - "${1:-9}" "${2:-1}" <<'PY'
import sys
import time
import ctypes
xcb = ctypes.CDLL("libxcb.so.1")
xtest = ctypes.CDLL("libxcb-xtest.so.0")
xcb.xcb_connect.restype = ctypes.c_void_p
xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
xcb.xcb_flush.argtypes = [ctypes.c_void_p]
xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
xtest.xcb_test_fake_input.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint8, ctypes.c_uint32,
                                      ctypes.c_uint32, ctypes.c_int16, ctypes.c_int16, ctypes.c_uint8]
xtest.xcb_test_fake_input.restype = ctypes.c_uint
class Cookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]
xcb.xcb_query_keymap.restype = Cookie
xcb.xcb_query_keymap.argtypes = [ctypes.c_void_p]
xcb.xcb_query_keymap_reply.restype = ctypes.POINTER(ctypes.c_uint8 * 40)
xcb.xcb_query_keymap_reply.argtypes = [ctypes.c_void_p, Cookie, ctypes.c_void_p]
def held(key):
    reply = xcb.xcb_query_keymap_reply(connection, xcb.xcb_query_keymap(connection), None)
    return bool(reply) and bool(reply.contents[8 + key // 8] & (1 << (key % 8)))
key = int(sys.argv[1])
connection = xcb.xcb_connect(None, None)
for press in range(int(sys.argv[2])):
    if press:
        time.sleep(0.25)
    for event in (2, 3):  # key press, key release
        xtest.xcb_test_fake_input(connection, event, key, 0, 0, 0, 0, 0)
    xcb.xcb_flush(connection)
    if not press:
        print(time.time_ns(), flush=True)
    # A server's first fake keys may leave the key down, and its repeats would reach the next
    # window to take the keyboard, the next player's: it is released until the server has it up.
    for _ in range(100):
        if not held(key):
            break
        xtest.xcb_test_fake_input(connection, 3, key, 0, 0, 0, 0, 0)
        xcb.xcb_flush(connection)
        time.sleep(0.01)
xcb.xcb_disconnect(connection)
PY
}
press_escape() { press_key 9 > /dev/null; }

# What a family sees at the top of the first screen, above the holding screen's words: the
# photo (red or green), the holding screen's own colour, or something else.
seen() {
    local pixel r g b
    pixel=$(ffmpeg -loglevel error -f x11grab -video_size 1920x1080 -i "${DISPLAY%.*}.0" -frames:v 1 \
        -vf crop=1:1:960:100 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs)
    read -r r g b <<< "$pixel"
    if { [ "$r" -gt 180 ] && [ "$g" -lt 80 ]; } || { [ "$g" -gt 160 ] && [ "$r" -lt 80 ]; }; then
        echo photo
    elif [ "$r" -ge 17 ] && [ "$r" -le 23 ] && [ "$g" -ge 15 ] && [ "$g" -le 21 ] && [ "$b" -ge 13 ] && [ "$b" -le 19 ]; then
        echo holding
    else
        echo "other ($pixel)"
    fi
}
# The screen shows the holding screen's words, not its ground alone: the picture the player left
# for its stand-in.
holding_words_show() {
    ffmpeg -loglevel error -f x11grab -video_size 1920x1080 -i "${DISPLAY%.*}.0" -frames:v 1 \
        -vf crop=1200:400:360:340 -f rawvideo -pix_fmt rgb24 - |
        od -An -v -tu1 -w3 | awk '$1 > 60 { bright++ } END { exit !(bright > 200) }'
}

# What the first screen shows as a whole, ten times a second from the table on: the photos (their
# red or green anywhere, as a wall shows them in tiles or cards), the holding screen (its ground
# nearly everywhere), or else something other, such as a wall of grey or empty cards. A line of
# $work/screen a frame: the moment the frame came, a little after it was grabbed (nanoseconds since
# the epoch), and what it showed. One stream of frames rather than a grab started for each look:
# starting one took a few hundred milliseconds on a busy machine, all of it counted in the time
# the screen took to change.
record_screen() {
    : > "$work/screen"
    python3 - "$work/screen" "${DISPLAY%.*}.0" <<'PY' &
import signal
import subprocess
import sys
import time
said, display = sys.argv[1], sys.argv[2]
grab = subprocess.Popen(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-framerate", "10", "-video_size", "1920x1080",
                         "-i", display, "-vf", "scale=96:54:flags=neighbor", "-f", "rawvideo", "-pix_fmt", "rgb24",
                         "-flush_packets", "1", "-"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
def end(*_):
    grab.kill()
    sys.exit(0)
signal.signal(signal.SIGTERM, end)
size = 96 * 54 * 3
with open(said, "a", buffering=1) as out:
    while True:
        frame = grab.stdout.read(size)
        if len(frame) < size:
            break
        came = time.time_ns()
        photo = ground = 0
        for at in range(0, size, 3):
            r, g, b = frame[at], frame[at + 1], frame[at + 2]
            if (r > 180 and g < 80 and b < 80) or (g > 160 and r < 80 and b < 80):
                photo += 1
            elif 17 <= r <= 23 and 15 <= g <= 21 and 13 <= b <= 19:
                ground += 1
        pixels = size // 3
        if photo * 50 >= pixels:
            out.write(f"{came} photo\n")
        elif ground * 10 >= pixels * 8:
            out.write(f"{came} holding\n")
        else:
            out.write(f"{came} other ({photo} of {pixels} photo, {ground} ground)\n")
PY
    screen_recorder=$!
    for _ in $(seq 300); do
        [ -s "$work/screen" ] && return
        sleep 0.1
    done
    echo "FAIL the first screen's frames could not be recorded"
    exit 1
}
stop_recording_screen() {
    kill "$screen_recorder"
    wait "$screen_recorder" 2>/dev/null || true
    screen_recorder=
}
seen_on_screen() { tail -n 1 "$work/screen" | cut -d' ' -f2-; }
# expect_on_screen <what> <why> [most ms]: within 20 s, while the player lives, and, given a most,
# within that many milliseconds; the time it took is told, from the call to the first of three
# frames in a row that showed it (a wall whose tiles had moved off nearly all of the first screen
# looked like the holding screen for a frame). A frame comes less than a tenth of a second after
# the screen changed, and after it: the time told is never less than the screen took.
expect_on_screen() {
    local from came= took
    from=$(date +%s%N)
    for _ in $(seq 200); do
        player_alive || { echo "FAIL $2: the player ended$(ended_how)"; cat "$work/log"; exit 1; }
        came=$(awk -v from="$from" -v what="$1" '$1 < from { next }
            $2 == what { if (!run++) first = $1; if (run == 3) { print first; exit } next }
            { run = 0 }' "$work/screen")
        [ -z "$came" ] || break
        sleep 0.1
    done
    [ -n "$came" ] || { echo "FAIL $2: $(seen_on_screen) shows, not the $1"; cat "$work/log"; exit 1; }
    took=$(( (came - from) / 1000000 ))
    [ -z "${3:-}" ] || [ "$took" -le "$3" ] ||
        { echo "FAIL $2: the $1 showed after $took ms, later than $3 ms"; cat "$work/log"; exit 1; }
    ok "$2: the $1 shows after $took ms"
}
# The display's power saving, where the X server has it (a desktop's has; Xvfb only when asked).
has_power_saving=
xdpyinfo -display "${DISPLAY%.*}" -queryExtensions | grep -q "^ *DPMS" && has_power_saving=1
power_saving_on() { xset -display "${DISPLAY%.*}" q | grep -q "DPMS is Enabled"; }
power_saving_before_start() { [ -z "$has_power_saving" ] || xset -display "${DISPLAY%.*}" +dpms; }
x_screens=$(xdpyinfo -display "${DISPLAY%.*}" | awk '/^number of screens:/ { print $4 }')
size_of() { awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
# covered_screens: how many X screens a window of the watcher's covers whole, mapped and out of
# any window manager's hands, as the X server reports it.
covered_screens() {
    local screen on root_size window info covered=0
    for screen in $(seq 0 $((x_screens - 1))); do
        on=${DISPLAY%.*}.$screen
        root_size=$(xwininfo -root -display "$on" | size_of)
        for window in $(xwininfo -root -children -display "$on" | awk '/"Tavrel"/ { print $1 }'); do
            info=$(xwininfo -id "$window" -display "$on" 2>/dev/null || true)
            if echo "$info" | grep -q "Map State: IsViewable" && echo "$info" | grep -q "Override Redirect State: yes" &&
                [ "$(echo "$info" | size_of)" = "$root_size" ]; then
                covered=$((covered + 1))
                break
            fi
        done
    done
    echo "$covered"
}
