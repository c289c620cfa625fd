# A stick that stalls from the start, under a video's decoders, before the player's code is held
# and before its loop first turns: the main thread does not wait, or the watcher covers the
# screens; one Escape ends the player within a second.

# A stick that stalls right at the start, before the player has read anything of the bundle:
# as on a stick where nothing may run, the launcher's copy of the payload runs from the computer
# and plays the bundle on the stick, which it is named. The holding screen shows while the
# bundle does not answer, and one Escape ends the player.
case_stall_from_start() {
    need_stick
    local local_payload=$work/payload-copy
    if [ ! -e "$local_payload" ]; then
        cp -R "$payload" "$local_payload"
        chmod -R a+rX "$local_payload"
    fi
    kill -STOP "$stick_server"
    start_from_stick "$home" env TAVREL_PLAYER_FOLDER="$stick/Service/Tavrel" sh "$local_payload/Tavrel"
    expect_seen holding "a stick stalled from the start"
    expect_main_thread_free "a stick stalled from the start"
    expect_escape_within_a_second "a stick stalled from the start"
    kill -CONT "$stick_server"
    reap_player
    expect_nothing_kept "from a stick stalled from the start" "$home"
}

# need_video_stall_bundle: the red photo, then a video, in a folder of the stick of their own.
need_video_stall_bundle() {
    [ ! -e "$source_stick/VideoStall/bundle.json" ] || return 0
    mkdir -p "$source_stick/VideoStall/media/full" "$source_stick/VideoStall/media/video"
    cp "$source_stick/Service/media/full/red.jpg" "$source_stick/VideoStall/media/full/"
    ffmpeg -loglevel error -f lavfi -i color=c=0x1428E6:s=640x480:d=20:r=10 -pix_fmt yuv420p "$source_stick/VideoStall/media/video/blue.mp4"
    cat > "$source_stick/VideoStall/bundle.json" <<JSON
{"format":"orvella.bundle","format_version":2,"min_reader_version":1,"bundle_id":"payload-video-stall",
 "playback":{"sort":"sequential","interval_seconds":8},
 "items":[{"id":"red","media_type":"image","assets":{"full":{"path":"media/full/red.jpg","bytes":$red_bytes}}},
          {"id":"blue","media_type":"video","assets":{
            "video":{"path":"media/video/blue.mp4","bytes":$(stat -c %s "$source_stick/VideoStall/media/video/blue.mp4"),"duration_seconds":20}}}]}
JSON
    cp -R "$payload" "$source_stick/VideoStall/Tavrel"
}
# stall_at_decoders: the stick stalls where it is held in the player's open of the first of the
# decoders' files that it opens once its code is held; status 1 when the decoders were in memory
# before the hold was set up.
stall_at_decoders() {
    start_from_stick "$home" sh "$stick/VideoStall/Tavrel/Tavrel"
    expect_seen photo "started for a video"
    wait_code_held "started for a video"
    hold_open "$source_stick"/VideoStall/Tavrel/lib/lib{av,sw}*
    if grep -q "/memfd:lib\(av\|sw\)" "/proc/$(player_process)/maps"; then
        echo "note a video's decoders on a stalled stick: they were loaded before the stick could stall"
        release_hold
        return 1
    fi
    [ -n "$(held_file)" ] || { echo "FAIL a video's decoders on a stalled stick: none was being read"; cat "$work/log"; exit 1; }
    kill -STOP "$stick_server"
    release_hold
}
# A stick that stalls as the first video loads its decoders, which are read from the stick only
# then: the loading waits, the main thread does not, and one Escape ends the player.
case_decoders_stall() {
    local attempt loading
    need_stick
    need_video_stall_bundle
    for attempt in $(seq $stall_tries); do
        stall_at_decoders && break
        [ "$attempt" -lt $stall_tries ] || { echo "FAIL a video's decoders on a stalled stick: loaded before the stall $stall_tries times"; exit 1; }
        end_player "a video's decoders, loaded too early"
        reap_player
    done
    loading=$(stick_files_waited_on | grep "^$stick/VideoStall/Tavrel/lib/lib\(av\|sw\)" | head -n 1 || true)
    [ -n "$loading" ] || { echo "FAIL a video's decoders on a stalled stick: the player does not wait on them: $(sed -n 's/^held //p' "$work/held")"; exit 1; }
    ok "a video's decoders on a stalled stick: $(basename "$loading") waits on the stick"
    expect_main_thread_free "a video's decoders on a stalled stick"
    expect_escape_within_a_second "a video's decoders on a stalled stick"
    kill -CONT "$stick_server"
    reap_player
    expect_nothing_kept "from a stick that stalled under a video's decoders" "$home"
}

# A stick that stalls before the player's code is held (read as slowly as a common stick): its
# main thread waits at the next page of its code that is not in memory, and the launcher's
# watcher covers every screen with the holding screen. One Escape ends the player within a
# second; when the stick answers again instead, the cover goes and the show goes on.
# stall_before_code_held <why>: the player started from the slow stick, which stalls while the
# player reads its first photo, before any of its code is held (that starts once the photo shows),
# until the player's main thread waits on it (status 0: its next beat, a tenth of a second later,
# runs code taken back); status 1 when it has not within 5 s, or the photo came first.
stall_before_code_held() {
    umount -l "$stick"
    serve_stick 30M
    start_from_stick "$home" sh "$stick/Service/Tavrel/Tavrel"
    local own= until=$(( $(date +%s%N) + 60000000000 ))
    until [ -n "$own" ] && ls -l "/proc/$own/fd" 2>/dev/null | grep -q "/camera\.jpg\$"; do
        player_alive || { echo "FAIL $1: the player ended"; cat "$work/log"; exit 1; }
        [ "$(date +%s%N)" -lt "$until" ] || { echo "FAIL $1: the player did not read its first photo within 60 s"; cat "$work/log"; exit 1; }
        # The player itself, not the loader's look at the libraries before it starts.
        [ -n "$own" ] || own=$(pgrep -P "$player" -f -- "--argv0" | head -n 1 || true)
        sleep 0.005
    done
    stall_taking_back_memory "$1" || { echo "note $1: the player held its code before the stick could stall"; return 1; }
    # Timed by the clock: on a busy machine each look takes a while.
    until=$(( $(date +%s%N) + 5000000000 ))
    while [ "$(date +%s%N)" -lt "$until" ]; do
        main_thread_waits_on_stick && { ok "$1: the player's main thread waits on the stick"; return 0; }
        sleep 0.01
    done
    echo "note $1: the player's main thread did not wait on the stalled stick; its threads wait in:"
    for task in /proc/"$own"/task/*; do echo "  $(cat "$task/comm" 2>/dev/null): $(cat "$task/wchan" 2>/dev/null)"; done
    return 1
}
# camera_bundle: the stick's bundle with its first photo as a camera takes it (24 MP), still read
# and decoded from the stick for a while after the player's windows are up, until two_photos_bundle
# writes the bundle back.
camera_bundle() {
    [ -e "$source_stick/Service/media/full/camera.jpg" ] ||
        ffmpeg -loglevel error -f lavfi -i "color=c=0xE61414:s=6000x4000" -vf "noise=alls=12:allf=t" -frames:v 1 -q:v 2 \
            "$source_stick/Service/media/full/camera.jpg"
    cat > "$source_stick/Service/bundle.json" <<JSON
{"format":"orvella.bundle","format_version":2,"min_reader_version":1,"bundle_id":"payload-check",
 "playback":{"sort":"sequential","interval_seconds":2},
 "items":[{"id":"camera","media_type":"image","assets":{"full":{"path":"media/full/camera.jpg","bytes":$(stat -c %s "$source_stick/Service/media/full/camera.jpg")}}},
          {"id":"green","media_type":"image","assets":{"full":{"path":"media/full/green.jpg","bytes":$green_bytes}}}]}
JSON
}
stalled_before_code_held() {
    for attempt in $(seq $stall_tries); do
        stall_before_code_held "$1" && return
        [ "$attempt" -lt $stall_tries ] || { echo "FAIL $1: $stall_tries stalls never held the main thread"; exit 1; }
        kill -CONT "$stick_server"
        end_player "$1, the stall too late"
        reap_player
    done
}

# Escape pressed on the holding screen ends the player within a second, though the stick stalls.
case_code_stall() {
    local killed killed_since launcher pressed elapsed
    need_stick
    camera_bundle
    stalled_before_code_held "a stall before the code is held"
    expect_covered "a stall before the code is held"
    killed=$(player_process)
    killed_since=$(start_of "$killed")
    launcher=$player
    pressed=$(press_key 9)
    for _ in $(seq 300); do
        player_ended && break
        sleep 0.01
    done
    elapsed=$(( ($(date +%s%N) - pressed) / 1000000 ))
    player_ended && [ "$elapsed" -le 1000 ] ||
        { echo "FAIL a stall before the code is held: one Escape did not end the player within a second ($elapsed ms)"; cat "$work/log"; exit 1; }
    ok "a stall before the code is held: one Escape ended the player in $elapsed ms"
    for _ in $(seq 20); do
        [ "$(covered_screens)" = 0 ] && [ "$(seen)" != photo ] && [ "$(seen)" != holding ] && break
        sleep 0.05
    done
    [ "$(covered_screens)" = 0 ] && [ "$(seen)" != photo ] && [ "$(seen)" != holding ] ||
        { echo "FAIL a stall before the code is held: after Escape $(covered_screens) screens stay covered, the first shows $(seen)"; exit 1; }
    expect_show_ended_during_stall "a stall before the code is held" "$launcher" "$killed" "$killed_since"
    two_photos_bundle "$source_stick/Service"
}

# When the stick answers again instead, the cover goes and the show goes on.
case_code_stall_answered() {
    need_stick
    camera_bundle
    stalled_before_code_held "a stall before the code is held, then the stick answers"
    expect_covered "a stall before the code is held, then the stick answers"
    kill -CONT "$stick_server"
    expect_uncovered "the stall ended"
    end_player "after a stall before the code was held"
    reap_player
    two_photos_bundle "$source_stick/Service"
}

# A stick that stalls before the player's loop first turns (its loader and Qt read the libraries
# and plugins from the stick on the main thread): no window of the player is up yet to take
# Escape. The watcher takes Escape, pressed wherever the keyboard is, until the loop turns, and
# covers the screens with the holding colour once the loop is late; when the stick answers
# instead, the player's own screens take the cover's place.
loop_turned() {
    local file
    for file in "$home"/runtime/tavrel-*/heartbeat; do
        [ -f "$file" ] && [ "$(od -An -t d8 -j 8 -N 8 "$file" | tr -d ' ')" != 0 ] && return 0
    done
    return 1
}
# stall_before_loop_turns <why>: the player started from the slow stick, which stalls while the
# player's libraries load; status 0 when its loop has not turned 3 s into the stall, 1 when it
# turned first.
stall_before_loop_turns() {
    umount -l "$stick"
    serve_stick 5M
    start_from_stick "$home" sh "$stick/Service/Tavrel/Tavrel"
    local own=
    for _ in $(seq 3000); do
        player_alive || { echo "FAIL $1: the player ended"; cat "$work/log"; exit 1; }
        # The player itself, not the loader's look at the libraries before it starts: from an
        # old stick, its loader and Qt read for seconds before the loop turns.
        own=$(pgrep -P "$player" -f -- "--argv0" | head -n 1 || true)
        [ -n "$own" ] && break
        sleep 0.005
    done
    [ -n "$own" ] || { echo "FAIL $1: the player did not start"; cat "$work/log"; exit 1; }
    # Stalled whether or not the loader has mapped anything from the stick yet.
    stall_taking_back_memory "$1" || true
    for _ in $(seq 300); do
        loop_turned && { ok "$1: the loop turned before the stick stalled"; return 1; }
        sleep 0.01
    done
    ok "$1: the loop has not turned 3 s into the stall"
    return 0
}
# stalled_before_loop_turns <why>: as above, tried again until the stall comes in time.
stalled_before_loop_turns() {
    for attempt in $(seq $stall_tries); do
        stall_before_loop_turns "$1" && return
        [ "$attempt" -lt $stall_tries ] || { echo "FAIL $1: the loop turned before each of $stall_tries stalls"; exit 1; }
        kill -CONT "$stick_server"
        end_player "$1, the stall too late"
        reap_player
    done
}

# Escape while the stick stalls before the loop turns ends the player within a second.
case_loop_stall() {
    local killed killed_since launcher pressed elapsed
    need_stick
    stalled_before_loop_turns "a stall before the loop turns"
    killed=$(player_process)
    killed_since=$(start_of "$killed")
    launcher=$player
    # The launcher alone is looked at: reading anything of the player's memory, its command line
    # among it, may wait as long as the stick stalls.
    pressed=$(press_key 9)
    for _ in $(seq 300); do
        ending_process "$launcher" && break
        sleep 0.01
    done
    elapsed=$(( ($(date +%s%N) - pressed) / 1000000 ))
    ending_process "$launcher" && [ "$elapsed" -le 1000 ] ||
        { echo "FAIL a stall before the loop turns: one Escape did not end the player within a second ($elapsed ms); the launcher's children: $(ps -o pid=,stat=,comm=,wchan= --ppid "$launcher" | xargs)"; xdpyinfo -display "${DISPLAY%.*}" | grep -i focus; for f in "$home"/runtime/tavrel-*/heartbeat; do od -An -t d4 -N 16 "$f"; done; cat "$work/log"; exit 1; }
    ok "a stall before the loop turns: one Escape ended the player in $elapsed ms"
    expect_show_ended_during_stall "a stall before the loop turns" "$launcher" "$killed" "$killed_since"
}

# When the stick answers again instead, the player's screens take the cover's place.
case_loop_stall_answered() {
    local covered
    need_stick
    stalled_before_loop_turns "a stall before the loop turns, then the stick answers"
    covered=
    for _ in $(seq 300); do
        covered=$(covered_screens)
        [ "$covered" = "$x_screens" ] && [ "$(seen)" = holding ] && break
        player_alive || { echo "FAIL a stall before the loop turns: the player ended"; cat "$work/log"; exit 1; }
        sleep 0.1
    done
    [ "$covered" = "$x_screens" ] && [ "$(seen)" = holding ] ||
        { echo "FAIL a stall before the loop turns: $covered of $x_screens screens covered, the first shows $(seen); the launcher's children: $(ps -o pid=,stat=,comm=,wchan= --ppid "$player" | xargs)"; for f in "$home"/runtime/tavrel-*/heartbeat; do od -An -t d4 -N 16 "$f"; done; ls -la "$home"/runtime/tavrel-*; cat "$work/log"; exit 1; }
    ok "a stall before the loop turns: the holding colour covers all $x_screens screens"
    kill -CONT "$stick_server"
    expect_uncovered "a stall before the loop turns, then the stick answers"
    end_player "after a stall before the loop turned"
    reap_player
}
