/*
 * Opens videos in the player the user prefers and keeps that preference, with the path of a custom
 * program, in the preferences. Construction restores both and then detects which players are
 * installed, which may reset the preference. open() picks the launch route from the preference,
 * hands the work to the environment and reports the launch to analytics. The file dialog feeds its
 * choice through the same setters, which store the value before they signal.
 */
#include "DisplayEngine/ExternalPlayer/ExternalPlayerLauncher.h"


#include <QFileDialog>

#include <algorithm>
#include <QPointer>

#include <sys/stat.h>

namespace engine {

namespace {

// Our bookmark of a chosen program: its path with the file's identity, as compact JSON.
std::string makeBookmark(const std::filesystem::path& path)
{
    nlohmann::json record{{"path", path.string()}};
    struct stat status {};
    // A file that cannot be examined still gets a bookmark, holding the path alone.
    if (::stat(path.c_str(), &status) == 0) {
        record["device"] = static_cast<std::uint64_t>(status.st_dev);
        record["inode"] = static_cast<std::uint64_t>(status.st_ino);
    }
    return record.dump();
}

// Gives no path for text that is not JSON, is not an object or has no string under "path".
std::optional<std::filesystem::path> bookmarkPath(const std::string& bookmark)
{
    const auto record = nlohmann::json::parse(bookmark, nullptr, false);
    if (!record.is_object() || !record.contains("path") || !record["path"].is_string())
        return std::nullopt;
    return std::filesystem::path(record["path"].get<std::string>());
}

} // namespace

ExternalPlayerLauncher::ExternalPlayerLauncher(std::shared_ptr<platform::KeyValueStore> preferences,
                                               std::shared_ptr<AnalyticsSink> analytics,
                                               std::shared_ptr<ExternalPlayerEnvironment> environment, QObject* parent)
    : QObject(parent), m_preferences(std::move(preferences)), m_analytics(std::move(analytics)),
      m_environment(std::move(environment))
{
    const auto& defaults = *m_preferences;
    const auto stored = defaults.stringValue(preferredPlayerKey).value_or("system_default");
    // The setter writes back what it is given, so a missing or unknown text is replaced in the
    // preferences by the system default.
    setPreferredPlayer(fromEnumText<ExternalPlayer>(stored).value_or(ExternalPlayer::systemDefault));
    if (const auto bookmark = defaults.dataValue(customPlayerKey)) {
        // An unresolvable bookmark leaves no custom player and the stored data untouched.
        if (const auto path = bookmarkPath(*bookmark); path && isUsableCustomPlayer(*path))
            m_customPlayerPath = path;
    }
    // Comes last because it checks the preference restored above.
    detectPlayers();
}

void ExternalPlayerLauncher::setPreferredPlayer(ExternalPlayer player)
{
    m_preferredPlayer = player;
    m_preferences->setValue(preferredPlayerKey, std::string(enumText(player)));
    emit preferredPlayerChanged();
}

// Takes the path as it is; callers test it with isUsableCustomPlayer first. No path removes the
// stored bookmark, and the preferred player is left alone either way.
void ExternalPlayerLauncher::setCustomPlayerPath(std::optional<std::filesystem::path> path)
{
    m_customPlayerPath = std::move(path);
    auto& defaults = *m_preferences;
    if (m_customPlayerPath)
        defaults.setData(customPlayerKey, makeBookmark(*m_customPlayerPath));
    else
        defaults.removeValue(customPlayerKey);
    emit customPlayerPathChanged();
}

QString ExternalPlayerLauncher::preferredPlayerName() const
{
    // A chosen /usr/bin/player is shown as "player"; without a chosen program the general label
    // for a custom player is used.
    if (m_preferredPlayer == ExternalPlayer::custom && m_customPlayerPath)
        return QString::fromStdString(m_customPlayerPath->stem().string());
    return QString::fromUtf8(displayName(m_preferredPlayer).data(), static_cast<qsizetype>(displayName(m_preferredPlayer).size()));
}

// Applied when the bookmark is restored, when a program is chosen and at each custom launch. A
// relative path is refused, as its meaning would depend on the working directory.
bool ExternalPlayerLauncher::isUsableCustomPlayer(const std::filesystem::path& path) const
{
    return path.is_absolute() && m_environment->isExecutableRegularFile(path);
}

// Builds the list with the system default first and the custom entry last, whatever is installed
// between them. Afterwards a preferred player missing from it is reset: a stored "iina" has no
// program name here, so the preference becomes the system default and is stored as such.
void ExternalPlayerLauncher::detectPlayers()
{
    std::vector<ExternalPlayer> players{ExternalPlayer::systemDefault};
    for (const auto player : {ExternalPlayer::vlc, ExternalPlayer::iina, ExternalPlayer::quicktime}) {
        const auto program = executableName(player);
        if (program && m_environment->findExecutable(std::string(*program)))
            players.push_back(player);
    }
    players.push_back(ExternalPlayer::custom);
    // The new list is in place before the preference may change, so slots of either signal see it.
    m_detectedPlayers = std::move(players);
    emit detectedPlayersChanged();

    const bool known = m_preferredPlayer == ExternalPlayer::vlc || m_preferredPlayer == ExternalPlayer::iina
        || m_preferredPlayer == ExternalPlayer::quicktime;
    if (known && std::find(m_detectedPlayers.begin(), m_detectedPlayers.end(), m_preferredPlayer) == m_detectedPlayers.end())
        setPreferredPlayer(ExternalPlayer::systemDefault);
}

void ExternalPlayerLauncher::open(const std::filesystem::path& video, const std::string& tier, const std::string& source,
                                  const std::string& surface)
{
    std::error_code error;
    // An absolute path begins with a slash, so a file named "-clip.mp4" cannot be taken for an
    // option by the player. If the path cannot be made absolute, it is used as given.
    const auto absoluteVideo = std::filesystem::absolute(video, error);
    const auto& file = error ? video : absoluteVideo;
    switch (m_preferredPlayer) {
    case ExternalPlayer::systemDefault:
        launchWithDefaultApplication(file);
        break;
    case ExternalPlayer::vlc:
    case ExternalPlayer::iina:
    case ExternalPlayer::quicktime:
        // A player that is not installed (any more) fails unnoticed, as any failed launch does.
        if (const auto program = executableName(m_preferredPlayer)) {
            if (const auto found = m_environment->findExecutable(std::string(*program)))
                launchProgram(*found, file);
        }
        break;
    // Unlike the named players above, an unusable custom program falls back to the default
    // application.
    case ExternalPlayer::custom:
        // The chosen program is checked again: it may have been replaced since it was chosen.
        if (m_customPlayerPath && isUsableCustomPlayer(*m_customPlayerPath))
            launchProgram(*m_customPlayerPath, file);
        else
            launchWithDefaultApplication(file);
        break;
    }
    // Sent whether or not anything was started. The player reported is the preference, even when
    // the default application stood in for a custom one.
    m_analytics->track(launchEvent, nlohmann::json{{"player", std::string(enumText(m_preferredPlayer))},
                                                   {"tier", tier},
                                                   {"source", source},
                                                   {"surface", surface}});
}

// Derives the analytics values from the item: no tier becomes "unknown", an iCloud source
// "photos_album", any other cloud source "cloud_folder", and no cloud source "local_folder".
void ExternalPlayerLauncher::open(const std::filesystem::path& video, const std::string& surface, const ImageItem& item)
{
    const std::string tier = item.videoTier ? std::string(enumText(*item.videoTier)) : std::string("unknown");
    std::string source = "local_folder";
    if (item.cloudSource)
        source = item.cloudSource->provider == CloudProviderType::icloud ? "photos_album" : "cloud_folder";
    open(video, tier, source, surface);
}

void ExternalPlayerLauncher::launchWithDefaultApplication(const std::filesystem::path& video)
{
    m_environment->openWithDefaultApplication(video);
}

void ExternalPlayerLauncher::launchProgram(const std::filesystem::path& program, const std::filesystem::path& video)
{
    // The path is one list element, so blanks in it do not split it.
    m_environment->startProcess(program, {video.string()});
}

// Returns at once; the answer arrives through completion, which must not be empty. It gets true
// after both the path and the preference are stored, and false, with both unchanged, on cancel or
// an unusable choice.
void ExternalPlayerLauncher::chooseCustomPlayer(QWidget* parent, std::function<void(bool chosen)> completion)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Choose Video Player"), QStringLiteral("/usr/bin"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Select an application to open videos with"));
    dialog->setFilter(QDir::Files | QDir::Executable);
    // The launcher may be destroyed while the dialog is open; completion is then not called.
    QPointer<ExternalPlayerLauncher> launcher(this);
    // With the dialog as context, the connection ends when the dialog is deleted.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [launcher, dialog, completion](int result) {
        if (!launcher)
            return;
        const auto files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) {
            completion(false);
            return;
        }
        const std::filesystem::path chosen(files.front().toStdString());
        // The dialog's filter only limits what is listed, so the choice is tested again here.
        if (!launcher->isUsableCustomPlayer(chosen)) {
            completion(false);
            return;
        }
        // The path goes first, so that slots of preferredPlayerChanged already get the new
        // program's name.
        launcher->setCustomPlayerPath(chosen);
        launcher->setPreferredPlayer(ExternalPlayer::custom);
        completion(true);
    });
    dialog->open();
}

} // namespace engine
