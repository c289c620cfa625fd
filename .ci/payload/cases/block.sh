# A stick held to a real one's speed at its block device.

# A stick that reads 30 MB/s at its block device, as a real one does (bindfs lets bursts through):
# an image of it on a loop device, mounted by the kernel, whose reads by the launcher and all it
# starts the kernel's block I/O control holds to the limit. FAT32 where the kernel mounts it, else
# ext2 with the execute bits stripped, as a desktop shows a FAT stick's files. The first photo
# shows, and what the device gave until it showed is printed; the bound only catches a start that
# reads most of the payload (PlayerStartBenchmark measures the start itself).
case_block_stick() {
    local block_image block_files block_type block_options block_numbers v2 read_before read_until_photo
    need_stick
    block_image=$work/block-stick.img
    block_stick=$work/block-stick
    block_files=$work/block-files
    rm -rf "$block_files" "$block_image"
    mkdir -p "$block_files" "$block_stick"
    cp -R "$source_stick/Service" "$block_files/Service"
    find "$block_files" -type f -exec chmod a-x,a+r {} +
    find "$block_files" -type d -exec chmod a+rx {} +
    truncate -s $(( ($(du -sb "$block_files" | cut -f1) * 5 / 4 / 1048576 + 96) * 1048576 )) "$block_image"
    if grep -qw vfat /proc/filesystems; then
        block_type=vfat
        block_options=ro,nodev,nosuid,showexec,uid=$(id -u "$user")
        mkfs.fat -F 32 -n STICK "$block_image" > /dev/null && mcopy -s -Q -i "$block_image" "$block_files/Service" ::/
    else
        block_type=ext2
        block_options=ro,nodev,nosuid
        mkfs.ext2 -q -F -b 4096 -d "$block_files" "$block_image"
    fi
    block_device=$(losetup --find --show --read-only --direct-io=on "$block_image")
    # A loop device reads ahead as far as the disk below it; a stick gets the kernel's default.
    blockdev --setra 256 "$block_device"
    mount -t "$block_type" -o "$block_options" "$block_device" "$block_stick"
    block_numbers=$(printf '%d:%d' "0x$(stat -c %t "$block_device")" "0x$(stat -c %T "$block_device")")
    # cgroup v1's blkio where it is mounted, else v2's io controller.
    if [ -e /sys/fs/cgroup/blkio/blkio.throttle.read_bps_device ]; then
        stage_group=/sys/fs/cgroup/blkio$(sed -n 's/^[0-9]*:blkio:\(.*\)$/\1/p' /proc/$$/cgroup)
        block_group=/sys/fs/cgroup/blkio/tavrel-payload-$$
        mkdir "$block_group"
        echo "$block_numbers 30000000" > "$block_group/blkio.throttle.read_bps_device"
    else
        v2=$(findmnt -n -t cgroup2 -o TARGET | head -n 1)
        [ -n "$v2" ] && grep -qw io "$v2/cgroup.controllers" ||
            { echo "FAIL no block I/O control group (cgroup v1 blkio or v2 io) to hold the stick to 30 MB/s"; exit 1; }
        echo +io > "$v2/cgroup.subtree_control"
        stage_group=$v2$(sed -n 's/^0::\(.*\)$/\1/p' /proc/$$/cgroup)
        block_group=$v2/tavrel-payload-$$
        mkdir "$block_group"
        echo "$block_numbers rbps=30000000" > "$block_group/io.max"
    fi
    device_read() { echo $(( $(awk '{ print $3 }' "/sys/block/${block_device#/dev/}/stat") * 512 )); }
    read_before=$(device_read)
    # The stage itself only while the launcher starts: what it starts stays in the group.
    echo $$ > "$block_group/cgroup.procs"
    start_from_stick "$home" sh "$block_stick/Service/Tavrel/Tavrel"
    echo $$ > "$stage_group/cgroup.procs"
    # The player writes its resume record as its first photo shows, and only then copies its code
    # off the stick.
    for _ in $(seq 6000); do
        [ -f "$home/data/OrvellaPlayer/resume/$record_name" ] && break
        player_alive || { echo "FAIL a stick held to 30 MB/s: the player ended$(ended_how)"; cat "$work/log"; exit 1; }
        sleep 0.01
    done
    read_until_photo=$(( $(device_read) - read_before ))
    [ -f "$home/data/OrvellaPlayer/resume/$record_name" ] ||
        { echo "FAIL a stick held to 30 MB/s: no photo within 60 s"; cat "$work/log"; exit 1; }
    echo "note the first photo showed $(( ($(date +%s%N) - started) / 1000000 )) ms after the start, the device having given $(( read_until_photo / 1000000 )) MB"
    expect_seen photo "from a stick held to 30 MB/s at its block device ($block_type)"
    [ "$read_until_photo" -lt $(( 80 * 1000 * 1000 )) ] ||
        { echo "FAIL a stick held to 30 MB/s: $(( read_until_photo / 1000000 )) MB read before the first photo showed"; exit 1; }
    end_player "from a stick held to 30 MB/s at its block device"
    reap_player
    expect_nothing_kept "from a stick held to 30 MB/s at its block device" "$home"
    umount "$block_stick"
    losetup --detach "$block_device"
    block_device=
    # Its last process may still be on its way out.
    for _ in $(seq 50); do
        rmdir "$block_group" 2>/dev/null && block_group= && break
        sleep 0.1
    done
    [ -z "$block_group" ] || { echo "FAIL the stick's throttle keeps processes: $(cat "$block_group/cgroup.procs" | xargs)"; exit 1; }
}
