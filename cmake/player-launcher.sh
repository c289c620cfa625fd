#!/bin/sh
# Starts the player in this folder through the program loader it carries, with its own C
# library, whatever C library this computer has. A stick may lose the execute bits of its files
# (FAT: then start it with: sh Tavrel/Tavrel) or be mounted so that nothing on it may run; then
# what cannot run from here runs from a copy in a folder of this run's own, private to the user
# (in the user's runtime folder, else the temporary folder), which goes as the player ends.
# Nothing is kept on the computer, and nothing runs from a folder that others may write to.
#
# This script stays while the player runs, from memory: the player's code is read from the
# stick as it runs, and a stick pulled before all of it is in memory ends the player. A small
# stand-in copied into the run folder then shows the holding screen on every monitor and takes
# Escape, and once the stick reads again the player starts afresh and resumes where it was.
# Until its code is held, a stick that stops answering holds the player's main thread at the
# next page it has not run yet: the stand-in watches the player's beat beside it and covers the
# frozen screens meanwhile, where Escape ends the player.
# Everything is inside one function, so that sh has read all of this file before any of it runs.
launch() {
set -u
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
loader_name=ld-linux-x86-64.so.2

# run_folder <parent>: a new folder only this user may enter, made in the parent, naming the
# launcher it belongs to, so that a later start knows it for left over once that launcher is gone.
run_folder() {
    case $1 in /*) ;; *) return 1 ;; esac
    [ -d "$1" ] && [ -w "$1" ] || return 1
    made=$(mktemp -d "$1/tavrel-XXXXXX" 2>/dev/null) || return 1
    echo "$$" > "$made/launcher" || { rm -rf "$made"; return 1; }
    echo "$made"
}
# remove_left_over <parent>: the run folders of this user's launchers that were killed before
# they could take them along.
remove_left_over() {
    for left in "$1"/tavrel-*; do
        [ -d "$left" ] && [ -O "$left" ] && [ ! -L "$left" ] && [ -f "$left/launcher" ] || continue
        owner=$(cat "$left/launcher" 2>/dev/null)
        case $owner in '' | *[!0-9]*) continue ;; esac
        [ "$owner" != "$$" ] && ! kill -0 "$owner" 2>/dev/null && rm -rf "$left"
    done
}
# The runtime folder counts only when it is the user's own, as the desktop makes it.
runtime=
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -O "${XDG_RUNTIME_DIR}" ] &&
    [ "$(stat -c %a "$XDG_RUNTIME_DIR" 2>/dev/null)" = 700 ]; then
    runtime=$XDG_RUNTIME_DIR
fi
temporary=${TMPDIR:-/tmp}
for parent in "$runtime" "$temporary"; do
    [ -z "$parent" ] || remove_left_over "$parent"
done

# await <pid>: until it ends, across the signals this script takes; its status in $status.
# A player the watcher ended on Escape is not waited for: its windows are gone, but a thread of
# it may wait for a stalled stick to answer, for as long as the stick stalls.
await() {
    while :; do
        woken=
        wait "$1"
        status=$?
        [ -n "$woken" ] && [ "$status" -gt 128 ] || return 0
        # Killed for not answering: a thread of it may wait on the stalled stick for as long as
        # it stalls, and its windows are gone.
        [ -z "$unanswered" ] || { status=0; return 0; }
        if [ -n "$ending" ] && [ "$1" = "$player" ] && escaped_on_watcher; then
            status=0
            return 0
        fi
    done
}
watcher=
# Whether the watcher ended the player on Escape, as its status says (3): the person's own end.
# The watcher goes at once when asked.
escaped_on_watcher() {
    [ -n "$watcher" ] || return 1
    kill -TERM "$watcher" 2>/dev/null
    while :; do
        woken=
        wait "$watcher"
        watched=$?
        [ -n "$woken" ] && [ "$watched" -gt 128 ] || break
    done
    watcher=
    [ "$watched" -eq 3 ]
}
stand_in=
# The player took its launcher's word: a stand-in that shows may go once it shows again.
shown() {
    restarts=0
    [ -n "$stand_in" ] || return 0
    kill -TERM "$stand_in" 2>/dev/null
    stand_in=
}
ending=
reaper=
unanswered=
# The player ends its show in order, giving back what it holds, whatever it shows; only one that
# cannot answer (its main thread waits on a stalled stick) is killed after a while.
end() {
    ending=1
    # Left before the word: a player between its fork and its own handlers loses the signal,
    # and looks for this once it can take one. Not through ':', whose failed redirection ends a
    # POSIX shell: a player the group's signal reached first has taken its run folder already.
    [ -z "${run:-}" ] || true 2>/dev/null > "$run/ending"
    if [ -n "$player" ]; then
        kill -TERM "$player" 2>/dev/null
        if [ -z "$reaper" ]; then
            # Four seconds in short steps, so that killing it leaves no sleep behind: a TERM
            # that came as it started was lost before its own trap was set, and the launcher
            # waited out the four seconds after every Escape.
            (
                waited=0
                while [ "$waited" -lt 40 ]; do
                    sleep 0.1
                    waited=$((waited + 1))
                done
                kill -KILL "$player" 2>/dev/null && kill -ALRM "$$" 2>/dev/null
            ) &
            reaper=$!
        fi
    fi
    [ -z "$stand_in" ] || kill -TERM "$stand_in" 2>/dev/null
    [ -z "$watcher" ] || kill -TERM "$watcher" 2>/dev/null
}
end_reaper() {
    [ -n "$reaper" ] || return 0
    kill -KILL "$reaper" 2>/dev/null
    wait "$reaper" 2>/dev/null
    reaper=
}

# copy_stand_in: the stand-in in the run folder, copied once; there only once it is whole.
copy_stand_in() {
    [ -n "$run" ] || return 1
    [ ! -x "$run/stand-in" ] || return 0
    [ -f "$here/bin/stand-in" ] && cp "$here/bin/stand-in" "$run/stand-in.part" 2>/dev/null &&
        chmod 700 "$run/stand-in.part" && mv -f "$run/stand-in.part" "$run/stand-in" && return 0
    rm -f "$run/stand-in.part"
    return 1
}
# The player's files went with the stick: its loader could not read them (127), or a page of
# its code could not be read in (a bus error, 135), and the stick does not read now.
stick_gone() {
    case $1 in
        135) return 0 ;;
        126 | 127) ! head -c 1 -- "$2/bin/Tavrel" >/dev/null 2>&1 ;;
        *) return 1 ;;
    esac
}

# start <loader> <payload folder> <program arguments...>: the player, started again each time it
# lost its code with the stick, until it ends otherwise or Escape ends its stand-in.
start() {
    loader=$1
    payload=$2
    shift 2
    # Asked to end while it made ready: nothing was shown, nothing is left.
    if [ -n "$ending" ]; then
        [ -z "$run" ] || rm -rf "$run"
        exit 0
    fi
    player=
    # Copied before the player starts, so that a stick pulled at any moment after leaves the
    # stand-in to hold the screens: the copy takes the stick's reads for as long as the player
    # would have waited for them. No watcher once asked to end meanwhile: the launcher would
    # only wait for it to go.
    if copy_stand_in && [ -z "$ending" ]; then
        "$run/stand-in" --watch "$run" &
        watcher=$!
    fi
    trap 'woken=1; shown' USR2
    trap 'woken=1; back=1' USR1
    trap 'woken=1; end' TERM INT HUP
    trap 'woken=1; unanswered=1' ALRM
    restarts=0
    while :; do
        # Asked to end while the stand-in was copied (a slow or stalling stick): no show begins.
        [ -z "$ending" ] || { ended=0; break; }
        [ -z "$run" ] || true > "$run/playing"
        TAVREL_LAUNCHER=$$ "$loader" --inhibit-cache --library-path "$payload/lib" --argv0 "$here/bin/Tavrel" \
            "$payload/bin/Tavrel" "$@" &
        player=$!
        # Asked to end while the player was being started, when there was no player to tell:
        # told now, or the launcher would wait out a whole show.
        [ -z "$ending" ] || end
        await "$player"
        player=
        ended=$status
        end_reaper
        # Ended as asked (the player removes the mark as it goes), or ended anyway.
        [ -z "$ending" ] && [ -n "$run" ] && [ -e "$run/playing" ] && stick_gone "$ended" "$here" &&
            [ "$restarts" -lt 20 ] || break
        restarts=$((restarts + 1))
        back=
        if [ -n "$stand_in" ]; then
            kill -USR1 "$stand_in" 2>/dev/null
        else
            [ -x "$run/stand-in" ] || break
            "$run/stand-in" "$run" "$here/bin/Tavrel" &
            stand_in=$!
        fi
        while [ -z "$back" ] && [ -z "$ending" ] && [ -n "$stand_in" ]; do
            woken=
            wait "$stand_in"
            # Gone by itself: Escape was pressed, or it could not stay.
            [ -n "$woken" ] || stand_in=
        done
        [ -z "$ending" ] || ended=0
        [ -n "$back" ] && [ -z "$ending" ] || break
    done
    # Asked before the traps go: the watcher's word to end may still be on its way.
    ! escaped_on_watcher || ended=0
    # Asked to end (a logout, a closed terminal, Ctrl+C): the show ended as asked.
    [ -z "$ending" ] || ended=0
    trap - USR1 USR2 TERM INT HUP ALRM
    [ -z "$stand_in" ] || kill -TERM "$stand_in" 2>/dev/null
    [ -z "$run" ] || rm -rf "$run"
    exit "$ended"
}

# A logout, a closed terminal or Ctrl+C before the player starts: it is not started.
player=
trap 'end' TERM INT HUP
run=
if [ -x "$here/lib/$loader_name" ]; then
    for parent in "$runtime" "$temporary"; do
        run=$(run_folder "$parent") && break
    done
    if [ -n "$run" ]; then
        TAVREL_RUN_FOLDER=$run
        export TAVREL_RUN_FOLDER
    fi
    start "$here/lib/$loader_name" "$here" "$@"
fi

# loader_runs: whether a copy of the loader in the run folder runs the libraries where they are,
# when this folder's files may be mapped as code at all. The loader reads every library from the
# stick for that, seconds on a slow one, so it looks in the background: should it take longer than
# a second, the stand-in, copied first, shows the holding screen and takes Escape, which ends the
# launcher at once however long the stick stalls; a stick pulled meanwhile is waited for, and
# looked at again once it reads.
loader_runs() {
    trap 'woken=1; end' TERM INT HUP
    trap 'woken=1; back=1' USR1
    trap 'woken=1; late=1' USR2
    away=
    while [ -z "$ending" ]; do
        # The stand-in first: whatever is read from the stick from then on, it can cover.
        (copy_stand_in
            rm -f "$run/$loader_name" && cp "$here/lib/$loader_name" "$run/$loader_name" && chmod 755 "$run/$loader_name" &&
            exec "$run/$loader_name" --inhibit-cache --library-path "$here/lib" --list "$here/bin/Tavrel") \
            >/dev/null 2>&1 &
        checking=$!
        # A second, in short sleeps as the reaper counts them, so that killing it leaves no sleep
        # behind; then as soon as the stand-in is whole.
        (
            waited=0
            while [ "$waited" -lt 10 ] || [ ! -x "$run/stand-in" ]; do
                sleep 0.1
                waited=$((waited + 1))
            done
            kill -USR2 "$$" 2>/dev/null
        ) &
        timer=$!
        late=
        while :; do
            woken=
            wait "$checking"
            checked=$?
            [ -n "$woken" ] && [ "$checked" -gt 128 ] && [ -z "$ending" ] || break
            if [ -n "$late" ] && [ -z "$stand_in" ]; then
                "$run/stand-in" "$run" "$here/bin/Tavrel" &
                stand_in=$!
            fi
        done
        kill -KILL "$timer" 2>/dev/null
        wait "$timer" 2>/dev/null
        # Asked to end: a look that waits on a stalled stick is left to the system, which ends it
        # once the stick answers.
        [ -z "$ending" ] || { kill -KILL "$checking" 2>/dev/null; break; }
        # The player's own start takes the screens from here; the stand-in's word that the stick
        # reads, which it may send as it goes, is heard and let be.
        if [ "$checked" -eq 0 ]; then
            [ -z "$stand_in" ] || kill -TERM "$stand_in" 2>/dev/null
            stand_in=
            return 0
        fi
        # The stick reads: nothing of this folder may be mapped as code.
        head -c 1 -- "$here/bin/Tavrel" >/dev/null 2>&1 && break
        [ -n "$away" ] ||
            echo "Tavrel: the stick with the player went away; waiting for it to come back (Escape ends)." >&2
        away=1
        back=
        if [ -n "$stand_in" ]; then
            kill -USR1 "$stand_in" 2>/dev/null
        elif [ -x "$run/stand-in" ]; then
            "$run/stand-in" "$run" "$here/bin/Tavrel" &
            stand_in=$!
        fi
        if [ -n "$stand_in" ]; then
            while [ -z "$back" ] && [ -z "$ending" ] && [ -n "$stand_in" ]; do
                woken=
                wait "$stand_in"
                # Gone by itself: Escape was pressed, or it could not stay.
                [ -n "$woken" ] || stand_in=
            done
            [ -n "$back" ] || break
        else
            # Pulled before the stand-in was whole: nothing can show; a signal still ends it.
            while [ -z "$ending" ] && ! head -c 1 -- "$here/bin/Tavrel" >/dev/null 2>&1; do
                sleep 0.2
            done
        fi
    done
    # Not waited for: a thread of it may wait on a stalled stick.
    [ -z "$stand_in" ] || kill -TERM "$stand_in" 2>/dev/null
    stand_in=
    trap : USR1 USR2
    trap 'end' TERM INT HUP
    return 1
}

# Only the loader lost its execute bit (FAT): a copy of it alone runs the libraries where they
# are, when this folder's files may be mapped as code at all.
for parent in "$runtime" "$temporary"; do
    [ -z "$ending" ] || exit 0
    run=$(run_folder "$parent") || continue
    if loader_runs; then
        TAVREL_RUN_FOLDER=$run
        export TAVREL_RUN_FOLDER
        start "$run/$loader_name" "$here" "$@"
    fi
    rm -rf "$run"
done

# Nothing here may run (a noexec mount): the whole payload is copied for this run. The player
# still plays the bundle beside this folder, which it is told, since it cannot tell from its
# own place.
for parent in "$runtime" "$temporary"; do
    [ -z "$ending" ] || exit 0
    run=$(run_folder "$parent") || continue
    copy=$run/Tavrel
    echo "Tavrel: this folder may not run programs; copying the player to $copy for this run." >&2
    if cp -R "$here" "$copy" 2>/dev/null && chmod 755 "$copy/lib/$loader_name" &&
        "$copy/lib/$loader_name" --verify "$copy/bin/Tavrel" >/dev/null 2>&1; then
        TAVREL_RUN_FOLDER=$run
        TAVREL_PLAYER_FOLDER=$here
        export TAVREL_RUN_FOLDER TAVREL_PLAYER_FOLDER
        start "$copy/lib/$loader_name" "$copy" "$@"
    fi
    rm -rf "$run"
done
[ -z "$ending" ] || exit 0
echo "Tavrel cannot start: programs may run neither from $here nor from a folder of this run's own." >&2
exit 1
}
launch "$@"; exit
