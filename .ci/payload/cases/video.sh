# Videos, played with the decoders the payload carries.

video_bundle=$work/video-bundle
# need_video_bundle: a video with its red poster, and the player beside them, made once.
need_video_bundle() {
    [ ! -e "$video_bundle/bundle.json" ] || return 0
    mkdir -p "$video_bundle/media/full" "$video_bundle/media/video"
    ffmpeg -loglevel error -f lavfi -i color=c=0x1428E6:s=640x480:d=20:r=10 -pix_fmt yuv420p "$video_bundle/media/video/blue.mp4"
    ffmpeg -loglevel error -f lavfi -i color=c=0xE61414:s=640x480 -frames:v 1 "$video_bundle/media/full/poster.jpg"
    cat > "$video_bundle/bundle.json" <<JSON
{"format":"orvella.bundle","format_version":2,"min_reader_version":1,"bundle_id":"payload-video",
 "playback":{"sort":"sequential","interval_seconds":30},
 "items":[{"id":"blue","media_type":"video","assets":{
   "video":{"path":"media/video/blue.mp4","bytes":$(stat -c %s "$video_bundle/media/video/blue.mp4"),"duration_seconds":20},
   "full":{"path":"media/full/poster.jpg","bytes":$(stat -c %s "$video_bundle/media/full/poster.jpg")}}}]}
JSON
    cp -R "$payload" "$video_bundle/Tavrel"
}

# A video plays with the decoders the payload carries, loaded from the payload by their full
# path beside the stand-ins of the libraries the player never calls: the video's blue shows, not
# its red poster, which would show in its place if they could not be loaded.
case_video() {
    local shown r g b decoders
    need_video_bundle
    start_launcher "$video_bundle" "$work/home-video"
    shown=
    for _ in $(seq 300); do
        player_alive || { echo "FAIL a video: the player ended$(ended_how)"; cat "$work/log"; exit 1; }
        shown=$(centre_pixel)
        read -r r g b <<< "$shown"
        [ "$b" -gt 180 ] && [ "$r" -lt 80 ] && break
        sleep 0.1
    done
    [ "$b" -gt 180 ] && [ "$r" -lt 80 ] || { echo "FAIL a video: the centre shows $shown, not the video"; cat "$work/log"; exit 1; }
    # Read from the payload into memory and loaded from there: no mapping names a file of either.
    decoders=$(grep -o ' /.*libav[a-z]*\.so[.0-9]*\( (deleted)\)\?$' "/proc/$(player_process)/maps" | sort -u)
    [ -n "$decoders" ] && ! echo "$decoders" | grep -v " /memfd:libav[a-z]*\.so[.0-9]* (deleted)$" ||
        { echo "FAIL a video: the decoders came from elsewhere: $decoders"; exit 1; }
    ok "a video plays with the payload's own decoders"
    end_player "a video"
}

# The first video's decoders are read from the stick as it starts, into memory from where
# they are loaded: a stick pulled in between leaves the stand-in holding the screens, and the video
# plays again once the stick is back.
case_video_pull() {
    local reading own shown r g b
    need_stick
    need_video_bundle
    [ -e "$source_stick/Video" ] || cp -R "$video_bundle" "$source_stick/Video"
    # The pull comes while the stick is held in the player's open of the first of them.
    umount -l "$stick"
    serve_stick 30M
    hold_open "$source_stick"/Video/Tavrel/lib/lib{av,sw}*
    start_from_stick "$home" sh "$stick/Video/Tavrel/Tavrel"
    [ -n "$(held_file)" ] || { echo "FAIL a video from a slow stick: its decoders were never read from the stick"; cat "$work/log"; exit 1; }
    reading=$(stick_files_waited_on | grep "^$stick/Video/Tavrel/lib/lib\(av\|sw\)" | head -n 1 || true)
    [ -n "$reading" ] || { echo "FAIL a video from a slow stick: the player does not wait on its decoders: $(sed -n 's/^held //p' "$work/held")"; cat "$work/log"; exit 1; }
    pull_stick
    release_hold
    # As before, a player that lives on gets the bus error at the first page it cannot read in.
    for _ in $(seq 50); do
        stand_in_shows && break
        sleep 0.1
    done
    own=$(player_process)
    [ "$own" = "$player" ] || kill -BUS "$own" 2>/dev/null || true
    expect_stand_in "a stick pulled as the first video's decoders load"
    expect_seen holding "a stick pulled as the first video's decoders load"
    umount -l "$stick"
    serve_stick 30M
    for _ in $(seq 300); do
        player_alive || { echo "FAIL a video after the stick came back: the player ended$(ended_how)"; cat "$work/log"; exit 1; }
        shown=$(centre_pixel)
        read -r r g b <<< "$shown"
        [ "$b" -gt 180 ] && [ "$r" -lt 80 ] && break
        sleep 0.1
    done
    [ "$b" -gt 180 ] && [ "$r" -lt 80 ] ||
        { echo "FAIL a video after the stick came back: the centre shows $shown, not the video"; cat "$work/log"; exit 1; }
    ok "the stick served again: the video plays again"
    end_player "a video after the stick came back"
    reap_player
    expect_nothing_kept "a video after the stick came back" "$home"
}
