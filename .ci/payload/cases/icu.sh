# What the payload carries besides the player, used as the player uses it.

# The orders of names and the upper case of the languages whose rules differ, with the ICU
# data the payload carries (only the items the player reads) in place of the computer's.
case_icu() {
    local orders icu_data
    orders=$build/tests/DisplayEnginePlaybackTests
    in_payload() { "$payload/lib/ld-linux-x86-64.so.2" --inhibit-cache --library-path "$payload/lib:/lib/x86_64-linux-gnu" "$@"; }
    icu_data=$(in_payload --list "$orders" | grep -o '=> [^ ]*libicudata[^ ]*' | cut -c4- || true)
    [ -n "$icu_data" ] && [ "$(dirname "$(realpath "$icu_data")")" = "$(realpath "$payload/lib")" ] ||
        { echo "FAIL the orders' test would not read the payload's ICU data: ${icu_data:-none}"; exit 1; }
    if ! QT_PLUGIN_PATH=$payload/plugins QT_QPA_PLATFORM=offscreen in_payload "$orders" \
        --gtest_filter='PlaybackOrder.*Language*' > "$work/orders.log" 2>&1; then
        echo "FAIL names and upper case with the payload's ICU data:"
        cat "$work/orders.log"
        exit 1
    fi
    ok "names sort and upper-case by each language's rules with the payload's ICU data"
}
