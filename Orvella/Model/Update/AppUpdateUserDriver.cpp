/*
 * Turns the updater's steps into calls on the update row's controller. It keeps only whether the
 * user asked for the current check and the two byte counts that the progress is worked out from.
 */
#include "Orvella/Model/Update/AppUpdateUserDriver.h"

#include <algorithm>
#include <utility>

namespace orvella {

void AppUpdateUserDriver::showUpdateFound(const UpdateItem& item, Reply reply)
{
    // Reads and clears the flag in one step, so a later background find is not taken for one the
    // user asked for.
    const bool userInitiated = std::exchange(currentCheckIsUserInitiated, false);
    m_controller.updateFound(item.displayVersion, item.description, userInitiated, std::move(reply));
}

void AppUpdateUserDriver::showUpdaterError(const UpdaterError& error)
{
    // A failed check leaves the row as it was; a failed installation the user asked for is shown.
    if (error.kind == UpdaterError::Kind::installFailed)
        m_controller.failureStep(error.message);
    else
        currentCheckIsUserInitiated = false;
}

void AppUpdateUserDriver::showDownloadInitiated()
{
    expectedLength = 0;
    receivedLength = 0;
    downloadStep();
}

void AppUpdateUserDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t length)
{
    expectedLength = length;
    receivedLength = 0;
}

void AppUpdateUserDriver::showDownloadDidReceiveData(std::uint64_t length)
{
    receivedLength += length;
    downloadStep();
}

void AppUpdateUserDriver::downloadStep()
{
    std::optional<double> progress;
    // Without an expected length the progress stays empty. 512 of 2,048 bytes give 0.25, and data
    // beyond the announced length stops at 1.0.
    if (expectedLength > 0)
        progress = std::min(1.0, double(receivedLength) / double(expectedLength));
    m_controller.downloadStep(progress);
}

} // namespace orvella
