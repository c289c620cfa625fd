#!/bin/sh
# Fails when a file of the player payload needs a library that is neither inside the payload
# nor the C library or a graphics driver: such a payload would not start on a computer
# without the development packages.
set -eu
payload=$(cd "$1" && pwd)
unset LD_LIBRARY_PATH
allowed='^(ld-linux.*|libc|libm|libpthread|libdl|librt|libresolv|libutil|libanl|libnsl|libmvec|libBrokenLocale|libthread_db|libGL|libGLX|libGLdispatch|libEGL|libOpenGL|libGLESv2|libdrm|libgbm|libvulkan)\.so'
status=0
checked=0
# ldd lists each file's whole closure: the program and its plugins stand for every library.
for file in "$payload"/bin/Tavrel "$payload"/plugins/*/*.so; do
    checked=$((checked + 1))
    output=$(ldd "$file" 2>&1) || { echo "$file: ldd failed: $output"; status=1; continue; }
    echo "$output" | awk -v payload="$payload/" -v allowed="$allowed" -v file="$file" '
        /not found/ { print file ": " $1 " not found"; bad = 1; next }
        $2 == "=>" && $3 ~ /^\// {
            if (index($3, payload) == 1) next
            if ($1 ~ allowed) next
            print file ": " $1 " resolves outside the payload to " $3; bad = 1
        }
        END { exit bad }' || status=1
done
[ "$checked" -gt 1 ] || { echo "no payload at $payload"; exit 1; }
if [ "$status" -eq 0 ]; then
    echo "every library of $checked files resolves inside $payload or to the system's C library and graphics drivers"
fi
exit $status
