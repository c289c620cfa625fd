#pragma once

#include "DisplayEngine/Bundle/BundleDestination.h"
#include "DisplayEngine/Bundle/BundleSizeEstimator.h"
#include "DisplayEngine/Bundle/BundleWriteRequest.h"
#include "Platform/Clock.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvella {

// The stop flag of one export: set on the main thread, polled by the writer's thread. Never
// reset; every export start makes a new one.
class ExportCancellation {
public:
    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    bool isCancelled() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
};

// Every side effect of an export, so the export model runs against substitutes. Copies
// share the closures. `write` runs on the export's worker thread; the others on the main thread.
struct OrvellaExportEnvironment {
    using Path = std::filesystem::path;
    using ProgressFunction = std::function<void(const engine::BundleWriteProgress&)>;

    std::function<engine::BundleDestinationInfo(const Path&)> inspect;
    std::function<std::optional<std::string>(const Path&, const std::string& folderName)> replacementNotice;
    std::function<engine::BundleSizeEstimate(const std::vector<Path>&, bool includeOriginals,
                                             const std::optional<Path>& playerFolder)>
        estimate;
    std::function<engine::BundleWriteResult(const engine::BundleWriteRequest&, const ProgressFunction&,
                                            const ExportCancellation&)>
        write;
    std::function<std::optional<Path>()> locatePlayerPayload;
    std::function<void(const Path&)> clearQuarantine;
    std::function<std::function<void()>(const Path&)> beginDestinationAccess;

    // The real file system, writer and player payload of this copy of the program; each bundle
    // is dated by `clock`, which outlives the environment.
    static OrvellaExportEnvironment live(const platform::Clock& clock);
    // As live, with the player payload looked for in the given resource folder.
    static OrvellaExportEnvironment live(const Path& resourceFolder, const platform::Clock& clock);
};

} // namespace orvella
