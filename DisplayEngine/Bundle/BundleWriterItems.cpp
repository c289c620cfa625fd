/*
 * Writes the files that belong to one source into the staging folder and builds the manifest item
 * that describes them. writeItemAssets is the way in: it runs writeAssetsOf, which makes still
 * tiers for a photo or a poster for a video, then adds the animated, video and original copies,
 * and it undoes the item if the source stops reading. Counts and messages gather in the result and
 * report list passed through the calls. The logo copy and the readme text are separate steps, and
 * the readme needs a manifest whose items and players are already filled in.
 */
#include "DisplayEngine/Bundle/BundleWriterItems.h"

#include "DisplayEngine/Bundle/BundleHash.h"
#include "DisplayEngine/Bundle/BundlePosterWriter.h"
#include "Platform/IsoDate.h"
#include "DisplayEngine/Bundle/BundleWriteError.h"
#include "DisplayEngine/Bundle/BundleWriterFiles.h"
#include "DisplayEngine/Core/MediaExtensions.h"
#include "DisplayEngine/Core/WebPAnimationDetector.h"
#include "Platform/AtomicFile.h"
#include "Platform/Imaging/AnimatedImage.h"
#include "Platform/Text.h"

#include <QString>

namespace engine::BundleWriter {
namespace fs = std::filesystem;

namespace {

// The copy's file name: the id, and the source's extension in lower case when it has one.
std::string copyName(const SourceRecord& record)
{
    const std::string extension = lowercasedPathExtension(record.url);
    // The extension comes without its dot, so one is put in here: id "a1" and source "Sea.GIF"
    // give "a1.gif".
    return extension.empty() ? record.id : record.id + "." + extension;
}

std::string lastComponent(const fs::path& file)
{
    return file.filename().string();
}

// Copies the source unchanged to folder/name inside the staging folder; the bytes written,
// which the manifest records and the finished bundle is checked against.
std::int64_t copySource(const fs::path& source, const fs::path& staging, const std::string& folder,
                        const std::string& name, const BytesCopied& copied = {})
{
    return copyFileChecked(source, makeFolderIn(staging, folder) / name, copied);
}

// The path is relative to the bundle and must name the file copySource wrote, so both build it
// from the same folder and copyName.
BundleAsset copiedAsset(const SourceRecord& record, const std::string& folder, std::int64_t bytes, bool emitSha256)
{
    BundleAsset asset;
    asset.path = folder + "/" + copyName(record);
    asset.bytes = bytes;
    if (emitSha256)
        asset.sha256 = record.sha256;  // the copy is the source: its digest is known
    return asset;
}

BundleAsset tierAsset(const std::string& path, const fs::path& file, const BundleDerivativeResult& written,
                      bool emitSha256)
{
    BundleAsset asset;
    asset.path = path;
    asset.width = written.width;
    asset.height = written.height;
    asset.bytes = written.bytes;
    // An encoded tier has new bytes, so the source's digest does not fit it and the written file
    // is read back.
    if (emitSha256)
        asset.sha256 = BundleHash::sha256File(file);
    return asset;
}

// For clearing up after a failure: a file that was never written is no problem, and an error here
// must not hide the first one.
void removeQuietly(const fs::path& file)
{
    std::error_code error;
    fs::remove(file, error);
}

void report(std::vector<BundleWriteReport>& reports, BundleWriteReportCode code, std::string message,
            const SourceRecord& record)
{
    reports.emplace_back(code, std::move(message), record.url.string());
}

std::optional<std::string> timestamp(const std::optional<platform::TimePoint>& date)
{
    if (!date)
        return std::nullopt;
    return platform::IsoDate::format(*date);
}

// The photo's tiers; the assets written (none when the photo did not decode).
AssetMap writePhotoTiers(const SourceRecord& record, const BundleWriteRequest& request, const fs::path& staging,
                         BundleDerivativeEncoding& encoder)
{
    std::vector<BundleDerivativeTarget> targets;
    // The targets follow the order of BundleFormat::tiers, and the outputs are matched to them by
    // index below. Each base has no extension, because the encoder's output says which one was
    // used.
    for (const auto& tier : BundleFormat::tiers)
        targets.push_back({staging / tier.directory / record.id, tier.targetLongEdge});
    const auto outputs = encoder.encodeTiers(record.url, targets);

    AssetMap assets;
    for (std::size_t index = 0; index < BundleFormat::tiers.size(); ++index) {
        const auto& tier = BundleFormat::tiers[index];
        // An output list shorter than the tiers counts as failure of the ones at its end. A photo
        // keeps the tiers that did succeed, where a video poster needs them all.
        const auto output = index < outputs.size() ? outputs[index] : std::nullopt;
        if (!output) {
            // A derivative that failed half-way leaves nothing behind.
            for (const char* extension : {".jpg", ".png"})
                removeQuietly(fs::path(targets[index].base.string() + extension));
            continue;
        }
        const std::string path = std::string(tier.directory) + "/" + record.id + output->extension;
        assets[std::string(tier.name)] =
            tierAsset(path, staging / path, output->result, request.emitSha256);
    }
    return assets;
}

// Counts still tiers only as used here: the animated and video copies add themselves to the
// totals, so calling this after they join the map would count them twice. Originals have totals of
// their own and are skipped.
void countAssets(const AssetMap& assets, BundleWriteResult& result)
{
    for (const auto& [key, asset] : assets) {
        if (key == BundleFormat::assetKeyOriginal)
            continue;
        ++result.assetFilesWritten;
        result.assetBytesWritten += asset.bytes.value_or(0);
    }
}

} // namespace

bool isAnimatedSource(const fs::path& source)
{
    const std::string extension = lowercasedPathExtension(source);
    if (extension == "webp")
        return WebPAnimationDetector::isAnimatedWebP(source);
    if (extension == "gif") {
        // A GIF with a single frame, or one that cannot be read as an animation, is treated as a
        // still.
        const auto animation = platform::readAnimation(source, 2);
        return animation && animation->frameCount > 1;
    }
    return false;
}

// Adds the unchanged source as an animated asset beside the still tiers and answers whether it
// did. False covers both a still source and one over the size cap; only the second is counted and
// reported. The copy sends nothing to the progress callback, which agrees with copiedBytesOf.
bool writeAnimatedAsset(const SourceRecord& record, const fs::path& staging, AssetMap& assets,
                        const BundleWriteRequest& request, BundleWriteResult& result,
                        std::vector<BundleWriteReport>& reports)
{
    if (!isAnimatedSource(record.url))
        return false;
    // A source exactly at the cap is still copied. The message divides with whole numbers, so
    // 31,000,000 bytes reads as 29 MB, and its cap figure is plain text that does not follow
    // animatedByteCap.
    if (record.bytes > BundleFormat::animatedByteCap) {
        ++result.animatedDowngradedCount;
        report(reports, BundleWriteReportCode::animatedAssetOmitted,
               lastComponent(record.url) + " is " + std::to_string(record.bytes / 1'048'576) +
                   " MB, over the 25 MB animation cap; exported as a still.",
               record);
        return false;
    }
    const std::string folder(BundleFormat::animatedDirectory);
    const std::int64_t bytes = copySource(record.url, staging, folder, copyName(record));
    assets[std::string(BundleFormat::assetKeyAnimated)] = copiedAsset(record, folder, bytes, request.emitSha256);
    ++result.assetFilesWritten;
    result.assetBytesWritten += bytes;
    return true;
}

// Writes the poster in each tier, all or nothing: assets and result change only when every tier
// succeeded, so a false answer leaves both as they were.
bool writeImageDerivatives(const QImage& poster, const SourceRecord& record, const fs::path& staging,
                           AssetMap& assets, const BundleWriteRequest& request, BundleWriteResult& result)
{
    AssetMap written;
    std::vector<fs::path> files;
    for (const auto& tier : BundleFormat::tiers) {
        const fs::path base = staging / tier.directory / record.id;
        const auto tierResult = BundlePosterWriter::write(poster, base, tier.targetLongEdge);
        // The extension is appended to the string rather than replaced, so an id with a dot in it
        // stays whole: "a.b" becomes "a.b.jpg".
        const fs::path file(base.string() + ".jpg");
        if (!tierResult) {
            removeQuietly(file);
            continue;
        }
        files.push_back(file);
        const std::string path = std::string(tier.directory) + "/" + record.id + ".jpg";
        written[std::string(tier.name)] = tierAsset(path, file, *tierResult, request.emitSha256);
    }
    if (written.size() != BundleFormat::tiers.size()) {
        // The item is left out, so the one tier written must not stay behind or be counted.
        for (const auto& file : files)
            removeQuietly(file);
        return false;
    }
    countAssets(written, result);
    assets.merge(written);
    return true;
}

namespace {

// Returns no item when the source gives no usable still, having counted and reported why. A read
// failure during a copy is thrown instead, with files and counts half done, so call this through
// writeItemAssets.
std::optional<BundleItem> writeAssetsOf(const SourceRecord& record, const BundleWriteRequest& request,
                                        const fs::path& staging, BundleDerivativeEncoding& encoder,
                                        BundleVideoSourcing& videoSource, std::vector<BundleWriteReport>& reports,
                                        BundleWriteResult& result, bool includeOriginals, const BytesCopied& copied)
{
    const std::string name = lastComponent(record.url);
    BundleItem item;
    item.id = record.id;
    // The extension alone decides between video and photo. copiedBytesOf uses the same test, and
    // the two must agree or the expected progress will not match the copying.
    const bool isVideo = VideoExtensions::tier(lowercasedPathExtension(record.url)).has_value();
    item.mediaType = isVideo ? "video" : "image";
    if (request.includeSourceNames)
        item.sourceName = clampFileName(name);
    item.sourceBytes = record.bytes;
    item.sourceCreatedUtc = timestamp(record.createdUtc);
    item.sourceModifiedUtc = timestamp(record.modifiedUtc);
    AssetMap assets;

    if (!isVideo) {
        assets = writePhotoTiers(record, request, staging, encoder);
        // With no tier at all the item ends here, before any animated or original copy is made, so
        // no copy is left without a still.
        if (assets.empty()) {
            ++result.undecodableSourceCount;
            report(reports, BundleWriteReportCode::sourceUndecodable, name + " could not be decoded and was left out.",
                   record);
            return std::nullopt;
        }
        countAssets(assets, result);
        // Runs after countAssets because it adds its own file and bytes to the totals.
        if (writeAnimatedAsset(record, staging, assets, request, result, reports))
            item.animated = true;
    } else {
        const BundleVideoInspection inspection = videoSource.inspect(record.url);
        // Checked before anything is written for the video, so leaving it out here needs no
        // clearing up.
        if (inspection.outcome == BundlePosterOutcome::unavailable || !inspection.poster) {
            ++result.videoPosterUnavailableCount;
            report(reports, BundleWriteReportCode::videoPosterUnavailable,
                   name + " could not produce a poster frame and was left out.", record);
            return std::nullopt;
        }
        if (inspection.outcome == BundlePosterOutcome::fallbackTimestamp) {
            // This count and report stay even if the poster then cannot be written, so one video
            // can show up under both codes.
            ++result.videoPosterFallbackCount;
            report(reports, BundleWriteReportCode::videoPosterFallbackUsed,
                   name + ": poster came from the fallback timestamp.", record);
        }
        if (!writeImageDerivatives(*inspection.poster, record, staging, assets, request, result)) {
            ++result.videoPosterUnavailableCount;
            report(reports, BundleWriteReportCode::videoPosterUnavailable,
                   name + ": poster frame could not be written; item left out.", record);
            return std::nullopt;
        }
        const std::string folder(BundleFormat::videoDirectory);
        BundleAsset video = copiedAsset(
            record, folder, copySource(record.url, staging, folder, copyName(record), copied), request.emitSha256);
        video.width = inspection.width;
        video.height = inspection.height;
        video.durationSeconds = inspection.durationSeconds;
        video.container = BundleContainers::container(record.url);
        video.videoCodec = inspection.videoCodec.value_or("unknown");
        // "none" means there is no audio track; "unknown" means there is one whose codec was not
        // named.
        video.audioCodec = inspection.hasAudio ? inspection.audioCodec.value_or("unknown") : "none";
        video.hasAudio = inspection.hasAudio;
        ++result.assetFilesWritten;
        result.assetBytesWritten += video.bytes.value_or(0);
        assets[std::string(BundleFormat::assetKeyVideo)] = std::move(video);
    }

    // An original is a further full copy in its own folder, even for a video that was just copied,
    // and goes into the separate originals totals.
    if (includeOriginals) {
        const std::string folder(BundleFormat::originalsDirectory);
        const std::int64_t bytes = copySource(record.url, staging, folder, copyName(record), copied);
        assets[std::string(BundleFormat::assetKeyOriginal)] = copiedAsset(record, folder, bytes, request.emitSha256);
        ++result.originalsWritten;
        result.originalBytesWritten += bytes;
    }
    item.assets = std::move(assets);
    return item;
}

} // namespace

// Makes an item all or nothing with regard to its source: a SourceReadError undoes the files,
// counts and reports, then records one undecodable source. Other exceptions pass to the caller
// without this undoing. Bytes already announced through copied are not taken back.
std::optional<BundleItem> writeItemAssets(const SourceRecord& record, const BundleWriteRequest& request,
                                          const fs::path& staging, BundleDerivativeEncoding& encoder,
                                          BundleVideoSourcing& videoSource, std::vector<BundleWriteReport>& reports,
                                          BundleWriteResult& result, bool includeOriginals, const BytesCopied& copied)
{
    // The whole result is put back from this copy on failure, so nothing else may change result or
    // reports during the call, or its changes would be lost.
    const BundleWriteResult before = result;
    const std::size_t reportsBefore = reports.size();
    try {
        return writeAssetsOf(record, request, staging, encoder, videoSource, reports, result, includeOriginals, copied);
    } catch (const SourceReadError& error) {
        // The source failed to read while it was copied: it is left out like any unreadable
        // source, with nothing of it left in the bundle or counted.
        std::vector<std::string_view> folders{BundleFormat::animatedDirectory, BundleFormat::videoDirectory,
                                              BundleFormat::originalsDirectory};
        for (const auto& tier : BundleFormat::tiers)
            folders.push_back(tier.directory);
        // Tries each name the item may have in each folder without tracking what was written: id
        // "a1" from "Sea.GIF" tries a1.jpg, a1.png and a1.gif. Names that do not exist are passed
        // over.
        for (const auto folder : folders)
            for (const std::string& file : {record.id + ".jpg", record.id + ".png", copyName(record)})
                removeQuietly(staging / folder / file);
        result = before;
        reports.erase(reports.begin() + std::ptrdiff_t(reportsBefore), reports.end());
        // Counted after the restore above, which would otherwise wipe it out.
        ++result.undecodableSourceCount;
        report(reports, BundleWriteReportCode::sourceUndecodable,
               lastComponent(record.url) + " could not be read: " + error.what(), record);
        return std::nullopt;
    }
}

// The bytes writeItemAssets is expected to announce through copied, for sizing progress
// beforehand. For a 10,000,000-byte source, a video with originals gives 20,000,000, a photo with
// originals 10,000,000, and a photo without them 0, as encoding announces nothing.
std::int64_t copiedBytesOf(const SourceRecord& record, bool includeOriginals)
{
    const bool isVideo = VideoExtensions::tier(lowercasedPathExtension(record.url)).has_value();
    return record.bytes * ((isVideo ? 1 : 0) + (includeOriginals ? 1 : 0));
}

// Answers the logo's path inside the bundle, or nothing when none is set or the file is not there.
// A logo that exists but fails to copy throws, and no one catches it here.
std::optional<std::string> copyLogo(const BundleBrandingWriteInput& branding, const fs::path& staging)
{
    const auto& logo = branding.logoSourceURL();
    std::error_code error;
    if (!logo || !fs::exists(*logo, error))
        return std::nullopt;
    copySource(*logo, staging, std::string(BundleFormat::brandingDirectory), std::string(BundleFormat::logoFileName));
    // logoPath has to name the same place as brandingDirectory and logoFileName together, since
    // the copy is made from those two.
    return std::string(BundleFormat::logoPath);
}

std::string readmeText(const BundleManifest& manifest, bool withPlayer)
{
    const std::string title = manifest.title.value_or("");
    // A manifest without an item list reads as 0 photos and videos; a missing title or date leaves
    // its place blank.
    const std::size_t itemCount = manifest.items ? manifest.items->size() : 0;
    // One "=" per character as a reader sees it (a grapheme), not per byte.
    const std::size_t characters = platform::Text::graphemeCount(QString::fromStdString(title));

    // "Café" gets four signs, though it takes five bytes in UTF-8 with a composed é.
    std::string text = title + "\n" + std::string(characters, '=') + "\n\n";
    text += "This folder is an Orvella slideshow bundle.\n\n";
    text += "Photos and videos: " + std::to_string(itemCount) + "\n";
    text += "Created: " + manifest.createdUtc.value_or("") + "\n\n";
    if (withPlayer) {
        text += "To play it: open \"bundle.json\"'s folder with the player in this folder.\n";
        text += "Nothing is installed, and nothing is changed on your computer.\n\n";
        // A FAT stick drops every execute bit, and some file managers never run a program: sh
        // starts the player on every stick, so that comes first.
        if (manifest.players && !manifest.players->empty() && manifest.players->front().entry) {
            const std::string& entry = *manifest.players->front().entry;
            // The entry names both the folder and the program in it, so an entry "Show" gives "sh
            // Show/Show". Without a player entry these lines are left out, but the key list below
            // stays.
            text += "To start the player, open a terminal in this folder and type: sh " + entry + "/" + entry + "\n";
            text += "Where the file manager runs programs, a double-click on \"" + entry + "\" in the\n";
            text += "\"" + entry + "\" folder starts it too. Where it opens that file as text instead\n";
            text += "(a FAT32 stick keeps no execute bits), use the terminal.\n\n";
        }
        text += "While it plays:\n";
        text += "  Space                 pause and play on\n";
        text += "  Right arrow           next photo\n";
        text += "  Left arrow            previous photo\n";
        text += "  1, 2, 3               Photo Wall, Memory Table, Classic\n";
        text += "  Escape or Ctrl+Q      leave the player\n\n";
    } else {
        text += "To play it: open this folder in Mistle or Orvella.\n\n";
    }
    text += "You can copy this whole folder anywhere \u2014 a USB stick, another computer,\n";
    text += "or a cloud drive. Keep the folder together; the files inside refer to each other.\n";
    return text;
}

void writeReadme(const BundleManifest& manifest, const fs::path& file, bool withPlayer)
{
    // A missing folder is an error rather than something to create, so the staging folder must
    // still be there when the readme is written.
    throwIfFailed(platform::writeFileAtomically(file, readmeText(manifest, withPlayer), platform::MissingFolder::fail),
                  file);
}

} // namespace engine::BundleWriter
