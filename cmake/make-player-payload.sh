#!/bin/sh
# Builds the portable player's payload folder "Tavrel": the program, every library it and its
# Qt plugins load except the C library and the graphics drivers (those must be the computer's
# own), the plugins, qt.conf and a launcher. Every file finds its libraries beside itself
# ($ORIGIN), so the folder runs from anywhere, LD_LIBRARY_PATH unset.
# Usage: make-player-payload.sh <program> <Qt plugin folder> <output folder>
set -eu
program=$1
qt_plugins=$2
out=$3

# The C library (glibc's parts and its loader) and the graphics driver interfaces stay the
# system's: they must match the kernel and the GPU of the computer the stick is plugged into.
excluded='^(ld-linux.*|libc|libm|libpthread|libdl|librt|libresolv|libutil|libanl|libnsl|libmvec|libBrokenLocale|libthread_db|libGL|libGLX|libGLdispatch|libEGL|libOpenGL|libGLESv2|libdrm|libgbm|libvulkan)\.so'
# Wayland sessions that Qt does not send to XWayland need the Wayland platform; its shared-memory
# flavour and the standard desktop shell suffice for windows that draw their own pixels, and keep
# the computer's graphics driver (and the libraries it needs) out of the process.
plugins="platforms/libqxcb.so platforms/libqwayland-generic.so wayland-shell-integration/libxdg-shell.so
platforms/libqoffscreen.so imageformats/libqjpeg.so imageformats/libqgif.so imageformats/libqwebp.so
imageformats/libqtiff.so"

# Built beside the payload's folder, not inside the resource folder an export copies whole.
staging="$(dirname "$out")/../.Tavrel.partial"
rm -rf "$staging"
mkdir -p "$staging/bin" "$staging/lib" "$staging/plugins"

cp "$program" "$staging/bin/Tavrel"
for plugin in $plugins; do
    mkdir -p "$staging/plugins/$(dirname "$plugin")"
    cp "$qt_plugins/$plugin" "$staging/plugins/$plugin"
done

# ldd lists each file's whole closure, so one pass over the program and the plugins suffices.
for file in "$staging/bin/Tavrel" "$staging"/plugins/*/*.so; do
    ldd "$file" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }'
done | sort -u | while read -r name path; do
    if echo "$name" | grep -Eq "$excluded"; then
        continue
    fi
    [ -e "$staging/lib/$name" ] || cp -L "$path" "$staging/lib/$name"
done

chmod u+w "$staging"/lib/* "$staging"/plugins/*/*.so "$staging/bin/Tavrel"
strip --strip-unneeded "$staging/bin/Tavrel" "$staging"/lib/* "$staging"/plugins/*/*.so
patchelf --force-rpath --set-rpath '$ORIGIN/../lib' "$staging/bin/Tavrel"
for library in "$staging"/lib/*; do
    patchelf --force-rpath --set-rpath '$ORIGIN' "$library"
done
for plugin in "$staging"/plugins/*/*.so; do
    patchelf --force-rpath --set-rpath '$ORIGIN/../../lib' "$plugin"
done

cat > "$staging/bin/qt.conf" <<'CONF'
[Paths]
Prefix = ..
Plugins = plugins
Libraries = lib
CONF

cat > "$staging/Tavrel" <<'LAUNCHER'
#!/bin/sh
# Starts the player from this folder. A USB stick may drop the execute bits of the files on
# it; then start it with: sh Tavrel/Tavrel
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
program="$here/bin/Tavrel"
if [ -x "$program" ]; then
    exec "$program"
fi
# Without its execute bit the program still runs through the system's program loader.
for loader in /lib64/ld-linux-x86-64.so.2 /lib/x86_64-linux-gnu/ld-linux-x86-64.so.2; do
    if [ -x "$loader" ]; then
        exec "$loader" "$program"
    fi
done
echo "Tavrel cannot start: this computer has no 64-bit x86 program loader." >&2
exit 1
LAUNCHER
chmod 755 "$staging/Tavrel" "$staging/bin/Tavrel"

rm -rf "$out"
mv "$staging" "$out"
