#!/bin/sh
# Starts the player in this folder through the program loader it carries, with its own C
# library, whatever C library this computer has. A stick may lose the execute bits of its files
# (FAT: then start it with: sh Tavrel/Tavrel) or be mounted so that nothing on it may run; then
# what cannot run from here runs from a copy in a folder of this run's own, private to the user
# (in the user's runtime folder, else the temporary folder), which the player removes as it ends.
# Nothing is kept on the computer, and nothing runs from a folder that others may write to.
set -u
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
loader_name=ld-linux-x86-64.so.2

# start <loader> <payload folder> <program arguments...>
start() {
    loader=$1
    payload=$2
    shift 2
    exec "$loader" --inhibit-cache --library-path "$payload/lib" --argv0 "$here/bin/Tavrel" "$payload/bin/Tavrel" "$@"
}

if [ -x "$here/lib/$loader_name" ]; then
    start "$here/lib/$loader_name" "$here" "$@"
fi

# run_folder <parent>: a new folder only this user may enter, made in the parent.
run_folder() {
    case $1 in /*) ;; *) return 1 ;; esac
    [ -d "$1" ] && [ -w "$1" ] || return 1
    mktemp -d "$1/tavrel-XXXXXX" 2>/dev/null
}
# The runtime folder counts only when it is the user's own, as the desktop makes it.
runtime=
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -O "${XDG_RUNTIME_DIR}" ] &&
    [ "$(stat -c %a "$XDG_RUNTIME_DIR" 2>/dev/null)" = 700 ]; then
    runtime=$XDG_RUNTIME_DIR
fi
temporary=${TMPDIR:-/tmp}

# Only the loader lost its execute bit (FAT): a copy of it alone runs the libraries where they
# are, when this folder's files may be mapped as code at all.
for parent in "$runtime" "$temporary"; do
    run=$(run_folder "$parent") || continue
    if cp "$here/lib/$loader_name" "$run/$loader_name" 2>/dev/null && chmod 755 "$run/$loader_name" &&
        "$run/$loader_name" --inhibit-cache --library-path "$here/lib" --list "$here/bin/Tavrel" >/dev/null 2>&1; then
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
echo "Tavrel cannot start: programs may run neither from $here nor from a folder of this run's own." >&2
exit 1
