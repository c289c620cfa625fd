# A stick that goes while the player starts from it: before its first photo, while its loader
# looks at the libraries, and before its code is held.

# A stick pulled before the first photo, while the player still loads its code from it (read
# as slowly as a common stick): the stand-in shows the holding screen, and once the stick is
# back the show goes on by itself.
# The pull comes while the stick is held in the player's open of its platform plugin, which it
# loads before any window of it can show.
case_pull_before_photo() {
    need_stick
    umount -l "$stick"
    serve_stick 30M
    hold_open "$source_stick/Service/Tavrel/plugins/platforms/libqxcb.so"
    start_from_stick "$home" sh "$stick/Service/Tavrel/Tavrel"
    [ -n "$(held_file)" ] || { echo "FAIL a pull before the first photo: the player never opened its platform plugin"; cat "$work/log"; exit 1; }
    [ "$(player_process)" != "$player" ] && grep -q " $stick/.*libQt6Core" "/proc/$(player_process)/maps" ||
        { echo "FAIL a pull before the first photo: the player did not load its code from the stick"; cat "$work/log"; exit 1; }
    [ "$(seen)" != photo ] || { echo "FAIL a pull before the first photo: the photo showed already"; exit 1; }
    pull_stick
    release_hold
    expect_seen holding "a stick pulled before the first photo"
    expect_stand_in "a stick pulled before the first photo"
    umount -l "$stick"
    serve_stick 30M
    expect_seen photo "the stick served again after a pull before the first photo"
    end_player "after a pull before the first photo"
    reap_player
    expect_nothing_kept "after a pull before the first photo" "$home"
}

# The launcher's first seconds on a stick that reads as slowly as an old one, a megabyte a
# second: before the player starts, its loader looks at every library on the stick from a copy on
# the computer. A look that takes over a second brings the stand-in's holding screen, with Escape.
# loader_looks <why>: started from the slow stick; status 0 once the holding screen shows while the
# loader still looks, 1 when the player started first.
loader_looks() {
    umount -l "$stick"
    serve_stick 1M
    start_from_stick "$home" sh "$stick/Service/Tavrel/Tavrel"
    for _ in $(seq 1500); do
        player_alive || { echo "FAIL $1: the launcher ended$(ended_how)"; cat "$work/log"; exit 1; }
        [ "$(player_process)" = "$player" ] || { echo "note $1: the player started before the holding screen showed"; return 1; }
        pgrep -P "$player" -f -- "--list" >/dev/null && stand_in_shows && [ "$(seen)" = holding ] &&
            { ok "$1: the holding screen shows while the loader looks at the libraries"; return 0; }
        sleep 0.02
    done
    echo "FAIL $1: no holding screen within 30 s; the launcher's children: $(pgrep -a -P "$player" || true)"
    cat "$work/log"
    exit 1
}
loader_looked() {
    for attempt in $(seq $stall_tries); do
        loader_looks "$1" && return
        [ "$attempt" -lt $stall_tries ] || { echo "FAIL $1: the player started before the holding screen $stall_tries times"; exit 1; }
        end_player "$1, the look too short"
        reap_player
    done
}
# No word of a folder where nothing may run: the stick went, and the launcher says so.
expect_words_of_the_stick() {
    ! grep -q -e "may not run programs" -e "cannot start" "$work/log" ||
        { echo "FAIL $1: the launcher blamed the folder:"; cat "$work/log"; exit 1; }
}

# A stall while the loader looks: one Escape ends the launcher within a second, with status 0 and
# its run folder gone, though the look waits on the stick until it answers.
case_loader_stall() {
    local launcher pressed elapsed status
    need_stick
    loader_looked "a stall as the loader looks"
    kill -STOP "$stick_server"
    pgrep -P "$player" -f -- "--list" >/dev/null && [ "$(player_process)" = "$player" ] ||
        { echo "FAIL a stall as the loader looks: the look ended as the stick stalled"; cat "$work/log"; exit 1; }
    launcher=$player
    pressed=$(press_key 9)
    for _ in $(seq 300); do
        ending_process "$launcher" && break
        sleep 0.01
    done
    elapsed=$(( ($(date +%s%N) - pressed) / 1000000 ))
    ending_process "$launcher" && [ "$elapsed" -le 1000 ] ||
        { echo "FAIL a stall as the loader looks: one Escape did not end the launcher within a second ($elapsed ms); its children: $(ps -o pid=,stat=,args= --ppid "$launcher" | xargs)"; cat "$work/log"; exit 1; }
    wait "$launcher" && status=0 || status=$?
    player=
    [ "$status" = 0 ] || { echo "FAIL a stall as the loader looks: after Escape the launcher ended with status $status"; cat "$work/log"; exit 1; }
    [ -z "$(ls -A "$home/runtime" | grep -v '^Tavrel-[0-9]*\.lock$' || true)" ] ||
        { echo "FAIL a stall as the loader looks: after Escape the runtime folder keeps $(ls -A "$home/runtime")"; exit 1; }
    expect_words_of_the_stick "a stall as the loader looks"
    ok "a stall as the loader looks: one Escape ended the launcher in $elapsed ms with status 0, its run folder gone"
    kill -CONT "$stick_server"
    expect_nothing_kept "a stall as the loader looks, once the stick answered" "$home"
}

# A pull while the loader looks: the holding screen stays, the launcher says the stick went, and
# the show comes by itself once the stick is back.
case_loader_pull() {
    need_stick
    loader_looked "a pull as the loader looks"
    pull_stick
    expect_seen holding "a stick pulled as the loader looks"
    for _ in $(seq 100); do
        grep -q "the stick with the player went away" "$work/log" && break
        sleep 0.1
    done
    grep -q "the stick with the player went away" "$work/log" ||
        { echo "FAIL a stick pulled as the loader looks: the launcher did not say the stick went"; cat "$work/log"; exit 1; }
    expect_words_of_the_stick "a stick pulled as the loader looks"
    sleep 1
    expect_seen holding "a stick pulled as the loader looks, a second later"
    umount -l "$stick"
    serve_stick
    expect_seen photo "the stick served again after a pull as the loader looked"
    expect_words_of_the_stick "the stick served again after a pull as the loader looked"
    end_player "after a pull as the loader looked"
    reap_player
    expect_nothing_kept "after a pull as the loader looked" "$home"
}

# A stick pulled between the first photo and the moment all of the code is held (read as slowly
# as a common stick): the holding screen shows, by the player or its stand-in, and the show goes
# on once the stick is back.
# pull_before_code_held: the pull comes while the stick is held in a read of the code the player
# still maps from it once its photo shows; status 1 when it held all of its code first.
pull_before_code_held() {
    umount -l "$stick"
    serve_stick 30M
    hold_read "$source_stick"/Service/Tavrel/{bin/Tavrel,lib/*.so*,plugins/*/*.so}
    start_from_stick "$home" sh "$stick/Service/Tavrel/Tavrel"
    expect_seen photo "started from a slow stick"
    local code
    code=$(read_from_stick | awk '{ print $6 }' | sort -u | sed "s|^$stick/|$source_stick/|")
    if [ -n "$code" ]; then
        arm_hold $code
        for _ in $(seq 6000); do
            grep -q "^held " "$work/held" && break
            read_from_stick >/dev/null || break
            sleep 0.01
        done
    fi
    if [ -z "$code" ] || ! grep -q "^held " "$work/held"; then
        echo "note the player held its code before the stick could be pulled"
        release_hold
        return 1
    fi
    # The player's memory is not looked at here: a look may wait behind the read held on the stick.
    pull_stick
    release_hold
}

# The pull comes while the player still reads its code from the stick, after its first photo.
case_pull_before_code_held() {
    local attempt
    need_stick
    for attempt in $(seq $stall_tries); do
        pull_before_code_held && break
        [ "$attempt" -lt $stall_tries ] || { echo "FAIL the player held its code before the stick could be pulled $stall_tries times"; exit 1; }
        end_player "started from a slow stick, the code held first"
        reap_player
    done
    expect_seen holding "a stick pulled before the code was held"
    umount -l "$stick"
    serve_stick 30M
    expect_seen photo "the stick served again after a pull before the code was held"
    end_player "after a pull before the code was held"
    reap_player
}

# A stick pulled after the first photo: the stand-in shows the holding picture the player left
# for it, Escape ends it at once, and nothing is kept.
case_pull_after_photo() {
    local own
    need_stick
    umount -l "$stick"
    serve_stick 30M
    start_from_stick "$home" sh "$stick/Service/Tavrel/Tavrel"
    expect_seen photo "started from a slow stick"
    # The pictures are drawn just after the first photo shows.
    for _ in $(seq 300); do
        ls "$home/runtime"/tavrel-*/holding-1920x1080.pixels >/dev/null 2>&1 && break
        sleep 0.1
    done
    ls "$home/runtime"/tavrel-*/holding-1920x1080.pixels >/dev/null 2>&1 ||
        { echo "FAIL started from a slow stick: the player left no holding picture for its stand-in"; cat "$work/log"; exit 1; }
    pull_stick
    expect_seen holding "a stick pulled after the first photo"
    # The player may live on until it runs a page of its code it never ran before; the kernel then
    # ends it with a bus error, as here.
    own=$(player_process)
    [ "$own" = "$player" ] || kill -BUS "$own" 2>/dev/null || true
    expect_stand_in "a stick pulled after the first photo"
    for _ in $(seq 50); do
        holding_words_show && break
        sleep 0.1
    done
    holding_words_show || { echo "FAIL a stick pulled after the first photo: the holding screen shows no words"; cat "$work/log"; exit 1; }
    ok "a stick pulled after the first photo: the holding screen's words show"
    expect_escape_within_a_second "the stand-in"
    umount -l "$stick"
    serve_stick
    reap_player
    expect_nothing_kept "after Escape on the stand-in" "$home"
}
