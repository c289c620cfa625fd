#pragma once

#include "DisplayEngine/Bundle/BundleBranding.h"
#include "DisplayEngine/Bundle/BundleDerivativeEncoding.h"
#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundlePreferences.h"
#include "DisplayEngine/Bundle/BundleVideoSourcing.h"
#include "DisplayEngine/Core/EnumText.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Everything one export needs; every field can be changed after construction.
struct BundleWriteRequest {
    BundleWriteRequest(std::filesystem::path destination, std::string folderName)
        : destinationDirectory(std::move(destination)), bundleFolderName(std::move(folderName))
    {
    }

    std::vector<std::filesystem::path> sourceFiles{};
    std::vector<std::filesystem::path> sourceFolders{};
    std::filesystem::path destinationDirectory;
    std::string bundleFolderName;
    std::optional<std::string> title{};                 // absent or empty: the folder name
    BundleFlavor flavor = BundleFlavor::mediaOnly;
    std::optional<bool> includeOriginals{};             // absent: only with the player
    bool includeVideos = true;
    bool includeSourceNames = true;
    bool emitSha256 = true;
    bool writeReadme = true;
    BundlePlaybackPreferences playback{};
    std::optional<BundleDisplayPreferences> display{};
    std::optional<BundleBrandingWriteInput> branding{};
    std::optional<std::filesystem::path> playerPayloadDirectory{};
    std::string playerPlatform = "linux-x86_64";
    std::string playerEntryFileName = "Tavrel";
    std::string playerVersion = "0.0.0";
    std::int64_t playerReaderCapabilityVersion = 1;
    std::shared_ptr<BundleDerivativeEncoding> derivativeEncoder{};  // absent: ImageIODerivativeEncoder
    std::shared_ptr<BundleVideoSourcing> videoSource{};             // absent: AVFoundationVideoSource
    // Sources digested and written at once, 0 for one per core; the encoder and the video
    // source are called from that many threads. The bundle is the same whatever the number.
    unsigned workerThreads = 0;
    std::string appName = "Orvella";
    std::string appVersion = "1.0.0";

    // The request's own choice, else originals travel with the player only.
    bool resolvedIncludeOriginals() const { return includeOriginals.value_or(flavor == BundleFlavor::withPlayer); }
};

// The stage of an export, in the order the writer goes through them.
enum class BundleWritePhase {
    scanning,
    hashing,
    writingDerivatives,
    copyingOriginals,  // never sent: originals are copied within each item's step
    copyingPlayer,
    writingManifest,
    finalizing,
};

struct BundleWriteProgress {
    BundleWritePhase phase = BundleWritePhase::scanning;
    std::int64_t completed = 0;
    std::int64_t total = 0;
    std::optional<std::string> currentItem{};
    // How much of the current item is written, 0 to 1, while a long one is still being copied.
    double currentItemDone = 0;
    bool operator==(const BundleWriteProgress&) const = default;
};

enum class BundleWriteErrorCode {
    noSourceMedia,
    destinationUnwritable,
    playerPayloadMissing,
    playerTooOldForBundle,
    writeFailed,
    cancelled,
};

enum class BundleWriteReportCode {
    sourceUndecodable,
    videoPosterUnavailable,
    videoPosterFallbackUsed,
    animatedAssetOmitted,
    duplicateSourceMerged,
    hashCollisionExtended,
};

// The enum text of a case is its name.
template <>
struct EnumTexts<BundleWriteErrorCode> {
    static constexpr EnumTextTable<BundleWriteErrorCode, 6> table{{
        {BundleWriteErrorCode::noSourceMedia, "noSourceMedia"},
        {BundleWriteErrorCode::destinationUnwritable, "destinationUnwritable"},
        {BundleWriteErrorCode::playerPayloadMissing, "playerPayloadMissing"},
        {BundleWriteErrorCode::playerTooOldForBundle, "playerTooOldForBundle"},
        {BundleWriteErrorCode::writeFailed, "writeFailed"},
        {BundleWriteErrorCode::cancelled, "cancelled"},
    }};
};

template <>
struct EnumTexts<BundleWriteReportCode> {
    static constexpr EnumTextTable<BundleWriteReportCode, 6> table{{
        {BundleWriteReportCode::sourceUndecodable, "sourceUndecodable"},
        {BundleWriteReportCode::videoPosterUnavailable, "videoPosterUnavailable"},
        {BundleWriteReportCode::videoPosterFallbackUsed, "videoPosterFallbackUsed"},
        {BundleWriteReportCode::animatedAssetOmitted, "animatedAssetOmitted"},
        {BundleWriteReportCode::duplicateSourceMerged, "duplicateSourceMerged"},
        {BundleWriteReportCode::hashCollisionExtended, "hashCollisionExtended"},
    }};
};

// One non-fatal finding.
struct BundleWriteReport {
    BundleWriteReport(BundleWriteReportCode reportCode, std::string reportMessage,
                      std::optional<std::string> reportSourcePath)
        : code(reportCode), message(std::move(reportMessage)), sourcePath(std::move(reportSourcePath))
    {
    }
    BundleWriteReportCode code;
    std::string message;
    std::optional<std::string> sourcePath;  // the source's full path; absent for id collisions
    bool operator==(const BundleWriteReport&) const = default;
};

// Why the destination could not take the bundle, when that is why an export failed.
enum class BundleDestinationFault {
    full,      // no room left
    readOnly,  // the file system, or the stick's lock, refuses writes
    gone,      // unmounted, pulled out, or the folder removed
    failing,   // the stick reported errors, or the bundle did not read back as written
};

struct BundleDestinationProblem {
    BundleDestinationFault fault = BundleDestinationFault::failing;
    std::filesystem::path destination;
    std::int64_t bytesMissing = 0;  // full only: about how much more room the bundle needs
    bool operator==(const BundleDestinationProblem&) const = default;
};

// The outcome of one export. A failed result has no bundle, no counts and no seed, but keeps
// the reports found before the failure, what went wrong on the destination and what of this
// export could not be removed from it.
class BundleWriteResult {
public:
    BundleWriteResult() = default;
    static BundleWriteResult failure(BundleWriteErrorCode code, std::string message,
                                     std::vector<BundleWriteReport> reports);
    static BundleWriteResult success(std::filesystem::path bundle, bool replacedExisting, BundleWriteResult counters);

    const std::optional<std::filesystem::path>& bundleURL() const { return m_bundleURL; }
    bool replacedExistingBundle() const { return m_replacedExistingBundle; }
    const std::optional<BundleWriteErrorCode>& errorCode() const { return m_errorCode; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }

    bool succeeded() const { return !m_errorCode; }
    std::optional<std::string> bundleName() const;
    std::int64_t totalBytesWritten() const { return assetBytesWritten + originalBytesWritten + playerBytesWritten; }

    std::vector<BundleWriteReport> reports{};
    std::int64_t itemsWritten = 0;
    std::int64_t assetFilesWritten = 0;
    std::int64_t assetBytesWritten = 0;
    std::int64_t originalsWritten = 0;
    std::int64_t originalBytesWritten = 0;
    std::int64_t playerBytesWritten = 0;
    std::int64_t videoPosterUnavailableCount = 0;
    std::int64_t videoPosterFallbackCount = 0;
    std::int64_t animatedDowngradedCount = 0;
    std::int64_t undecodableSourceCount = 0;
    std::int64_t duplicateSourceCount = 0;
    std::optional<std::int64_t> shuffleSeed{};
    std::optional<BundleDestinationProblem> destinationProblem{};
    // Folders of this export still in the destination after a failure; for a destination that
    // went away, those that may still be on it.
    std::vector<std::filesystem::path> leftBehind{};

private:
    std::optional<std::filesystem::path> m_bundleURL;
    bool m_replacedExistingBundle = false;
    std::optional<BundleWriteErrorCode> m_errorCode;
    std::optional<std::string> m_errorMessage;
};

} // namespace engine
