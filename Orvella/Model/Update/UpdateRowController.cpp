/*
 * Turns the updater's steps into one row state and carries the user's answer back through stored
 * replies. An offer stores the version and its reply; later steps reuse that version, and a ready
 * update stores a second reply. Every state change goes through show(), which keeps the wanted
 * state apart from the visible one, so the wall can cover the row without losing anything. Replies
 * are taken out of their slot before they are called, so each is answered at most once.
 */
#include "Orvella/Model/Update/UpdateRowController.h"

#include "Orvella/Model/Update/UpdateVersion.h"

#include <QRegularExpression>
#include <QString>

namespace orvella {

std::string ReleaseNotes::plainText(const std::optional<std::string>& description)
{
    if (!description)
        return {};
    // "<b>New</b> 2" becomes "New 2"; a "<" with no later ">" stays in the text.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    return QString::fromStdString(*description).remove(tag).trimmed().toStdString();
}

UpdateRowController::UpdateRowController(std::function<std::optional<std::string>()> dismissedVersionProvider,
                                         std::function<void(const std::optional<std::string>&)> dismissedVersionSetter,
                                         QObject* parent)
    : QObject(parent), m_dismissedVersionProvider(std::move(dismissedVersionProvider)),
      m_dismissedVersionSetter(std::move(dismissedVersionSetter))
{
}

std::unique_ptr<UpdateRowController> UpdateRowController::inert()
{
    return std::make_unique<UpdateRowController>([] { return std::optional<std::string>(); },
                                                 [](const std::optional<std::string>&) {});
}

void UpdateRowController::install()
{
    // The slot is emptied first because the reply may call back into this object and store the
    // next one. The row itself is left alone; the updater's following steps change it.
    if (m_updateReply) {
        Reply reply = std::exchange(m_updateReply, nullptr);
        reply(UpdateChoice::install);
    } else if (m_installReply) {
        Reply reply = std::exchange(m_installReply, nullptr);
        reply(UpdateChoice::install);
    }
}

void UpdateRowController::dismiss()
{
    // Recorded before the replies run, while the pending version is certain to be still set.
    if (m_pendingVersion && m_dismissedVersionSetter)
        m_dismissedVersionSetter(m_pendingVersion);
    // An unanswered offer is skipped, whereas an update already waiting to be installed is only
    // dismissed.
    if (Reply reply = std::exchange(m_updateReply, nullptr))
        reply(UpdateChoice::skip);
    if (Reply reply = std::exchange(m_installReply, nullptr))
        reply(UpdateChoice::dismiss);
    clearPending();
    show(UpdateRowState::hidden());
}

void UpdateRowController::installationDismissed()
{
    if (Reply reply = std::exchange(m_updateReply, nullptr))
        reply(UpdateChoice::dismiss);
    if (Reply reply = std::exchange(m_installReply, nullptr))
        reply(UpdateChoice::dismiss);
    clearPending();
    // A failure stays on the row until the next update or the user's "Not now".
    if (m_shown.kind != UpdateRowState::Kind::failed)
        show(UpdateRowState::hidden());
}

void UpdateRowController::wallStateChanged()
{
    show(m_shown);
}

void UpdateRowController::updateFound(const std::string& version, const std::optional<std::string>& description,
                                      bool userInitiated, Reply reply)
{
    const std::string notes = ReleaseNotes::plainText(description);
    // A check the user asked for shows even a dismissed version. Otherwise the updater gets its
    // answer at once and the row keeps what it had.
    if (!userInitiated && UpdateVersion::isDismissed(version, m_dismissedVersionProvider)) {
        if (reply)
            reply(UpdateChoice::dismiss);
        return;
    }
    m_pendingVersion = version;
    m_pendingNotes = notes;
    m_updateReply = std::move(reply);
    publish();
}

void UpdateRowController::publish()
{
    show(m_pendingVersion ? UpdateRowState::available(*m_pendingVersion, m_pendingNotes) : UpdateRowState::hidden());
}

void UpdateRowController::downloadStep(std::optional<double> progress)
{
    // A step arriving after the pending version was cleared is ignored, so it cannot bring a
    // dismissed row back.
    if (m_pendingVersion)
        show(UpdateRowState::downloading(*m_pendingVersion, progress));
}

void UpdateRowController::extractionStep()
{
    if (m_pendingVersion)
        show(UpdateRowState::extracting(*m_pendingVersion));
}

void UpdateRowController::readyStep(Reply reply)
{
    // With no version to show, the updater is answered straight away instead of being left
    // waiting.
    if (!m_pendingVersion) {
        if (reply)
            reply(UpdateChoice::dismiss);
        return;
    }
    m_installReply = std::move(reply);
    show(UpdateRowState::readyToInstall(*m_pendingVersion));
}

void UpdateRowController::failureStep(const std::string& message)
{
    show(UpdateRowState::failed(message));
}

void UpdateRowController::show(UpdateRowState state)
{
    m_shown = std::move(state);
    // Only the visible copy is masked; m_shown keeps the real state for wallStateChanged(). An
    // empty provider counts as no wall.
    UpdateRowState visible = m_wallUpProvider && m_wallUpProvider() ? UpdateRowState::hidden() : m_shown;
    // Progress going from 0.1 to 0.2 behind the wall compares hidden with hidden, so no signal is
    // sent.
    if (visible == m_state)
        return;
    // Stored before the signal so that a slot reading state() sees the new value.
    m_state = std::move(visible);
    emit stateChanged();
}

void UpdateRowController::clearPending()
{
    m_pendingVersion.reset();
    m_pendingNotes.clear();
}

} // namespace orvella
