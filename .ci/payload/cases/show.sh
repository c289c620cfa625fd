# A show on a stick that stalls and is pulled while it plays, with the player's code held.

# From a stick without execute bits, as another user: a stall, a pull, the stick's return, and
# Escape while it stalls.
case_stall_pull() {
    local now left
    need_stick
    start_from_stick "$home" sh "$stick/Service/Tavrel/Tavrel"
    expect_seen photo "from a stick without execute bits, as another user"
    wait_code_held "from a stick without execute bits"

    # A stall: every read of the stick waits. The screens go on, and so does the process.
    kill -STOP "$stick_server"
    sleep 3
    player_alive || { echo "FAIL the player ended while the stick stalled"; cat "$work/log"; exit 1; }
    now=$(seen)
    [ "$now" = photo ] || [ "$now" = holding ] || { echo "FAIL while the stick stalls the screen shows $now"; exit 1; }
    ok "a stalled stick: the player lives and its screens show the $now"

    # A pull: the stick's server dies with reads waiting, and every later read fails.
    kill -KILL "$stick_server"
    stick_server=
    expect_seen holding "a pulled stick"
    umount -l "$stick"
    serve_stick
    expect_seen photo "the stick served again"

    # Escape while the stick stalls ends the player at once, with the stick still stalled.
    kill -STOP "$stick_server"
    sleep 1
    end_player "a stalled stick"
    ok "Escape ends the player while the stick stalls"
    kill -CONT "$stick_server"
    reap_player
    expect_nothing_kept "from a stick that stalled and was pulled" "$home"
    # Started without a session bus: none was started for it, and nothing of its user runs on.
    # This run's own, known by the home they were given: other runs of this stage may share the user.
    left=$(for pid in $(pgrep -u "$user"); do
        tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$home" && ps -o pid=,args= -p "$pid"
    done || true)
    [ -z "$left" ] || { echo "FAIL the player left running: $left"; exit 1; }
    ok "no session bus or other process was left running"
}

# A stick pulled as early as it may be: the moment the last of the code is held in memory.
case_early_pull() {
    need_stick
    start_from_stick "$home" sh "$stick/Service/Tavrel/Tavrel"
    expect_seen photo "started again"
    wait_code_held "started again"
    kill -KILL "$stick_server"
    stick_server=
    expect_seen holding "a stick pulled as soon as the code is held"
    umount -l "$stick"
    serve_stick
    expect_seen photo "the stick served again after an early pull"
    end_player "after an early pull"
}
