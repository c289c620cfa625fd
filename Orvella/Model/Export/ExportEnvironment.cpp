/*
 * Fills the export environment with closures over the real file system, bundle writer and player
 * payload. The overload without a folder passes the program's own resource folder to the other
 * one. Nothing is inspected or written while the environment is built; the work happens when a
 * closure is called.
 */
#include "Orvella/Model/Export/ExportEnvironment.h"

#include "DisplayEngine/Bundle/BundlePlayerPayload.h"
#include "DisplayEngine/Bundle/BundleWriter.h"
#include "Orvella/Model/Export/ExportDestination.h"
#include "Orvella/Model/Export/ExportQuarantine.h"
#include "Orvella/Model/ProgramResources.h"

namespace orvella {

OrvellaExportEnvironment OrvellaExportEnvironment::live(const platform::Clock& clock)
{
    return live(ProgramResources::folder(), clock);
}

OrvellaExportEnvironment OrvellaExportEnvironment::live(const Path& resourceFolder, const platform::Clock& clock)
{
    OrvellaExportEnvironment environment;
    environment.inspect = [](const Path& folder) {
        const std::function<void()> end = ExportDestination::beginAccess(folder);
        engine::BundleDestinationInfo info = engine::BundleDestination::inspect(folder);
        // Zero free bytes may mean that the first query gave no figure, so the volume is asked
        // again. If that also yields nothing, the zero stands.
        if (info.availableFreeBytes == 0) {
            const std::optional<std::int64_t> capacity = ExportDestination::availableCapacity(folder);
            if (capacity && *capacity >= 1)
                info.availableFreeBytes = *capacity;
        }
        end();
        return info;
    };
    environment.replacementNotice = [](const Path& folder, const std::string& name) {
        return ExportDestination::replacementNotice(folder, name, ExportDestination::beginAccess,
                                                    ExportDestination::volumeInfo);
    };
    environment.estimate = [](const std::vector<Path>& sources, bool includeOriginals,
                              const std::optional<Path>& player) {
        return engine::BundleSizeEstimator::estimate(sources, includeOriginals, player);
    };
    // The clock is held by reference, so it must outlive every copy of this closure. It is read
    // when a write begins, which dates the bundle by its own export. The cancellation is likewise
    // borrowed, but only for the duration of the call.
    environment.write = [&clock](const engine::BundleWriteRequest& request, const ProgressFunction& progress,
                                 const ExportCancellation& cancellation) {
        return engine::BundleWriter::write(request, clock.now(), progress,
                                           [&cancellation] { return cancellation.isCancelled(); });
    };
    // The folder is copied into the closure, so the caller's path need not live on.
    environment.locatePlayerPayload = [resourceFolder] {
        return engine::BundlePlayerPayload::payloadDirectory(resourceFolder);
    };
    environment.clearQuarantine = [](const Path& bundle) {
        Quarantine::clearBundle(bundle, engine::BundleSizeEstimator::defaultPlayerEntryFileName);
    };
    environment.beginDestinationAccess = ExportDestination::beginAccess;
    return environment;
}

} // namespace orvella
