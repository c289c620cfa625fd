# Where a family's computer may differ from ours: the payload plays its bundle with no system
# library at all, with the computer's own, and from a mount where nothing may run.

# need_red_bundle: one red photo and the player beside it, made once for these cases.
red_bundle=$work/red-bundle
need_red_bundle() { [ -e "$red_bundle/bundle.json" ] || make_bundle "$red_bundle"; }

# A chroot without any library of the system: the payload's loader and C library alone.
case_chroot() {
    local jail=$work/chroot inside=/Service/Tavrel libraries
    mkdir -p "$jail/dev" "$jail/proc" "$jail/tmp/.X11-unix" "$jail/home/runtime"
    chmod 700 "$jail/home/runtime"
    need_red_bundle
    cp -R "$red_bundle" "$jail/Service"
    unshare -m sh -c '
        mount --bind /dev "$1/dev" && mount -t proc proc "$1/proc" && mount --bind /tmp/.X11-unix "$1/tmp/.X11-unix" &&
        exec env -i HOME=/home XDG_DATA_HOME=/home/data XDG_CONFIG_HOME=/home/config XDG_CACHE_HOME=/home/cache \
            XDG_RUNTIME_DIR=/home/runtime DISPLAY="$3" QT_QPA_PLATFORM=xcb \
            "$4" "$1" "$2/lib/ld-linux-x86-64.so.2" --inhibit-cache --library-path "$2/lib" "$2/bin/Tavrel"' \
        sh "$jail" "$inside" "$DISPLAY" "$(command -v chroot)" > "$work/log" 2>&1 &
    note_player $!
    expect_show "in a chroot without any system library" "$jail/home"
    libraries=$(find "$jail" -path "$jail/Service" -prune -o -path "$jail/proc" -prune -o -path "$jail/dev" -prune \
        -o -name '*.so*' -print)
    [ -z "$libraries" ] || { echo "FAIL the chroot held libraries outside the bundle: $libraries"; exit 1; }
}

# The same bundle, out of any chroot, plays with the computer's own everything else.
case_outside() {
    need_red_bundle
    cp -R "$red_bundle" "$work/copied"
    start_launcher "$work/copied" "$work/home-outside"
    expect_show "outside the chroot" "$work/home-outside"
}

# A stick mounted so that nothing on it may run: the player runs from a copy made for this
# run in the user's runtime folder, and the copy goes with it.
case_noexec() {
    need_red_bundle
    start_launcher "$red_bundle" "$work/home-noexec" noexec
    expect_show "from a noexec mount" "$work/home-noexec"
    expect_nothing_kept "from a noexec mount" "$work/home-noexec"
}
