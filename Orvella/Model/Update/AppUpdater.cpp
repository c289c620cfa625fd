/*
 * Runs an update from the feed to the restart. check fetches the feed, received judges it and
 * offers a newer release, answer starts the download, downloaded verifies and unpacks it, and
 * installAnswer installs it and quits. Each stage hands the next one on as a callback, and
 * failures once the user has chosen to install end in failInstallation. m_checking and
 * m_installing keep a second check or installation from starting beside the first.
 */
#include "Orvella/Model/Update/AppUpdater.h"

#include "Orvella/Model/Update/UpdateVersion.h"
#include "Platform/Hashing.h"

#include <QCoreApplication>

namespace orvella {

namespace fs = std::filesystem;

FeedUpdater::FeedUpdater(UpdateFeedSettings settings, std::string currentVersion,
                         std::shared_ptr<UpdateTransport> transport, std::shared_ptr<UpdateInstalling> installer,
                         fs::path downloadParent, UpdaterUserDriver& driver, UpdaterDelegate& delegate)
    : m_settings(std::move(settings)), m_currentVersion(std::move(currentVersion)), m_transport(std::move(transport)),
      m_installer(std::move(installer)), m_downloadParent(std::move(downloadParent)), m_driver(driver),
      m_delegate(delegate), m_quit([] { QCoreApplication::quit(); })
{
}

// Callbacks given to the transport and the driver hold only a weak pointer to this flag and test
// it before they touch the object. Clearing it also stops one that can still lock the pointer
// while the members are being destroyed.
FeedUpdater::~FeedUpdater()
{
    *m_alive = false;
}

// Only checks the key and contacts nothing. A 32-byte key is 44 characters of Base64, padding
// included.
bool FeedUpdater::start(std::string& error)
{
    const auto key = QByteArray::fromBase64Encoding(QByteArray::fromStdString(m_settings.publicKey),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != 32) {
        error = "the update signing key is not a 32-byte Ed25519 key";
        return false;
    }
    return true;
}

void FeedUpdater::check()
{
    if (m_checking)
        return; // the check under way answers this one too
    if (m_installing) {
        m_delegate.updaterDidAbort({UpdaterError::Kind::unreadable, "An update is already being installed."});
        return;
    }
    m_checking = true;
    std::weak_ptr<bool> alive = m_alive;
    m_transport->fetch(m_settings.feedURL, UpdateItem::maxFeedBytes, [this, alive](UpdateTransport::Response response) {
        if (const auto living = alive.lock(); living && *living)
            received(response);
    });
}

void FeedUpdater::received(const UpdateTransport::Response& response)
{
    // Cleared before anyone is told the result: a waiter may ask for a new check from inside the
    // callbacks below, and check would otherwise return without fetching.
    m_checking = false;
    if (!response.reached) {
        const UpdaterError error{UpdaterError::Kind::unreachable, response.error};
        m_driver.showUpdaterError(error);
        m_delegate.updaterDidAbort(error);
        return;
    }
    // Stays empty when the transport reports an error or the feed is not accepted with the public
    // key. Both cases, and a version that does not parse, end in the same unreadable error below.
    std::optional<UpdateItem> item;
    if (response.error.empty())
        item = UpdateItem::fromFeed(std::string_view(response.body.constData(), std::size_t(response.body.size())),
                                    m_settings.publicKey);
    const auto found = item ? UpdateVersion::parse(item->displayVersion) : std::nullopt;
    if (!found) {
        const UpdaterError error{UpdaterError::Kind::unreadable, "The update feed is not a signed release."};
        m_driver.showUpdaterError(error);
        m_delegate.updaterDidAbort(error);
        return;
    }
    // Never offer a release that is not newer: a replayed old feed cannot downgrade us.
    const auto current = UpdateVersion::parse(m_currentVersion);
    if (current && *found <= *current) {
        m_driver.showUpdateNotFound();
        m_delegate.updaterDidNotFindUpdate();
        return;
    }
    m_delegate.updaterDidFindValidUpdate(*item);
    std::weak_ptr<bool> alive = m_alive;
    // The reply can run long after this function has returned, so it carries its own copy of the
    // item.
    m_driver.showUpdateFound(*item, [this, alive, offered = *item](UpdateChoice choice) {
        if (const auto living = alive.lock(); living && *living)
            answer(offered, choice);
    });
}

void FeedUpdater::answer(UpdateItem item, UpdateChoice choice)
{
    // Any choice but install ends the offer without a message, and a second install reply during
    // an installation is ignored.
    if (choice != UpdateChoice::install || m_installing)
        return;
    if (!m_installer || !m_installer->canReplace()) {
        failInstallation("Version " + item.displayVersion +
                         " is available. This copy shares its folder with other programs, so install the new "
                         "version the way this one was installed.");
        return;
    }
    std::string why;
    m_download = UpdateDownload::create(m_downloadParent, why);
    if (!m_download) {
        failInstallation(why);
        return;
    }
    // Set before the driver and the transport are called, so a check or another reply that arrives
    // from here on is turned away.
    m_installing = true;
    m_driver.showDownloadInitiated();
    std::weak_ptr<bool> alive = m_alive;
    const auto living = [alive] {
        const auto flag = alive.lock();
        return flag && *flag;
    };
    m_transport->download(
        item.url, m_download->descriptor(), item.size,
        [this, living](std::int64_t length) {
            // Lengths are signed, and zero or less is dropped before the cast: -1 would become
            // 18,446,744,073,709,551,615 as an unsigned count.
            if (living() && length > 0)
                m_driver.showDownloadDidReceiveExpectedContentLength(std::uint64_t(length));
        },
        [this, living](std::int64_t length) {
            if (living() && length > 0)
                m_driver.showDownloadDidReceiveData(std::uint64_t(length));
        },
        [this, living, item](UpdateTransport::Response response) {
            if (living())
                downloaded(item, response);
        });
}

void FeedUpdater::downloaded(const UpdateItem& item, const UpdateTransport::Response& response)
{
    // The archive file goes whatever happens next; only the unpacked copy is kept.
    const std::unique_ptr<UpdateDownload> download = std::move(m_download);
    if (!response.reached || !response.error.empty()) {
        failInstallation("The update couldn’t be downloaded, so nothing was changed.");
        return;
    }
    // Nothing is unpacked before the archive is exactly what the signed feed announced, and what
    // is unpacked is the very file that was checked.
    const auto digest = platform::sha256Descriptor(download->descriptor());
    // The size, the hash and the item's signature must all hold. The hash is compared as text in
    // lowercase hex, so item.sha256 has to be lowercase too.
    if (!digest || std::int64_t(digest->size) != item.size || platform::lowercaseHex(digest->digest) != item.sha256 ||
        !item.verify(m_settings.publicKey)) {
        failInstallation("The downloaded update didn’t pass its checks, so nothing was changed.");
        return;
    }
    m_driver.showDownloadDidStartExtractingUpdate();
    std::string why;
    const bool prepared = m_installer->prepare(download->descriptor(), why);
    if (!prepared) {
        failInstallation(why);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // m_installing stays true while the user decides, so a check made in the meantime is aborted
    // instead of offering a second update.
    m_driver.showReadyToInstallAndRelaunch([this, alive](UpdateChoice choice) {
        if (const auto living = alive.lock(); living && *living)
            installAnswer(choice);
    });
}

void FeedUpdater::installAnswer(UpdateChoice choice)
{
    // Declining has to release m_installing, or no later check or installation could start.
    if (choice != UpdateChoice::install) {
        m_installing = false;
        return;
    }
    m_driver.showInstallingUpdate();
    std::string why;
    if (!m_installer->installAndRelaunch(why)) {
        failInstallation(why);
        return;
    }
    m_installing = false;
    if (m_quit)
        m_quit();
}

// Frees m_installing first, so a callback below can already start a new check. The driver gets the
// message before the dismissal, and the delegate is told last.
void FeedUpdater::failInstallation(const std::string& message)
{
    m_installing = false;
    const UpdaterError error{UpdaterError::Kind::installFailed, message};
    m_driver.showUpdaterError(error);
    m_driver.dismissUpdateInstallation();
    m_delegate.updaterDidAbort(error);
}

} // namespace orvella
