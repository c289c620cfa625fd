/*
 * Fixes how a bundle folder is named, laid out and limited, and defines the two flavours with
 * their text form. The ladders, the key order and the tiers are built from the same asset key
 * constants, so each key is spelt once. A change here reaches every user of the constant at the
 * next build, but bundles already written keep the old value.
 */
#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// Every fixed name, size and version of the bundle folder, shared by the reader and the writer.
namespace BundleFormat {

inline constexpr std::string_view formatIdentifier = "orvella.bundle";
inline constexpr int formatVersion = 2;
// Counted apart from the format: formatVersion is 2 while both reader numbers are 1, so they
// cannot stand in for one another.
inline constexpr int minReaderVersion = 1;
inline constexpr int readerVersion = 1;
// What the writer records of itself in "created_by".
inline constexpr int writerVersion = 2;
inline constexpr std::string_view writerPlatform = "linux";
inline constexpr std::string_view manifestFileName = "bundle.json";
inline constexpr std::string_view readmeFileName = "README.txt";
inline constexpr std::string_view mediaDirectory = "media";
inline constexpr std::string_view originalsDirectory = "originals";
inline constexpr std::string_view playerDirectory = "player";
inline constexpr std::string_view animatedDirectory = "media/animated";
inline constexpr std::string_view videoDirectory = "media/video";
inline constexpr std::string_view brandingDirectory = "assets/branding";
inline constexpr std::string_view logoFileName = "logo.png";
// Repeats brandingDirectory and logoFileName as one literal, so a change to either must be made
// here too.
inline constexpr std::string_view logoPath = "assets/branding/logo.png";
inline constexpr std::string_view stagingSuffix = ".partial";
inline constexpr std::string_view stagingMarkerFileName = ".bundle-staging";
inline constexpr std::string_view assetKeyTile = "tile";
inline constexpr std::string_view assetKeyFull = "full";
inline constexpr std::string_view assetKeyAnimated = "animated";
inline constexpr std::string_view assetKeyVideo = "video";
inline constexpr std::string_view assetKeyOriginal = "original";
inline constexpr int tileLongEdge = 1200;
inline constexpr int fullLongEdge = 2160;
// The two ladders differ only in whether tile or full comes first; video is in neither.
inline constexpr std::array<std::string_view, 4> tileLadder{assetKeyTile, assetKeyFull, assetKeyAnimated,
                                                            assetKeyOriginal};
inline constexpr std::array<std::string_view, 4> fullLadder{assetKeyFull, assetKeyTile, assetKeyAnimated,
                                                            assetKeyOriginal};
// 25 times 1024 times 1024 bytes.
inline constexpr std::int64_t animatedByteCap = 26'214'400;
inline constexpr int jpegQualityPercent = 85;
inline constexpr int maxSourceNameLength = 255;
// 2 to the power of 32, one more than the largest size a 32-bit field can state.
inline constexpr std::int64_t fatFileSizeLimit = 4'294'967'296;
inline constexpr int testedItemCount = 20000;
// Every reader refuses a "bundle.json" larger than this, so the writer never makes one.
inline constexpr std::size_t maxManifestBytes = 64u << 20;
// 2 to the power of 53, minus 1: up to here a double holds every integer exactly, so a seed
// survives JSON parsers that read numbers as doubles.
inline constexpr std::int64_t maxShuffleSeed = 9'007'199'254'740'991;

// The order in which the manifest writer lists an item's known asset keys.
inline constexpr std::array<std::string_view, 5> assetKeyOrder{assetKeyTile, assetKeyFull, assetKeyAnimated,
                                                               assetKeyVideo, assetKeyOriginal};

// The name is also the tier's asset key, and the directory is relative to the bundle's root.
struct Tier {
    std::string_view name;
    int targetLongEdge;
    std::string_view directory;
};
// The smaller tier comes first, 1200 before 2160, so index 0 is the tile.
inline constexpr std::array<Tier, 2> tiers{Tier{assetKeyTile, tileLongEdge, "media/tile"},
                                           Tier{assetKeyFull, fullLongEdge, "media/full"}};

} // namespace BundleFormat

enum class BundleFlavor { mediaOnly, withPlayer };

// Here the texts differ from the case names, so renaming a case leaves the stored spelling alone.
template <>
struct EnumTexts<BundleFlavor> {
    static constexpr EnumTextTable<BundleFlavor, 2> table{{
        {BundleFlavor::mediaOnly, "media-only"},
        {BundleFlavor::withPlayer, "with-player"},
    }};
};

// Anything but the exact with-player name, none included, is media-only.
constexpr BundleFlavor bundleFlavor(std::optional<std::string_view> rawText)
{
    // Two ways lead to the default: no text at all, and a text without a match in the table, such
    // as "player".
    return rawText ? fromEnumText<BundleFlavor>(*rawText).value_or(BundleFlavor::mediaOnly) : BundleFlavor::mediaOnly;
}

} // namespace engine
