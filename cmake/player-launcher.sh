#!/bin/sh
# Starts the player in this folder through the program loader it carries, with its own C
# library, whatever C library this computer has. A stick may lose the execute bits of its files
# (then start it with: sh Tavrel/Tavrel) or be mounted so that nothing on it may run; then the
# player runs from a copy in the user's cache folder, made once and kept while this payload is
# the same.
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

id=$(cat "$here/payload-id" 2>/dev/null) || id=unknown
cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/Tavrel
mkdir -p "$cache" 2>/dev/null

# Only the loader lost its execute bit: a copy of it alone runs the libraries where they are,
# when this folder's files may be mapped as code at all.
loader=$cache/loader-$id/$loader_name
if [ ! -x "$loader" ]; then
    mkdir -p "$cache/loader-$id" 2>/dev/null &&
        cp "$here/lib/$loader_name" "$loader.$$" 2>/dev/null && chmod 755 "$loader.$$" && mv -f "$loader.$$" "$loader"
fi
if [ -x "$loader" ] && "$loader" --inhibit-cache --library-path "$here/lib" --list "$here/bin/Tavrel" >/dev/null 2>&1; then
    start "$loader" "$here" "$@"
fi

# Nothing here may run (a noexec mount): the whole payload from the cache. The player still
# plays the bundle beside this folder, which it is told, since it cannot tell from its own place.
copy=$cache/payload-$id
if [ ! -f "$copy/.complete" ]; then
    echo "Tavrel: this folder may not run programs; copying the player to $copy once." >&2
    rm -rf "$copy.$$"
    if cp -R "$here" "$copy.$$" 2>/dev/null && chmod 755 "$copy.$$/lib/$loader_name" && touch "$copy.$$/.complete"; then
        for old in "$cache"/payload-* "$cache"/loader-*; do
            case $old in "$copy.$$" | "$cache/loader-$id") ;; *) rm -rf "$old" ;; esac
        done
        mv "$copy.$$" "$copy"
    else
        rm -rf "$copy.$$"
    fi
fi
if [ -x "$copy/lib/$loader_name" ] && "$copy/lib/$loader_name" --verify "$copy/bin/Tavrel" >/dev/null 2>&1; then
    TAVREL_PLAYER_FOLDER=$here
    export TAVREL_PLAYER_FOLDER
    start "$copy/lib/$loader_name" "$copy" "$@"
fi
echo "Tavrel cannot start: programs may run neither from $here nor from $cache." >&2
exit 1
