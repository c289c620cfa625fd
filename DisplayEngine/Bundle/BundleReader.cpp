/*
 * Opens a bundle folder: maps and parses the manifest, tests its version fields, checks the asset
 * files on disk, and ends in an opened bundle or a coded error. Control runs from open through
 * readManifest, which fills the item store, to resolveItems, which narrows items to the assets
 * that passed, and finishIntegrity, which turns the tallies into a summary. The later stages share
 * one Resolution for reports and counts, and one file resolver. A damaged asset costs only that
 * asset, while a malformed manifest, a blank id or an escaping path fails the whole open.
 */
#include "DisplayEngine/Bundle/BundleReader.h"

#include "DisplayEngine/Bundle/BundleFileResolver.h"
#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleHash.h"
#include "DisplayEngine/Bundle/BundleItemStore.h"
#include "DisplayEngine/Bundle/BundleManifestMapper.h"
#include "DisplayEngine/Bundle/BundleManifestParser.h"
#include "Platform/Text.h"
#include "DisplayEngine/Bundle/ImageIOAssetProbe.h"
#include "Platform/RegularFile.h"
#include "Platform/Tasks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace engine {

namespace {

// Spelled as UTF-8 bytes, so it does not depend on the source encoding; the space after the last
// byte also ends the hex escape.
constexpr std::string_view emDash = " \xE2\x80\x94 ";

std::string manifestReadDescription(const std::error_code& error)
{
    // ManifestBytes::map gives this code for a file over the cap, so the text can name the limit
    // where the system's message would not.
    if (error == std::errc::file_too_large)
        return "the file is larger than " + std::to_string(BundleReader::maxManifestBytes) + " bytes";
    if (error == std::errc::invalid_argument)
        return "it is not a regular file";
    return error.message();
}

// The manifest's bytes, mapped rather than copied: a large manifest is read once, straight
// from the page cache. Only a regular file of at most the cap is mapped.
class ManifestBytes {
public:
    ManifestBytes() = default;
    // A copy would own the same mapping, and the second destructor would unmap it again.
    ManifestBytes(const ManifestBytes&) = delete;
    ManifestBytes& operator=(const ManifestBytes&) = delete;
    ~ManifestBytes()
    {
        if (m_data)
            ::munmap(m_data, m_size);
    }

    // Call it once per object: a second success would overwrite the pointer and leave the first
    // mapping in place.
    std::error_code map(const std::filesystem::path& file, std::size_t maxBytes)
    {
        std::error_code error;
        const auto opened = platform::RegularFile::open(file, error);
        if (error)
            return error;
        if (opened.size() > maxBytes)
            return std::make_error_code(std::errc::file_too_large);
        // mmap refuses a length of zero, so an empty file succeeds with the members unset; text()
        // is then an empty view and the parser judges it.
        if (opened.size() > 0) {
            const auto size = static_cast<std::size_t>(opened.size());
            // The mapping does not need the descriptor once made, so it outlives `opened`.
            // MAP_POPULATE reads the pages in up front instead of faulting them in during the
            // parse.
            void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, opened.descriptor(), 0);
            if (data == MAP_FAILED)
                return {errno, std::generic_category()};
            m_data = data;
            m_size = size;
        }
        return {};
    }

    std::string_view text() const { return {static_cast<const char*>(m_data), m_size}; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

// Byte sums of a damaged manifest may be absurd; they stop at the largest count.
void addSaturating(std::int64_t& sum, std::int64_t value)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // Tested by subtraction before adding, because a signed overflow in sum + value would be
    // undefined. If the largest count were 100, a sum of 90 and a value of 20 would give 90 > 80,
    // and the sum would stop at 100.
    if (value > 0 && sum > max - value)
        sum = max;
    else if (value < 0 && sum < min - value)
        sum = min;
    else
        sum += value;
}

// What the disk said of one asset file.
struct AssetCheck {
    // Written by the parallel pass and read later by the loop in manifest order. A check that was
    // skipped leaves its flag true, so only a real failure counts against the asset.
    BundleFileResolver::FileSize onDisk;
    bool decodes = true;       // or not asked
    bool digestMatches = true; // or not asked
};

// Workers besides the caller's thread for a long list of checks, and the checks that make one worth it.
constexpr std::size_t maxHelperThreads = 3;
constexpr std::size_t helperMinimumChecks = 1024;

// Gives, for example, "Item 7: a.jpg — original is absent."
std::string assetMessage(const std::string& id, std::string_view path, std::string_view detail)
{
    std::string message = "Item " + id + ": ";
    message += path;
    message += emDash;
    message += detail;
    return message;
}

// The error's path is the bundle folder here; the read and parse errors in readManifest are built
// separately because they name the manifest file.
BundleOpenResult openFailure(const std::filesystem::path& root, BundleErrorCode code, std::string message,
                             std::optional<std::string> jsonPath, std::vector<BundleReport> reports)
{
    return BundleOpenResult::failure(
        BundleError{.code = code, .message = std::move(message), .path = root.string(), .jsonPath = std::move(jsonPath)},
        std::move(reports));
}

} // namespace

BundleOpenResult BundleOpenResult::failure(BundleError error, std::vector<BundleReport> reports,
                                           std::shared_ptr<BundleIntegrity> integrity)
{
    BundleOpenResult result;
    result.error = std::move(error);
    // A caller with no summary, such as openFailure, gets one for zero items, so a failure's
    // integrity is not null.
    result.integrity = integrity ? std::move(integrity) : std::make_shared<BundleIntegrity>(0);
    // On success the reports sit in the bundle; a failure has no bundle, so the result carries
    // them itself.
    result.standaloneReports = std::move(reports);
    return result;
}

// Judges the text alone, without asking the disk. Both slashes separate pieces, so "a\..\b" is
// refused just as "a/../b" is, while "a..b" passes because only a whole piece equal to ".."
// counts.
bool BundleReader::isSafeRelativePath(std::string_view path)
{
    if (platform::Text::trimWhitespace(path).empty())
        return false;
    // front() needs a non-empty path, which the blank test above has ensured.
    if (path.front() == '/' || path.front() == '\\')
        return false;
    // Refused at any position, which covers drive prefixes such as "C:" but also a plain name such
    // as "12:30.jpg".
    if (path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // `start` may equal the size after a trailing separator: "a/" gives "a", then an empty piece
    // at 2, where no further separator is found and the loop ends.
    while (start <= path.size()) {
        const std::size_t end = path.find_first_of("/\\", start);
        const std::string_view piece = path.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                                          : end - start);
        if (piece == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

BundleReader::FileSize BundleReader::fileSize(const std::filesystem::path& file)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts with its target's size. A
    // folder, a device or a failed stat gives the default FileSize.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {static_cast<std::int64_t>(info.st_size), false};
}

std::optional<OpenedBundleBranding> BundleReader::readBranding(const std::optional<BundleBrandingJson>& branding,
                                                               const std::filesystem::path& rootURL,
                                                               std::vector<BundleReport>& reports)
{
    // Makes a resolver for this one call; open passes in the one it also uses for the items.
    BundleFileResolver files(rootURL);
    return readBranding(branding, rootURL, files, reports);
}

std::optional<OpenedBundleBranding> BundleReader::readBranding(const std::optional<BundleBrandingJson>& branding,
                                                               const std::filesystem::path& rootURL,
                                                               BundleFileResolver& files,
                                                               std::vector<BundleReport>& reports)
{
    const auto raw = BundleManifestMapper::branding(branding, reports);
    if (!raw)
        return std::nullopt;
    std::optional<std::filesystem::path> logoURL;
    // A bad logo costs only the logo: both failing cases add a report and leave logoURL empty, and
    // the rest of the branding is still returned.
    if (const auto& path = raw->logoAsset) {
        // The text is tested first, so a refused path is not looked up on the disk.
        if (!isSafeRelativePath(*path)) {
            reports.push_back(BundleReport{
                .code = BundleReportCode::brandingLogoAssetMissing,
                .message = "branding.logo_asset '" + *path + "' is not a safe bundle-relative path; ignored.",
                .assetPath = *path,
            });
        } else if (files.fileSize(*path).isMissing) {
            reports.push_back(BundleReport{
                .code = BundleReportCode::brandingLogoAssetMissing,
                .message = "branding.logo_asset '" + *path + "' is absent; branding shows without a logo.",
                .assetPath = *path,
            });
        } else {
            // An absolute right-hand side would replace rootURL altogether; the path test has
            // already ruled out a leading slash.
            logoURL = rootURL / *path;
        }
    }
    return OpenedBundleBranding(raw->displayName, std::move(logoURL), raw->holding, raw->overlay);
}

// What resolving the items gathers for the opened bundle and its integrity summary.
struct BundleReader::Resolution {
    std::vector<BundleReport> reports;
    // Set by resolveItems and dereferenced by finishIntegrity, which therefore has to run after
    // it.
    std::shared_ptr<BundleIntegrity> integrity;
    std::vector<std::shared_ptr<BundleMediaItem>> opened;
    // Byte sums leave the originals out; those are tallied as files in the two counts below.
    std::int64_t expectedBytes = 0;
    std::int64_t resolvedBytes = 0;
    std::int64_t expectedOriginals = 0;
    std::int64_t resolvedOriginals = 0;
    std::int64_t unsupported = 0;
    std::int64_t playable = 0;
};

BundleOpenResult BundleReader::open(const std::filesystem::path& rootURL, const BundleOpenOptions& options)
{
    std::error_code ec;
    std::filesystem::path root = rootURL;
    // The caller may pass the manifest file itself, and its folder is then the root. A folder that
    // happens to bear the manifest's name stays the root.
    if (rootURL.filename() == BundleFormat::manifestFileName && std::filesystem::exists(rootURL, ec) &&
        !std::filesystem::is_directory(rootURL, ec))
        root = rootURL.parent_path();

    const auto items = std::make_shared<BundleItemStore>(root, options.verification == BundleVerification::full);
    auto read = readManifest(root, *items);
    if (auto* failed = std::get_if<BundleOpenResult>(&read))
        return std::move(*failed);
    auto manifest = std::move(std::get<std::shared_ptr<BundleManifest>>(read));

    Resolution resolution;
    // The items were parsed into the store rather than the manifest's own list, so their unknown
    // members are counted there and have to be added.
    if (const auto unknown = manifest->totalUnknownMemberCount() + items->unknownMemberCount(); unknown >= 1)
        resolution.reports.push_back(BundleReport{
            .code = BundleReportCode::unknownFieldsIgnored,
            .message = std::to_string(unknown) + " unrecognized manifest member(s) were ignored (forward compatibility).",
        });

    BundleFileResolver files(root);
    // These three append to the same report list before the items do, which fixes the order in
    // which reports appear.
    auto playback = BundleManifestMapper::playback(manifest->playback, resolution.reports);
    auto display = BundleManifestMapper::display(manifest->display, resolution.reports);
    auto branding = readBranding(manifest->branding, root, files, resolution.reports);

    if (auto failed = resolveItems(items, root, options, files, resolution))
        return std::move(*failed);
    // Runs before the test for an empty result, so a bundle with nothing playable still fails with
    // its counts filled in.
    finishIntegrity(*manifest, resolution);

    if (resolution.opened.empty())
        return BundleOpenResult::failure(
            BundleError{.code = BundleErrorCode::noPlayableMedia,
                        .message = "Manifest declared " + std::to_string(items->items().size()) +
                            " items; none of them resolved to a usable asset.",
                        .path = root.string()},
            std::move(resolution.reports), resolution.integrity);

    std::shared_ptr<OpenedBundle> bundle(new OpenedBundle());
    bundle->m_options = options;
    // The list is complete only now, since finishIntegrity may add the last report.
    bundle->m_reports = std::move(resolution.reports);
    bundle->m_rootURL = root;
    bundle->m_manifest = std::move(manifest);
    bundle->m_store = items;
    bundle->m_playback = std::move(playback);
    bundle->m_display = std::move(display);
    bundle->m_branding = std::move(branding);
    bundle->m_items = std::move(resolution.opened);
    // Copied, not moved: the result takes the same summary below, so bundle and result share one
    // object.
    bundle->m_integrity = resolution.integrity;

    BundleOpenResult result;
    result.bundle = std::move(bundle);
    result.integrity = std::move(resolution.integrity);
    return result;
}

// Returns the manifest without its items, which go into `items`, or the finished failure as the
// other alternative.
std::variant<std::shared_ptr<BundleManifest>, BundleOpenResult>
BundleReader::readManifest(const std::filesystem::path& root, BundleItemStore& items)
{
    const auto fail = [&](BundleErrorCode code, std::string message, std::optional<std::string> jsonPath = {}) {
        return openFailure(root, code, std::move(message), std::move(jsonPath), {});
    };
    const auto manifestURL = root / BundleFormat::manifestFileName;
    std::error_code ec;
    // With an error code, exists answers false on an error too, so a folder that cannot be
    // searched is reported as not a bundle and nothing is thrown.
    if (!std::filesystem::exists(manifestURL, ec))
        return fail(BundleErrorCode::notABundle, "No bundle.json at this path.");

    auto bytes = std::make_unique<ManifestBytes>();
    if (const auto readError = bytes->map(manifestURL, maxManifestBytes)) {
        const auto description = manifestReadDescription(readError);
        return BundleOpenResult::failure(BundleError{.code = BundleErrorCode::manifestUnreadable,
                                                     .message = "Could not read the manifest: " + description,
                                                     .path = manifestURL.string(),
                                                     .cause = description},
                                         {});
    }

    items.expectTextBytes(bytes->text().size());
    // The mapping is released straight after this call, so neither the store nor the parsed
    // manifest may keep views into the text.
    auto parsed = BundleManifestParser::parse(bytes->text(), items);
    bytes.reset(); // the text is not needed past the parse
    if (const auto* invalid = std::get_if<BundleManifestParser::InvalidJSON>(&parsed))
        return BundleOpenResult::failure(BundleError{.code = BundleErrorCode::manifestMalformed,
                                                     .message = "Manifest is not valid JSON: " + invalid->description,
                                                     .path = manifestURL.string(),
                                                     .jsonPath = "$",
                                                     .cause = invalid->description},
                                         {});
    if (std::holds_alternative<BundleManifestParser::NotAnObject>(parsed))
        return BundleOpenResult::failure(BundleError{.code = BundleErrorCode::manifestMalformed,
                                                     .message = "Manifest is not a JSON object.",
                                                     .path = manifestURL.string(),
                                                     .jsonPath = "$"},
                                         {});
    auto manifest = std::make_shared<BundleManifest>(std::move(std::get<BundleManifest>(parsed)));

    // Tested before the version fields, so that some other program's JSON is reported as not a
    // bundle rather than as a malformed one. An absent format compares unequal as well.
    if (manifest->format != BundleFormat::formatIdentifier)
        return fail(BundleErrorCode::notABundle,
                    "format is '" + manifest->format.value_or("<absent>") + "', expected '" +
                        std::string(BundleFormat::formatIdentifier) + "'.",
                    "$.format");
    if (!manifest->formatVersion)
        return fail(BundleErrorCode::manifestMalformed, "format_version is required.", "$.format_version");
    if (!manifest->minReaderVersion)
        return fail(BundleErrorCode::manifestMalformed, "min_reader_version is required.", "$.min_reader_version");
    // Equal versions pass: a bundle asking for 5 opens in reader 5 but not in reader 4. The test
    // precedes the one for items, so a newer manifest laid out differently gets the version error.
    if (*manifest->minReaderVersion > BundleFormat::readerVersion) {
        auto result = fail(BundleErrorCode::unsupportedFutureVersion,
                           "Bundle requires reader version " + std::to_string(*manifest->minReaderVersion) +
                               "; this reader is version " + std::to_string(BundleFormat::readerVersion) + ".");
        result.error->requiredReaderVersion = *manifest->minReaderVersion;
        result.error->supportedReaderVersion = BundleFormat::readerVersion;
        return result;
    }
    // Only the list's presence is tested, as the items themselves are in the store. An empty list
    // gets past here and ends in open as noPlayableMedia.
    if (!manifest->items)
        return fail(BundleErrorCode::manifestMalformed, "items is required.", "$.items");
    return manifest;
}

// A returned result is a failure that ends the open, caused by a blank id or a refused path.
// Nothing means the walk finished, even if no item proved playable.
std::optional<BundleOpenResult> BundleReader::resolveItems(const std::shared_ptr<BundleItemStore>& items,
                                                           const std::filesystem::path& root,
                                                           const BundleOpenOptions& options, BundleFileResolver& files,
                                                           Resolution& resolution)
{
    auto& reports = resolution.reports;
    // Moves the reports out of `resolution`, so its result must be returned at once and no report
    // added afterwards.
    const auto fail = [&](std::string message, std::string jsonPath) {
        return openFailure(root, BundleErrorCode::manifestMalformed, std::move(message), std::move(jsonPath),
                           std::move(reports));
    };
    auto& manifestItems = items->items();
    auto& assets = items->assets();
    const std::string& rootPrefix = items->rootPrefix();
    resolution.integrity = std::make_shared<BundleIntegrity>(static_cast<std::int64_t>(manifestItems.size()));
    resolution.opened.reserve(manifestItems.size());
    auto& integrity = *resolution.integrity;
    const std::shared_ptr<BundleAssetProbing> probe =
        options.assetProbe ? options.assetProbe : std::make_shared<ImageIOAssetProbe>();
    const bool probing = options.verification != BundleVerification::sizeAndCount;
    const bool hashing = options.verification == BundleVerification::full;

    // The disk is asked first about every asset the loop below reaches (it stops at the first
    // broken item): each answer is a system call, a decode or a digest that waits on the stick,
    // so a large bundle's are found on a few threads. The loop then reads them in manifest order.
    std::vector<std::uint32_t> reached;
    // Keeps the same stops and skips as the loop further down. An asset missed here would be
    // judged there by an untouched AssetCheck, so a change to either walk must be made in both.
    for (const auto& item : manifestItems) {
        if (platform::Text::trimWhitespace(item.m_id).empty())
            break;
        if (!item.m_supported)
            continue;
        const auto end = item.m_firstAsset + item.m_assetCount;
        auto entry = item.m_firstAsset;
        // Stops at an item's first refused path but keeps the ones before it: if the second of
        // three is refused, the first is still checked, because the later loop reads it before
        // failing.
        for (; entry < end && isSafeRelativePath(assets[entry].second.asset().path); ++entry) {
            // The resolver learns the path here, on the caller's thread, before the workers ask
            // for its size.
            files.prepare(assets[entry].second.asset().path);
            reached.push_back(entry);
        }
        if (entry < end)
            break;
    }
    // Sized before the workers start, so the vector does not move and each call can write its own
    // entry's slot without a lock.
    std::vector<AssetCheck> checks(assets.size());
    platform::parallelFor(reached.size(), maxHelperThreads, helperMinimumChecks, [&](std::size_t at) {
        const auto entry = reached[at];
        const auto& [key, resolved] = assets[entry];
        const auto& asset = resolved.asset();
        auto& check = checks[entry];
        check.onDisk = files.preparedFileSize(asset.path);
        // A video is left out of the decode probe at every level, but full verification still
        // hashes it when the manifest gives a digest.
        const bool probes = probing && probe && key != BundleFormat::assetKeyVideo;
        const std::string_view digest = items->digest(entry);
        const bool hashes = hashing && !digest.empty();
        // A missing file or one of the wrong size is not opened at all, since the loop below
        // rejects it on those grounds whatever its content.
        if ((!probes && !hashes) || check.onDisk.isMissing || (asset.bytes && *asset.bytes != check.onDisk.size))
            return;
        const std::filesystem::path file = std::string(rootPrefix).append(asset.path);
        if (probes)
            check.decodes = probe->probe(file);
        // A file that failed to decode is not read again for its digest. Letter case in the
        // manifest's digest does not matter.
        if (check.decodes && hashes)
            check.digestMatches =
                platform::Text::equalsIgnoringASCIICase(BundleHash::sha256File(file).value_or(""), digest);
    });
    reached = {};

    for (std::size_t i = 0; i < manifestItems.size(); ++i) {
        BundleMediaItem& item = manifestItems[i];
        // An id of blanks alone counts as missing. Positions start at 0, so the third item is
        // reported as "$.items[2].id".
        if (platform::Text::trimWhitespace(item.m_id).empty())
            return fail("an item is missing its id.", "$.items[" + std::to_string(i) + "].id");
        const std::string& id = item.m_id;

        // Left out before its assets are looked at, so its paths cannot fail the open and its
        // files are not counted as expected.
        if (!item.m_supported) {
            const std::string spelling(items->unsupportedMediaType(i));
            ++resolution.unsupported;
            integrity.appendMissingItem(BundleMissingItem{
                id, BundleReportCode::unsupportedMediaSkipped,
                "media_type '" + spelling + "' is not supported by this reader."});
            reports.push_back(BundleReport{
                .code = BundleReportCode::unsupportedMediaSkipped,
                .message = "Item " + id + ": media_type '" + spelling + "' is unknown to this reader; skipped.",
                .itemId = id,
            });
            continue;
        }

        // The assets that resolve move to the front of the item's entries, in key order.
        bool anyAssetFailedDecode = false;
        // Next free slot at the front of the item's entries. It cannot pass `a`, so no entry is
        // overwritten before it has been read.
        std::uint32_t resolvedCount = 0;
        for (std::uint32_t a = 0; a < item.m_assetCount; ++a) {
            auto& entry = assets[item.m_firstAsset + a];
            const std::string_view key = entry.first;
            const BundleAssetRecord& asset = entry.second.asset();
            const std::string_view path = asset.path;
            // Ends the whole open, dropping items already resolved, where the checks further down
            // only drop the asset.
            if (!isSafeRelativePath(path))
                return fail("asset path '" + std::string(path) + "' escapes the bundle root.",
                            "$.items[" + std::to_string(i) + "].assets." + std::string(key) + ".path");
            const bool isOriginal = key == BundleFormat::assetKeyOriginal;
            // Counted before the disk's answer is read, so a file that turns out missing is still
            // expected and shows up as a gap against the resolved tallies.
            if (isOriginal)
                ++resolution.expectedOriginals;
            else if (asset.bytes)
                addSaturating(resolution.expectedBytes, *asset.bytes);

            // Indexed by the entry's original position, which stays right when entries move
            // forward, because `checks` itself is not reordered.
            const auto& check = checks[item.m_firstAsset + a];
            const auto& onDisk = check.onDisk;
            const auto report = [&](BundleReportCode code, std::string_view detail) {
                reports.push_back(BundleReport{.code = code,
                                               .message = assetMessage(id, path, detail),
                                               .itemId = id,
                                               .assetPath = std::string(path)});
            };
            // The first failing test wins, so an asset gets at most one report. This one has to
            // lead, as a missing file has no size to compare.
            if (onDisk.isMissing) {
                report(BundleReportCode::itemAssetMissing, isOriginal ? "original is absent." : "asset file is absent.");
                continue;
            }
            // An asset whose manifest record gives no size skips this test and is accepted at
            // whatever size it has.
            if (asset.bytes && *asset.bytes != onDisk.size) {
                report(BundleReportCode::itemAssetSizeMismatch, "expected " + std::to_string(*asset.bytes) +
                           " bytes, found " + std::to_string(onDisk.size) + ".");
                continue;
            }
            if (!check.decodes) {
                report(BundleReportCode::itemAssetUndecodable,
                       "file is present and exactly the right size but does not decode.");
                anyAssetFailedDecode = true;
                continue;
            }
            // Shares the report code with a failed decode; only the message tells the two apart.
            if (!check.digestMatches) {
                report(BundleReportCode::itemAssetUndecodable, "sha256 does not match the manifest.");
                anyAssetFailedDecode = true;
                continue;
            }
            // With entries a, b, c and b missing, a stays at 0, c is copied to 1 and the count
            // ends at 2.
            if (a != resolvedCount)
                assets[item.m_firstAsset + resolvedCount] = entry;
            ++resolvedCount;
            // Adds the size found on disk, so an asset without a declared size raises the resolved
            // sum but not the expected one.
            if (isOriginal)
                ++resolution.resolvedOriginals;
            else
                addSaturating(resolution.resolvedBytes, onDisk.size);
        }
        // Must be set before isPlayable, which looks only at the first m_assetCount entries. What
        // lies beyond them is left over from the move.
        item.m_assetCount = resolvedCount;

        if (item.isPlayable(options)) {
            // Points at the item but shares ownership of the whole store, so a single opened item
            // keeps the asset list and its paths alive. The store's items must not be moved after
            // this.
            resolution.opened.push_back(std::shared_ptr<BundleMediaItem>(items, &item));
            ++resolution.playable;
        } else {
            // One failed decode or digest decides the reason, even if other assets were absent.
            // Everything else comes out as missing, including a wrong size or an item whose only
            // asset is a video the options do not support.
            integrity.appendMissingItem(BundleMissingItem{
                id, anyAssetFailedDecode ? BundleReportCode::itemAssetUndecodable : BundleReportCode::itemAssetMissing,
                "no usable asset survived the resolution ladder"});
        }
    }
    return std::nullopt;
}

void BundleReader::finishIntegrity(const BundleManifest& manifest, Resolution& resolution)
{
    auto& integrity = *resolution.integrity;
    integrity.setPlayableItemCount(resolution.playable);
    integrity.setUnsupportedMediaCount(resolution.unsupported);
    const auto& counts = manifest.counts;
    // The manifest's declared total wins over the sum of the single assets, which stands in only
    // when no total is given.
    integrity.setExpectedAssetBytes(counts && counts->assetBytes ? *counts->assetBytes : resolution.expectedBytes);
    integrity.setResolvedAssetBytes(resolution.resolvedBytes);
    std::int64_t expectedOriginals = resolution.expectedOriginals;
    // Covers a manifest that claims originals while no supported item lists one: with 12 declared
    // in the counts, 12 are expected rather than 0.
    if (manifest.includeOriginals == true && expectedOriginals == 0)
        expectedOriginals = counts ? counts->originalFiles.value_or(0) : 0;
    integrity.setExpectedOriginalCount(expectedOriginals);
    integrity.setResolvedOriginalCount(resolution.resolvedOriginals);

    // Asked only after both original counts are set on the summary. The outcome is a report, so
    // missing originals do not stop the bundle from opening.
    if (const auto missing = integrity.missingOriginalCount(); missing >= 1)
        resolution.reports.push_back(BundleReport{
            .code = BundleReportCode::originalsMissing,
            .message = std::to_string(missing) + " of " + std::to_string(expectedOriginals) +
                " originals are absent or short. Playback is unaffected.",
        });
}

} // namespace engine
