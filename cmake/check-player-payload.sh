#!/bin/sh
# Fails when a file of the player payload would load a library from outside the payload when
# started as the launcher starts it (the payload's own loader, no library cache): such a payload
# would depend on the C library or the packages of the computer it is plugged into. Fails too
# when a library the player never calls is carried whole instead of as its stand-in, or ICU's data
# whole, or when a library carried behind a forwarder is loaded whole as the player starts.
set -eu
payload=$(cd "$1" && pwd)
. "$(dirname "$0")/player-payload-libraries.sh"
unset LD_LIBRARY_PATH LD_PRELOAD
loader=$payload/lib/$loader_name
[ -f "$loader" ] || { echo "no program loader in $payload/lib"; exit 1; }
[ -f "$payload/fonts/fonts.conf" ] || { echo "no fontconfig file in $payload/fonts"; exit 1; }
status=0
checked=0
# The loader lists each file's whole closure: the program, its plugins and the libraries
# it loads later stand for every library.
set -- "$payload"/bin/Tavrel "$payload"/plugins/*/*.so
for library in $later_libraries; do
    set -- "$@" "$payload"/lib/"$library".so.*
done
for library in "$payload"/lib/*"$whole_suffix"; do
    [ -e "$library" ] && set -- "$@" "$library"
done
for file in "$@"; do
    checked=$((checked + 1))
    output=$("$loader" --inhibit-cache --library-path "$payload/lib" --list "$file" 2>&1) ||
        { echo "$file: the payload's loader cannot load it: $output"; status=1; continue; }
    echo "$output" | awk -v payload="$payload/" -v file="$file" '
        /not found/ { print file ": " $1 " not found"; bad = 1; next }
        $2 == "=>" && $3 ~ /^\// {
            if (index($3, payload) == 1) next
            print file ": " $1 " resolves outside the payload to " $3; bad = 1
        }
        END { exit bad }' || status=1
done
[ "$checked" -gt 1 ] || { echo "no payload at $payload"; exit 1; }
# What the program loads as it starts is read from the stick before its first photo: a library it
# loads later coming back into that closure would be read there too, at every start.
started=$("$loader" --inhibit-cache --library-path "$payload/lib" --list "$payload/bin/Tavrel" 2>&1 | awk '{ print $1 }')
for library in $later_libraries; do
    for file in "$payload"/lib/"$library".so.*; do
        [ -e "$file" ] || continue
        if echo "$started" | grep -qx "$(basename "$file")"; then
            echo "$file: loaded as the player starts, though it is loaded only when first needed"
            status=1
        fi
    done
done
# A forwarded library is carried as its forwarder, the whole one beside it, and only the
# forwarder is loaded as the player starts.
for library in "$payload"/lib/*; do
    name=$(basename "$library")
    echo "$name" | grep -Eq "$forwarded_libraries" || continue
    case $name in *"$whole_suffix") continue ;; esac
    readelf --dyn-syms -W "$library" | awk -v marker="$forwarder_marker" '$8 == marker { found = 1 } END { exit !found }' ||
        { echo "$library: the whole library is loaded as the player starts, where a forwarder should stand"; status=1; }
    [ -f "$library$whole_suffix" ] || { echo "$library: forwards to $name$whole_suffix, which the payload lacks"; status=1; }
    if echo "$started" | grep -qx "$name$whole_suffix"; then
        echo "$library$whole_suffix: loaded as the player starts, though it is loaded only when first called"
        status=1
    fi
done
# A library the player never calls is carried only as its stand-in: the real one (an encoder
# of tens of megabytes) coming back would be read or copied at every start for nothing.
for library in "$payload"/lib/*; do
    name=$(basename "$library")
    echo "$name" | grep -Eq "$unused_libraries" || continue
    readelf --dyn-syms -W "$library" | awk -v marker="$stand_in_marker" '$8 == marker { found = 1 } END { exit !found }' ||
        { echo "$library: the player never calls it, yet the real library is carried"; status=1; }
done
# ICU's data carries only the items the player reads.
for library in "$payload"/lib/libicudata.so.*; do
    [ -e "$library" ] || continue
    [ -x "$icupkg" ] || { echo "icupkg (icu-devtools) is needed to read $library"; status=1; break; }
    work=$(mktemp -d)
    if package=$(icu_package "$library" "$work"); then
        unused=$("$icupkg" -l "$package" | grep -E "$unused_icu_items" | head -n 3 | xargs)
        [ -z "$unused" ] || { echo "$library: carries ICU data the player never reads: $unused"; status=1; }
    else
        status=1
    fi
    rm -rf "$work"
done
if [ "$status" -eq 0 ]; then
    echo "every library of $checked files resolves inside $payload"
fi
exit $status
