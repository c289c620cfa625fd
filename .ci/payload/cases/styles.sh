# The styles on the stick: chosen by their keys while it stalls, and as a table of style and
# condition over one stick, each row ended by a signal.

# The two collage styles on a stalled stick: the keys still choose a style, its wall is built on
# the main thread while the photos wait on the stick, and Escape ends the player.
case_walls_stall() {
    need_stick
    start_from_stick "$home" sh "$stick/Service/Tavrel/Tavrel"
    expect_seen photo "started for the walls"
    wait_code_held "started for the walls"
    choose_style "$home" 10 photo-wall "Photo Wall"
    sleep 1
    kill -STOP "$stick_server"
    sleep 2
    player_alive || { echo "FAIL the player ended while the Photo Wall's stick stalled"; cat "$work/log"; exit 1; }
    expect_main_thread_free "Photo Wall on a stalled stick"
    choose_style "$home" 11 memory-table "Memory Table while the stick stalls"
    sleep 2
    expect_main_thread_free "Memory Table on a stalled stick"
    expect_escape_within_a_second "Memory Table on a stalled stick"
    kill -CONT "$stick_server"
    reap_player
    expect_nothing_kept "from the walls on a stalled stick" "$home"
}

# bundle_in_style <folder on the stick> <mode> [collage layout]: the two photos, to start in that style.
bundle_in_style() {
    local layout=
    [ -z "${3:-}" ] || layout=",\"collage_layout\":\"$3\""
    mkdir -p "$source_stick/$1"
    [ -e "$source_stick/$1/Tavrel" ] || cp -al "$source_stick/Service/Tavrel" "$source_stick/$1/Tavrel"
    [ -e "$source_stick/$1/media" ] || cp -al "$source_stick/Service/media" "$source_stick/$1/media"
    cat > "$source_stick/$1/bundle.json" <<JSON
{"format":"orvella.bundle","format_version":2,"min_reader_version":1,"bundle_id":"payload-check",
 "playback":{"sort":"sequential","interval_seconds":2,"mode":"$2"$layout},
 "items":[{"id":"red","media_type":"image","assets":{"full":{"path":"media/full/red.jpg","bytes":$red_bytes}}},
          {"id":"green","media_type":"image","assets":{"full":{"path":"media/full/green.jpg","bytes":$green_bytes}}}]}
JSON
}
# The styles, a row each: the folder of the stick whose bundle starts in it, with the bundle's
# playback mode and collage layout, the style the resume record names, and the key that chooses it.
styles=(
    # folder    mode      layout   style         key
    "Classic     standard  -        classic       12"
    "PhotoWall   collage   flow     photo-wall    10"
    "MemoryTable collage   scatter  memory-table  11"
)
# style_lookup <column> <value> <column wanted>: that column of the style whose column holds the
# value; style_of <folder> is the style its bundle starts in, key_of <style> the key choosing it.
style_lookup() {
    local row fields
    for row in "${styles[@]}"; do
        read -r -a fields <<< "$row"
        [ "${fields[$1]}" != "$2" ] || echo "${fields[$3]}"
    done
}
style_of() { style_lookup 0 "$1" 3; }
key_of() { style_lookup 3 "$1" 4; }
need_style_bundles() {
    local row folder mode layout
    for row in "${styles[@]}"; do
        read -r folder mode layout _ <<< "$row"
        bundle_in_style "$folder" "$mode" "${layout#-}"
    done
}
# Each style on the stick, the bundle's own and one chosen by a key, as a table over one stick:
# a pull shows the holding screen while the player lives on (its code is held once its first
# picture shows, in every style), the stick's return brings the show back by itself, a stall shows
# the holding screen on the walls (the classic style may keep its photo), and a signal to the
# launcher or to its whole group, as a logout, a closed terminal or Ctrl+C sends it, ends the show
# in order: status 0, the display's power saving given back, nothing kept.
# A pull or a stall shows the holding screen within a second in every style, and the show comes
# back by itself within five once the stick answers again. The player gives way half a second after
# a stall (a question that waited 0.4 s while the stick gave nothing, seen by looks 50 ms apart)
# and a twentieth of one after a pull; in the walls' place the holding screen then took
# up to 0.7 s more to show under this X server's software drawing on a machine busy with eight
# builds, and its frame comes up to a tenth of a second later. Held to the second asked and half a
# second more, so that a busy machine does not fail the stage by its own slowness.
holding_within=1500
back_within=5000
# What each row does to the stick once its style shows, in order, a function condition_<name>
# <why> each: it brings the condition about and expects the holding screen, then ends it and
# expects the show back by itself.
style_conditions=(pull stall)
condition_pull() {
    local own
    own=$(player_process)
    pull_stick
    expect_on_screen holding "$1: a pull" $holding_within
    [ "$(player_process)" = "$own" ] && ! stand_in_shows ||
        { echo "FAIL $1: the pull ended the player"; cat "$work/log"; exit 1; }
    umount -l "$stick"
    serve_stick
    expect_on_screen photo "$1: the stick back" $back_within
}
condition_stall() {
    kill -STOP "$stick_server"
    expect_on_screen holding "$1: a stall" $holding_within
    expect_main_thread_free "$1: a stall"
    kill -CONT "$stick_server"
    expect_on_screen photo "$1: the stall over" $back_within
}
# Each row: the folder whose bundle starts the show, the style shown (chosen by its key when the
# bundle starts in another), and the signal that ends the show, sent to the launcher alone or to
# its whole group.
style_rows=(
    # folder    style         signal  to
    "Classic     classic       TERM    launcher"
    "PhotoWall   photo-wall    HUP     group"
    "MemoryTable memory-table  INT     group"
    "Classic     memory-table  HUP     launcher"
    "MemoryTable photo-wall    TERM    group"
    "PhotoWall   classic       INT     launcher"
)
# style_row <folder> <style shown> <signal> <launcher|group>
style_row() {
    local key=- why own condition
    [ "$(style_of "$1")" = "$2" ] || key=$(key_of "$2")
    why="$2 (bundle $1, then SIG$3 to the $4)"
    [ "$key" = - ] || why="$2 (bundle $1, chosen by key, then SIG$3 to the $4)"
    umount -l "$stick"
    serve_stick
    power_saving_before_start
    start_from_stick "$home" "${from_a_terminal[@]}" sh "$stick/$1/Tavrel/Tavrel"
    expect_on_screen photo "$why: started"
    if [ "$key" != - ]; then
        choose_style "$home" "$key" "$2" "$why"
        expect_on_screen photo "$why: chosen"
    fi
    wait_code_held "$why"
    for _ in $(seq 100); do
        ls "$home"/runtime/tavrel-*/holding-1920x1080.pixels >/dev/null 2>&1 && break
        sleep 0.1
    done
    ls "$home"/runtime/tavrel-*/holding-1920x1080.pixels >/dev/null 2>&1 ||
        { echo "FAIL $why: no holding picture left for the stand-in"; cat "$work/log"; exit 1; }
    [ -z "$has_power_saving" ] || ! power_saving_on ||
        { echo "FAIL $why: the display's power saving stays on during the show"; exit 1; }
    for condition in "${style_conditions[@]}"; do
        "condition_$condition" "$why"
    done
    expect_ended_in_order "$why" "$3" "$4"
}
case_styles() {
    local row
    need_stick
    need_style_bundles
    record_screen
    for row in "${style_rows[@]}"; do
        # shellcheck disable=SC2086 # a row is its fields
        style_row $row
    done
    stop_recording_screen
}

# A signal in the first moments, before anything shows, ends the player in order too: the folder
# whose bundle starts, the signal, to whom, and how many seconds after the start.
early_signals=(
    "PhotoWall   TERM  group     0.3"
    "MemoryTable HUP   launcher  1"
    "Classic     INT   group     2"
)
# A family's computer is often busy: the signal then finds the player still starting its show,
# where a show begun after the signal once held the end back past ten seconds on a busy machine
# and never on an idle one. So these rows run with every core the stage may use kept busy; the
# other rows time what the screens show and run without.
case_early_signals() {
    local early bundle signal to after
    need_stick
    need_style_bundles
    keep_cores_busy
    for early in "${early_signals[@]}"; do
        read -r bundle signal to after <<< "$early"
        power_saving_before_start
        start_from_stick "$home" "${from_a_terminal[@]}" sh "$stick/$bundle/Tavrel/Tavrel"
        # Counted from the moment the launcher leads its group, as a terminal starts it.
        for _ in $(seq 250); do
            [ "$(ps -o pgid= -p "$player" | tr -d ' ')" = "$player" ] && break
            sleep 0.02
        done
        sleep "$after"
        expect_ended_in_order "$bundle, $after s after its start, on busy cores" "$signal" "$to"
    done
    stop_keeping_cores_busy
}

# A launcher killed with its whole group leaves its run folder; the next start takes it away.
case_killed_launcher() {
    local left folder
    need_stick
    need_style_bundles
    record_screen
    start_from_stick "$home" "${from_a_terminal[@]}" sh "$stick/MemoryTable/Tavrel/Tavrel"
    expect_on_screen photo "a launcher about to be killed"
    kill -KILL -- -"$player"
    wait "$player" 2>/dev/null || true
    player=
    left=$(ls -d "$home"/runtime/tavrel-* 2>/dev/null || true)
    [ -n "$left" ] || { echo "FAIL a killed launcher: no run folder was left to take away"; exit 1; }
    launch_from_stick "$home" sh "$stick/MemoryTable/Tavrel/Tavrel"
    expect_on_screen photo "started after a killed launcher"
    for folder in $left; do
        [ ! -e "$folder" ] || { echo "FAIL started after a killed launcher: $folder is still there"; exit 1; }
    done
    ok "started after a killed launcher: the run folder it left is gone"
    expect_ended_in_order "after a killed launcher" TERM launcher
    stop_recording_screen
}
