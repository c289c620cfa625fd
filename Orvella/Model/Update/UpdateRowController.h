#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace orvella {

// What the update banner shows.
struct UpdateRowState {
    enum class Kind { available, downloading, extracting, readyToInstall, failed, hidden };
    Kind kind = Kind::hidden;
    std::string version;            // every kind but failed and hidden
    std::string notes;              // available: plain text
    std::optional<double> progress; // downloading: 0 to 1, absent until the size is known
    std::string message;            // failed

    bool operator==(const UpdateRowState&) const = default;

    static UpdateRowState available(std::string version, std::string notes)
    {
        return {Kind::available, std::move(version), std::move(notes), std::nullopt, {}};
    }
    static UpdateRowState downloading(std::string version, std::optional<double> progress)
    {
        return {Kind::downloading, std::move(version), {}, progress, {}};
    }
    static UpdateRowState extracting(std::string version) { return {Kind::extracting, std::move(version), {}, {}, {}}; }
    static UpdateRowState readyToInstall(std::string version)
    {
        return {Kind::readyToInstall, std::move(version), {}, {}, {}};
    }
    static UpdateRowState failed(std::string message) { return {Kind::failed, {}, {}, {}, std::move(message)}; }
    static UpdateRowState hidden() { return {}; }
};

// The three answers the updater takes to an offer or to a ready update.
enum class UpdateChoice { install, skip, dismiss };

namespace ReleaseNotes {
// The notes without their tags (the words between them kept), trimmed. Shown as plain text.
std::string plainText(const std::optional<std::string>& description);
} // namespace ReleaseNotes

// The in-window update row: the updater's steps become one observable state, and the user's
// answers go back through it. Hidden while the slideshow wall is up. Main thread only.
class UpdateRowController final : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(UpdateChoice)>;

    UpdateRowController(std::function<std::optional<std::string>()> dismissedVersionProvider,
                        std::function<void(const std::optional<std::string>&)> dismissedVersionSetter,
                        QObject* parent = nullptr);
    // A provider that answers nothing and a recorder that does nothing.
    static std::unique_ptr<UpdateRowController> inert();

    const UpdateRowState& state() const { return m_state; }
    void setWallUpProvider(std::function<bool()> provider) { m_wallUpProvider = std::move(provider); }
    const std::optional<std::string>& pendingVersion() const { return m_pendingVersion; }
    const std::string& pendingNotes() const { return m_pendingNotes; }
    bool hasUpdateReply() const { return bool(m_updateReply); }
    bool hasInstallReply() const { return bool(m_installReply); }

    // The banner's main button.
    void install();
    // The banner's "Not now": the version is recorded as dismissed and skipped.
    void dismiss();
    // The updater gave the installation up (it failed, or was abandoned): not the user's
    // choice, so nothing is recorded.
    void installationDismissed();
    // Shows again what the wall hid, once the wall is down.
    void wallStateChanged();

    // Used by the user driver.
    void updateFound(const std::string& version, const std::optional<std::string>& description, bool userInitiated,
                     Reply reply);
    void publish();
    void downloadStep(std::optional<double> progress);
    void extractionStep();
    void readyStep(Reply reply);
    void failureStep(const std::string& message);

signals:
    void stateChanged();

private:
    void show(UpdateRowState state);
    void clearPending();

    UpdateRowState m_state;
    // What the row shows when the wall is down; the wall only hides it.
    UpdateRowState m_shown;
    std::function<bool()> m_wallUpProvider = [] { return false; };
    std::function<std::optional<std::string>()> m_dismissedVersionProvider;
    std::function<void(const std::optional<std::string>&)> m_dismissedVersionSetter;
    std::optional<std::string> m_pendingVersion;
    std::string m_pendingNotes;
    Reply m_updateReply;
    Reply m_installReply;
};

} // namespace orvella
