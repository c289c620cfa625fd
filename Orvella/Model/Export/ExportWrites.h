#pragma once

#include "DisplayEngine/Bundle/BundleWriteRequest.h"
#include "Orvella/Model/Export/ExportEnvironment.h"

#include <functional>
#include <memory>

namespace orvella {

// The serial lane that runs exports, one after another. Two writes never work at once: the
// writer clears what an interrupted export left (".partial" and ".replaced" folders) before it
// starts, which would be a live export's folders. A later export waits for the earlier one.
namespace ExportWrites {
using Work = std::function<engine::BundleWriteResult()>;
using Done = std::function<void(engine::BundleWriteResult)>;

// Runs work on the worker unless the export was cancelled while it waited; done runs on the
// main thread with the result, whatever became of the export's model.
void run(std::shared_ptr<ExportCancellation> cancellation, Work work, Done done);

// From a running export's work: `report` runs on the main thread, through the same application
// its ending comes through, so it comes before that ending.
void report(std::function<void()> report);

// For quitting: every running or waiting export is cancelled and waited for (the writer
// returns only once the earlier bundle is back or the new one is in place), and their
// endings are delivered.
void cancelAllAndWait();

// For tests: lets every export finish and delivers its ending.
void waitForIdle();

bool isBusy();
} // namespace ExportWrites

} // namespace orvella
