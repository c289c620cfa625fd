#pragma once

#include "DisplayEngine/Bundle/BundleDestination.h"
#include "DisplayEngine/Bundle/BundleSizeEstimator.h"
#include "DisplayEngine/Bundle/BundleWriteRequest.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "Orvella/Model/Branding/CustomerBranding.h"
#include "Orvella/Model/Wall/EnginePlan.h"
#include "Orvella/Model/Export/ExportCapacityAssessment.h"
#include "Orvella/Model/Export/ExportEnvironment.h"

#include <QObject>
#include <QUuid>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvella {

// What the main view model hands over when the export sheet opens: the current slideshow as
// it stands at that moment.
struct ExportSnapshot {
    std::vector<engine::ImageItem> items;  // in their current order
    EnginePlan plan;
    CustomerBranding branding;
    std::optional<std::filesystem::path> storageFolder;  // where "branding.json" and the logo live
    std::string appName;
    std::string appVersion;
};

// The model of one export sheet, from its opening to its closing. Main thread only; the write
// runs on the export worker and sends its progress back to the main thread. Every side effect
// goes through the environment.
class ExportBundleViewModel final : public QObject {
    Q_OBJECT
public:
    using Path = std::filesystem::path;
    enum class Stage { configuring, exporting, finished, failed };

    ExportBundleViewModel(ExportSnapshot snapshot, OrvellaExportEnvironment environment, QObject* parent = nullptr);
    ~ExportBundleViewModel() override;

    const QUuid& id() const { return m_id; }
    const std::optional<Path>& destination() const { return m_destination; }
    void setDestination(std::optional<Path> destination);
    Stage stage() const { return m_stage; }
    const engine::BundleSizeEstimate& estimate() const { return m_estimate; }
    const std::optional<engine::BundleDestinationInfo>& destinationInfo() const { return m_destinationInfo; }
    const ExportCapacityAssessment& capacity() const { return m_capacity; }
    const std::optional<std::string>& replaceNotice() const { return m_replaceNotice; }
    const std::optional<engine::BundleWriteProgress>& progress() const { return m_progress; }
    const std::vector<std::string>& summaryLines() const { return m_summaryLines; }
    const std::optional<std::string>& failureMessage() const { return m_failureMessage; }
    const std::optional<Path>& exportedBundleURL() const { return m_exportedBundleURL; }
    const std::optional<std::string>& finishedDestinationText() const { return m_finishedDestinationText; }
    const ExportSnapshot& snapshot() const { return m_snapshot; }
    const std::optional<Path>& playerPayloadURL() const { return m_playerPayloadURL; }

    bool includesPlayer() const { return m_playerPayloadURL.has_value(); }
    std::optional<std::string> destinationName() const;
    bool canExport() const;
    std::optional<double> progressFraction() const;
    std::string phaseLabel() const;
    std::optional<std::string> progressCountText() const;

    // Re-reads the destination's facts, the replacement notice, the estimate and the capacity.
    void destinationChanged();
    void refreshEstimate();
    void refreshCapacity();

    // Starts the write and returns; `ended` is signalled once the stage is finished or failed.
    // Does nothing unless an export can start.
    void startExport();
    // Asks the running write to stop; it ends in failed. The write hears it between two files,
    // which for a long video is seconds away: until then the model says it is stopping.
    void cancel();
    bool isStopping() const;

    std::optional<engine::BundleWriteRequest> makeRequest() const;
    static engine::BundlePlaybackPreferences playbackPreferences(const EnginePlan& plan);
    static std::vector<std::string> summary(const engine::BundleWriteResult& result);
    static std::string failureText(const engine::BundleWriteResult& result);

signals:
    // Any published value changed.
    void changed();
    void ended();

private:
    void setProgress(const engine::BundleWriteProgress& progress);
    void finish(const engine::BundleWriteResult& result);

    QUuid m_id = QUuid::createUuid();
    std::optional<Path> m_destination;
    Stage m_stage = Stage::configuring;
    engine::BundleSizeEstimate m_estimate;
    std::optional<engine::BundleDestinationInfo> m_destinationInfo;
    ExportCapacityAssessment m_capacity = ExportCapacityAssessment::ok();
    std::optional<std::string> m_replaceNotice;
    std::optional<engine::BundleWriteProgress> m_progress;
    std::vector<std::string> m_summaryLines;
    std::optional<std::string> m_failureMessage;
    std::optional<Path> m_exportedBundleURL;
    std::optional<std::string> m_finishedDestinationText;

    ExportSnapshot m_snapshot;
    OrvellaExportEnvironment m_environment;
    std::optional<Path> m_playerPayloadURL;
    std::shared_ptr<ExportCancellation> m_cancellation = std::make_shared<ExportCancellation>();
};

} // namespace orvella
