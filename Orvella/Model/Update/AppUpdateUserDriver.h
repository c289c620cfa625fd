#pragma once

#include "Orvella/Model/Update/AppUpdater.h"
#include "Orvella/Model/Update/UpdateRowController.h"

#include <cstdint>

namespace orvella {

// Shows no window: answers what can be answered at once and turns each step into the state
// of the update row. Main thread.
class AppUpdateUserDriver final : public UpdaterUserDriver {
public:
    explicit AppUpdateUserDriver(UpdateRowController& controller) : m_controller(controller) {}

    // Set by a "Check now"; the next found or not-found answer belongs to it.
    bool currentCheckIsUserInitiated = false;
    std::uint64_t expectedLength = 0;
    std::uint64_t receivedLength = 0;

    void showUpdateFound(const UpdateItem& item, Reply reply) override;
    void showUpdateNotFound() override { currentCheckIsUserInitiated = false; }
    void showUpdaterError(const UpdaterError& error) override;
    void showDownloadInitiated() override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override;
    void showDownloadDidReceiveData(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override { m_controller.extractionStep(); }
    void showReadyToInstallAndRelaunch(Reply reply) override { m_controller.readyStep(std::move(reply)); }
    void showInstallingUpdate() override {}
    void dismissUpdateInstallation() override { m_controller.installationDismissed(); }

private:
    void downloadStep();

    UpdateRowController& m_controller;
};

} // namespace orvella
