#pragma once

#include "DisplayEngine/Bundle/BundleBranding.h"
#include "DisplayEngine/Bundle/BundleError.h"
#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleIntegrity.h"
#include "DisplayEngine/Bundle/BundleManifest.h"
#include "DisplayEngine/Bundle/BundleOpenOptions.h"
#include "DisplayEngine/Bundle/OpenedBundle.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class BundleFileResolver;
class BundleItemStore;

struct BundleOpenResult {
    std::shared_ptr<OpenedBundle> bundle{};
    std::optional<BundleError> error{};
    std::shared_ptr<BundleIntegrity> integrity{};
    std::vector<BundleReport> standaloneReports{};

    bool isSuccess() const { return bundle != nullptr; }
    // The bundle's current reports when it opened, else those of the failed open.
    std::vector<BundleReport> reports() const { return bundle ? bundle->reports() : standaloneReports; }

    // A missing integrity becomes a fresh all-zero one.
    static BundleOpenResult failure(BundleError error, std::vector<BundleReport> reports,
                                    std::shared_ptr<BundleIntegrity> integrity = nullptr);
};

// Opens a bundle folder, checks its manifest and verifies every item's files to the depth
// asked. Never throws, never writes, returns when done; a large bundle's files are checked on a
// few threads meanwhile.
class BundleReader {
public:
    BundleReader() = delete;

    // "bundle.json" larger than this is refused as unreadable.
    static constexpr std::size_t maxManifestBytes = BundleFormat::maxManifestBytes;

    static BundleOpenResult open(const std::filesystem::path& rootURL, const BundleOpenOptions& options);

    static std::optional<OpenedBundleBranding> readBranding(const std::optional<BundleBrandingJson>& branding,
                                                            const std::filesystem::path& rootURL,
                                                            std::vector<BundleReport>& reports);
    // Not blank, no leading "/" or "\", no ":" and no ".." piece between "/" or "\".
    static bool isSafeRelativePath(std::string_view path);

    struct FileSize {
        std::int64_t size = 0;
        bool isMissing = true;
        bool operator==(const FileSize&) const = default;
    };
    // Only a regular file has a size; anything else (absent, a folder, a FIFO) is missing.
    static FileSize fileSize(const std::filesystem::path& file);

private:
    struct Resolution;

    // "bundle.json" read, parsed and checked for what every reader needs, else the failed open.
    // The items go to `items`.
    static std::variant<std::shared_ptr<BundleManifest>, BundleOpenResult>
    readManifest(const std::filesystem::path& root, BundleItemStore& items);
    // Every item's assets checked to the depth asked; a failed open when the manifest breaks a rule.
    static std::optional<BundleOpenResult> resolveItems(const std::shared_ptr<BundleItemStore>& items,
                                                        const std::filesystem::path& root,
                                                        const BundleOpenOptions& options, BundleFileResolver& files,
                                                        Resolution& resolution);
    // The integrity summary's totals, and the report of missing originals.
    static void finishIntegrity(const BundleManifest& manifest, Resolution& resolution);

    static std::optional<OpenedBundleBranding> readBranding(const std::optional<BundleBrandingJson>& branding,
                                                            const std::filesystem::path& rootURL,
                                                            BundleFileResolver& files,
                                                            std::vector<BundleReport>& reports);
};

} // namespace engine
