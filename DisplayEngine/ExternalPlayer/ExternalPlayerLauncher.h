#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/ExternalPlayer/ExternalPlayer.h"
#include "DisplayEngine/ExternalPlayer/ExternalPlayerEnvironment.h"
#include "Platform/KeyValueStore.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace engine {

// Hands a video to a player program on this computer: the desktop's default application
// for the file, VLC when it is on the PATH, or a program the user picked.
class ExternalPlayerLauncher final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* preferredPlayerKey = "Mistle.VideoExternalPlayer";
    static constexpr const char* customPlayerKey = "Mistle.VideoExternalPlayerCustomURL";
    static constexpr const char* launchEvent = "video_external_launch_clicked";

    // Reads the preference and custom player kept in `preferences`, where their changes are
    // kept too, then looks for installed players; each launch is reported to `analytics`.
    ExternalPlayerLauncher(std::shared_ptr<platform::KeyValueStore> preferences, std::shared_ptr<AnalyticsSink> analytics,
                           std::shared_ptr<ExternalPlayerEnvironment> environment = ExternalPlayerEnvironment::live(),
                           QObject* parent = nullptr);

    const std::vector<ExternalPlayer>& detectedPlayers() const { return m_detectedPlayers; }
    ExternalPlayer preferredPlayer() const { return m_preferredPlayer; }
    void setPreferredPlayer(ExternalPlayer player);
    const std::optional<std::filesystem::path>& customPlayerPath() const { return m_customPlayerPath; }
    void setCustomPlayerPath(std::optional<std::filesystem::path> path);
    QString preferredPlayerName() const;

    void detectPlayers();
    // Opens the video with the preferred player and reports the launch to the analytics sink.
    // tier: "tier1", "tier2", "tier3" or "unknown"; source: "local_folder", "photos_album"
    // or "cloud_folder"; surface names the control that asked.
    void open(const std::filesystem::path& video, const std::string& tier, const std::string& source,
              const std::string& surface);
    // The tier and source are the item's.
    void open(const std::filesystem::path& video, const std::string& surface, const ImageItem& item);
    void chooseCustomPlayer(QWidget* parent, std::function<void(bool chosen)> completion);

    // A custom player must be an absolute path to an executable regular file.
    bool isUsableCustomPlayer(const std::filesystem::path& path) const;

signals:
    void detectedPlayersChanged();
    void preferredPlayerChanged();
    void customPlayerPathChanged();

private:
    void launchWithDefaultApplication(const std::filesystem::path& video);
    void launchProgram(const std::filesystem::path& program, const std::filesystem::path& video);

    std::shared_ptr<platform::KeyValueStore> m_preferences;
    std::shared_ptr<AnalyticsSink> m_analytics;
    std::shared_ptr<ExternalPlayerEnvironment> m_environment;
    std::vector<ExternalPlayer> m_detectedPlayers;
    ExternalPlayer m_preferredPlayer = ExternalPlayer::systemDefault;
    std::optional<std::filesystem::path> m_customPlayerPath;
};

} // namespace engine
