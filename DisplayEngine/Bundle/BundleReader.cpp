#include "DisplayEngine/Bundle/BundleReader.h"

#include "DisplayEngine/Bundle/BundleFileResolver.h"
#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleHash.h"
#include "DisplayEngine/Bundle/BundleManifestMapper.h"
#include "DisplayEngine/Bundle/BundleManifestParser.h"
#include "DisplayEngine/Bundle/BundleText.h"
#include "DisplayEngine/Bundle/BundleTimestamp.h"
#include "DisplayEngine/Bundle/ImageIOAssetProbe.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

constexpr std::string_view emDash = " \xE2\x80\x94 ";

std::string manifestReadDescription(const std::error_code& error)
{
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
    ManifestBytes(const ManifestBytes&) = delete;
    ManifestBytes& operator=(const ManifestBytes&) = delete;
    ~ManifestBytes()
    {
        if (m_data)
            ::munmap(m_data, m_size);
    }

    std::error_code map(const std::filesystem::path& file, std::size_t maxBytes)
    {
        // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return {errno, std::generic_category()};
        struct stat info {};
        std::error_code error;
        if (::fstat(fd, &info) != 0)
            error = {errno, std::generic_category()};
        else if (!S_ISREG(info.st_mode))
            error = std::make_error_code(std::errc::invalid_argument);
        else if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
            error = std::make_error_code(std::errc::file_too_large);
        else if (info.st_size > 0) {
            void* data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                                fd, 0);
            if (data == MAP_FAILED)
                error = {errno, std::generic_category()};
            else {
                m_data = data;
                m_size = static_cast<std::size_t>(info.st_size);
            }
        }
        ::close(fd);
        return error;
    }

    std::string_view text() const { return {static_cast<const char*>(m_data), m_size}; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

std::optional<platform::TimePoint> parseTimestamp(const std::optional<std::string>& text)
{
    return BundleTimestamp::parse(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

// Byte sums of a damaged manifest may be absurd; they stop at the largest count.
void addSaturating(std::int64_t& sum, std::int64_t value)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    if (value > 0 && sum > max - value)
        sum = max;
    else if (value < 0 && sum < min - value)
        sum = min;
    else
        sum += value;
}

std::string assetMessage(const std::string& id, const std::string& path, std::string_view detail)
{
    std::string message = "Item " + id + ": " + path;
    message += emDash;
    message += detail;
    return message;
}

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
    result.integrity = integrity ? std::move(integrity) : std::make_shared<BundleIntegrity>(0);
    result.standaloneReports = std::move(reports);
    return result;
}

bool BundleReader::isSafeRelativePath(std::string_view path)
{
    if (BundleText::trimWhitespace(path).empty())
        return false;
    if (path.front() == '/' || path.front() == '\\')
        return false;
    if (path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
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
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {static_cast<std::int64_t>(info.st_size), false};
}

std::optional<OpenedBundleBranding> BundleReader::readBranding(const std::optional<BundleBrandingJson>& branding,
                                                               const std::filesystem::path& rootURL,
                                                               std::vector<BundleReport>& reports)
{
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
    if (const auto& path = raw->logoAsset) {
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
            logoURL = rootURL / *path;
        }
    }
    return OpenedBundleBranding(raw->displayName, std::move(logoURL), raw->holding, raw->overlay);
}

// What resolving the items gathers for the opened bundle and its integrity summary.
struct BundleReader::Resolution {
    std::vector<BundleReport> reports;
    std::shared_ptr<BundleIntegrity> integrity;
    std::vector<std::shared_ptr<BundleMediaItem>> opened;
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
    if (rootURL.filename() == BundleFormat::manifestFileName && std::filesystem::exists(rootURL, ec) &&
        !std::filesystem::is_directory(rootURL, ec))
        root = rootURL.parent_path();

    auto read = readManifest(root);
    if (auto* failed = std::get_if<BundleOpenResult>(&read))
        return std::move(*failed);
    auto manifest = std::move(std::get<std::shared_ptr<BundleManifest>>(read));

    Resolution resolution;
    if (const auto unknown = manifest->totalUnknownMemberCount(); unknown >= 1)
        resolution.reports.push_back(BundleReport{
            .code = BundleReportCode::unknownFieldsIgnored,
            .message = std::to_string(unknown) + " unrecognized manifest member(s) were ignored (forward compatibility).",
        });

    BundleFileResolver files(root);
    auto playback = BundleManifestMapper::playback(manifest->playback, resolution.reports);
    auto display = BundleManifestMapper::display(manifest->display, resolution.reports);
    auto branding = readBranding(manifest->branding, root, files, resolution.reports);

    if (auto failed = resolveItems(manifest, root, options, files, resolution))
        return std::move(*failed);
    finishIntegrity(*manifest, resolution);

    if (resolution.opened.empty())
        return BundleOpenResult::failure(
            BundleError{.code = BundleErrorCode::noPlayableMedia,
                        .message = "Manifest declared " + std::to_string(manifest->items->size()) +
                            " items; none of them resolved to a usable asset.",
                        .path = root.string()},
            std::move(resolution.reports), resolution.integrity);

    std::shared_ptr<OpenedBundle> bundle(new OpenedBundle());
    bundle->m_options = options;
    bundle->m_reports = std::move(resolution.reports);
    bundle->m_rootURL = root;
    bundle->m_manifest = std::move(manifest);
    bundle->m_playback = std::move(playback);
    bundle->m_display = std::move(display);
    bundle->m_branding = std::move(branding);
    bundle->m_items = std::move(resolution.opened);
    bundle->m_integrity = resolution.integrity;

    BundleOpenResult result;
    result.bundle = std::move(bundle);
    result.integrity = std::move(resolution.integrity);
    return result;
}

std::variant<std::shared_ptr<BundleManifest>, BundleOpenResult>
BundleReader::readManifest(const std::filesystem::path& root)
{
    const auto fail = [&](BundleErrorCode code, std::string message, std::optional<std::string> jsonPath = {}) {
        return openFailure(root, code, std::move(message), std::move(jsonPath), {});
    };
    const auto manifestURL = root / BundleFormat::manifestFileName;
    std::error_code ec;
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

    auto parsed = BundleManifestParser::parse(bytes->text());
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

    if (manifest->format != BundleFormat::formatIdentifier)
        return fail(BundleErrorCode::notABundle,
                    "format is '" + manifest->format.value_or("<absent>") + "', expected '" +
                        std::string(BundleFormat::formatIdentifier) + "'.",
                    "$.format");
    if (!manifest->formatVersion)
        return fail(BundleErrorCode::manifestMalformed, "format_version is required.", "$.format_version");
    if (!manifest->minReaderVersion)
        return fail(BundleErrorCode::manifestMalformed, "min_reader_version is required.", "$.min_reader_version");
    if (*manifest->minReaderVersion > BundleFormat::readerVersion) {
        auto result = fail(BundleErrorCode::unsupportedFutureVersion,
                           "Bundle requires reader version " + std::to_string(*manifest->minReaderVersion) +
                               "; this reader is version " + std::to_string(BundleFormat::readerVersion) + ".");
        result.error->requiredReaderVersion = *manifest->minReaderVersion;
        result.error->supportedReaderVersion = BundleFormat::readerVersion;
        return result;
    }
    if (!manifest->items)
        return fail(BundleErrorCode::manifestMalformed, "items is required.", "$.items");
    return manifest;
}

std::optional<BundleOpenResult> BundleReader::resolveItems(const std::shared_ptr<BundleManifest>& manifest,
                                                           const std::filesystem::path& root,
                                                           const BundleOpenOptions& options, BundleFileResolver& files,
                                                           Resolution& resolution)
{
    auto& reports = resolution.reports;
    const auto fail = [&](std::string message, std::string jsonPath) {
        return openFailure(root, BundleErrorCode::manifestMalformed, std::move(message), std::move(jsonPath),
                           std::move(reports));
    };
    const auto& manifestItems = *manifest->items;
    const auto sharedRoot = std::make_shared<const std::filesystem::path>(root);
    const auto rootPrefix = std::make_shared<const std::string>((root / "").string());
    resolution.integrity = std::make_shared<BundleIntegrity>(static_cast<std::int64_t>(manifestItems.size()));
    auto& integrity = *resolution.integrity;
    const std::shared_ptr<BundleAssetProbing> probe =
        options.assetProbe ? options.assetProbe : std::make_shared<ImageIOAssetProbe>();
    const bool probing = options.verification != BundleVerification::sizeAndCount;
    const bool hashing = options.verification == BundleVerification::full;

    for (std::size_t i = 0; i < manifestItems.size(); ++i) {
        const BundleItem& raw = manifestItems[i];
        if (!raw.id || BundleText::trimWhitespace(*raw.id).empty())
            return fail("an item is missing its id.", "$.items[" + std::to_string(i) + "].id");
        const std::string& id = *raw.id;

        const auto mediaType = BundleManifestMapper::mediaType(raw.mediaType);
        if (!mediaType) {
            const std::string spelling = raw.mediaType.value_or("");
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

        std::shared_ptr<BundleMediaItem> item(
            new BundleMediaItem(std::shared_ptr<const BundleItem>(manifest, &raw), *mediaType, sharedRoot, i));
        item->m_sourceCreatedUtc = parseTimestamp(raw.sourceCreatedUtc);
        item->m_sourceModifiedUtc = parseTimestamp(raw.sourceModifiedUtc);
        item->m_capturedUtc = parseTimestamp(raw.capturedUtc);

        bool anyAssetFailedDecode = false;
        if (raw.assets) {
            for (const auto& [key, asset] : *raw.assets) {
                if (!asset.path)
                    continue;
                const std::string& path = *asset.path;
                if (!isSafeRelativePath(path))
                    return fail("asset path '" + path + "' escapes the bundle root.",
                                "$.items[" + std::to_string(i) + "].assets." + key + ".path");
                const bool isOriginal = key == BundleFormat::assetKeyOriginal;
                if (isOriginal)
                    ++resolution.expectedOriginals;
                else if (asset.bytes)
                    addSaturating(resolution.expectedBytes, *asset.bytes);

                const auto onDisk = files.fileSize(path);
                const auto report = [&](BundleReportCode code, std::string_view detail) {
                    reports.push_back(BundleReport{
                        .code = code, .message = assetMessage(id, path, detail), .itemId = id, .assetPath = path});
                };
                if (onDisk.isMissing) {
                    report(BundleReportCode::itemAssetMissing,
                           isOriginal ? "original is absent." : "asset file is absent.");
                    continue;
                }
                if (asset.bytes && *asset.bytes != onDisk.size) {
                    report(BundleReportCode::itemAssetSizeMismatch, "expected " + std::to_string(*asset.bytes) +
                               " bytes, found " + std::to_string(onDisk.size) + ".");
                    continue;
                }
                const auto url = [&] { return std::filesystem::path(*rootPrefix + path); };
                if (probing && probe && key != BundleFormat::assetKeyVideo && !probe->probe(url())) {
                    report(BundleReportCode::itemAssetUndecodable,
                           "file is present and exactly the right size but does not decode.");
                    anyAssetFailedDecode = true;
                    continue;
                }
                if (hashing && asset.sha256 && !asset.sha256->empty()) {
                    const auto digest = BundleHash::sha256File(url()).value_or("");
                    const bool matches = BundleText::equalsIgnoringASCIICase(digest, *asset.sha256);
                    if (!matches) {
                        report(BundleReportCode::itemAssetUndecodable, "sha256 does not match the manifest.");
                        anyAssetFailedDecode = true;
                        continue;
                    }
                }
                item->m_resolved.emplace(
                    key, BundleResolvedAsset(key, std::shared_ptr<const BundleAsset>(manifest, &asset), rootPrefix));
                if (isOriginal)
                    ++resolution.resolvedOriginals;
                else
                    addSaturating(resolution.resolvedBytes, onDisk.size);
            }
        }

        if (item->isPlayable(options)) {
            resolution.opened.push_back(std::move(item));
            ++resolution.playable;
        } else {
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
    integrity.setExpectedAssetBytes(counts && counts->assetBytes ? *counts->assetBytes : resolution.expectedBytes);
    integrity.setResolvedAssetBytes(resolution.resolvedBytes);
    std::int64_t expectedOriginals = resolution.expectedOriginals;
    if (manifest.includeOriginals == true && expectedOriginals == 0)
        expectedOriginals = counts ? counts->originalFiles.value_or(0) : 0;
    integrity.setExpectedOriginalCount(expectedOriginals);
    integrity.setResolvedOriginalCount(resolution.resolvedOriginals);

    if (const auto missing = integrity.missingOriginalCount(); missing >= 1)
        resolution.reports.push_back(BundleReport{
            .code = BundleReportCode::originalsMissing,
            .message = std::to_string(missing) + " of " + std::to_string(expectedOriginals) +
                " originals are absent or short. Playback is unaffected.",
        });
}

} // namespace engine
