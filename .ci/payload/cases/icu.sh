# What the payload carries besides the player, used as the player uses it.

# The orders of names and the upper case of the languages whose rules differ, with the ICU
# data the payload carries (only the items the player reads) in place of the computer's, reached
# as the player reaches ICU: through its forwarders, which load the whole libraries at the first
# call.
case_icu() {
    local orders icu icu_data
    orders=$build/tests/DisplayEnginePlaybackTests
    in_payload() { "$payload/lib/ld-linux-x86-64.so.2" --inhibit-cache --library-path "$payload/lib:/lib/x86_64-linux-gnu" "$@"; }
    icu=$(in_payload --list "$orders" | grep -o '=> [^ ]*libicuuc[^ ]*' | cut -c4- || true)
    [ -n "$icu" ] && [ "$(dirname "$(realpath "$icu")")" = "$(realpath "$payload/lib")" ] &&
        readelf --dyn-syms -W "$icu" | grep -qw payload_forwarder ||
        { echo "FAIL the orders' test would not reach ICU through the payload's forwarder: ${icu:-none}"; exit 1; }
    icu_data=$(in_payload --list "$icu.whole" | grep -o '=> [^ ]*libicudata[^ ]*' | cut -c4- || true)
    [ -n "$icu_data" ] && [ "$(dirname "$(realpath "$icu_data")")" = "$(realpath "$payload/lib")" ] ||
        { echo "FAIL the payload's whole ICU would not read the payload's ICU data: ${icu_data:-none}"; exit 1; }
    if ! QT_PLUGIN_PATH=$payload/plugins QT_QPA_PLATFORM=offscreen LD_DEBUG=files LD_DEBUG_OUTPUT="$work/icu-loads" \
        in_payload "$orders" --gtest_filter='PlaybackOrder.*Language*' > "$work/orders.log" 2>&1; then
        echo "FAIL names and upper case with the payload's ICU data:"
        cat "$work/orders.log"
        exit 1
    fi
    grep -Eq 'file=[^ ]*libicui18n\.so\.[0-9]+\.whole .*generating link map' "$work"/icu-loads.* ||
        { echo "FAIL the orders' test sorted names without loading the payload's whole ICU"; exit 1; }
    ok "names sort and upper-case by each language's rules with the payload's ICU data, loaded at the first call"
    # A whole library that cannot be read at its first call (it went with the stick) ends the
    # process as a page of code that cannot be read does, which the launcher takes for a pull.
    local status=0
    mkdir "$work/without-whole"
    cp -as "$(realpath "$payload/lib")" "$work/without-whole/lib"
    rm "$work/without-whole"/lib/libicui18n.so.*.whole
    # The shell's own word on the bus error is left out of the stage's log.
    { QT_PLUGIN_PATH=$payload/plugins QT_QPA_PLATFORM=offscreen "$work/without-whole/lib/ld-linux-x86-64.so.2" \
        --inhibit-cache --library-path "$work/without-whole/lib:/lib/x86_64-linux-gnu" "$orders" \
        --gtest_filter='PlaybackOrder.*Language*' > "$work/orders.log" 2>&1 || status=$?; } 2>/dev/null
    rm -rf "$work/without-whole"
    [ "$status" -eq 135 ] && grep -q "a library of the player could not be read" "$work/orders.log" ||
        { echo "FAIL a forwarder whose whole library is gone ended with status $status, not a bus error:"; cat "$work/orders.log"; exit 1; }
    ok "a forwarder whose whole library cannot be read ends the process with a bus error, as a pulled stick does"
}
