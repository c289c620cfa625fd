// The manifest parse from bytes. Beyond not crashing, two answers must agree: the streaming
// parse equals the tree decoder over the same text, and a parsed manifest printed and parsed
// again is the same manifest (the decoder's own unknown-member counts aside).

#include "DisplayEngine/Bundle/BundleManifestMapper.h"
#include "DisplayEngine/Bundle/BundleManifestParser.h"
#include "Platform/Log.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

using namespace engine;

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "manifest fuzz check failed: %s\n", what);
        std::abort();
    }
}

template <typename Record>
void forgetUnknown(std::optional<Record>& record)
{
    if (record)
        record->unknownMemberCount = 0;
}

BundleManifest withoutUnknownCounts(BundleManifest manifest)
{
    manifest.unknownMemberCount = 0;
    manifest.itemsKeyPresent = false; // an "items" of the wrong kind is not printed
    forgetUnknown(manifest.createdBy);
    forgetUnknown(manifest.counts);
    forgetUnknown(manifest.derivatives);
    forgetUnknown(manifest.playback);
    forgetUnknown(manifest.display);
    forgetUnknown(manifest.branding);
    if (manifest.branding)
        forgetUnknown(manifest.branding->overlay);
    if (manifest.items)
        for (auto& item : *manifest.items)
            item.unknownMemberCount = 0;
    return manifest;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::Logger::setSink([](platform::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = BundleManifestParser::parse(text);
    auto* manifest = std::get_if<BundleManifest>(&parsed);
    if (!manifest)
        return 0;

    const auto tree = nlohmann::json::parse(text, nullptr, false);
    check(!tree.is_discarded() && tree.is_object(), "the tree parser accepts what the streaming parser accepts");
    check(BundleManifest::fromJSON(tree) == *manifest, "the streaming parse equals the tree decoder");

    auto reparsed = BundleManifestParser::parse(manifest->jsonData());
    auto* again = std::get_if<BundleManifest>(&reparsed);
    check(again != nullptr, "a printed manifest parses");
    check(withoutUnknownCounts(*again) == withoutUnknownCounts(*manifest), "a printed manifest parses unchanged");

    std::vector<BundleReport> reports;
    BundleManifestMapper::playback(manifest->playback, reports);
    BundleManifestMapper::display(manifest->display, reports);
    BundleManifestMapper::branding(manifest->branding, reports);
    return 0;
}
