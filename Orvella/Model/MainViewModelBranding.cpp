/*
 * Keeps the branding in step between the view model, its store and playback, and carries the
 * login-start and export state beside it. A chosen logo is imported into the store's folder,
 * recorded in m_branding, saved, then decoded from that folder into m_logoImage and m_logoLine.
 * Playback receives m_branding and m_logoImage as a pair, so it must be handed them again once
 * either has changed. Without a JSON store there is no folder, and a logo can be neither chosen
 * nor loaded.
 */
#include "Orvella/Model/MainViewModel.h"

#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "Orvella/Model/AppLog.h"
#include "Orvella/Model/BrandProfile.h"
#include "Orvella/Model/LogoImporter.h"
#include "Platform/Imaging/ImageDecoder.h"

#include <QDir>

namespace orvella {

namespace {
constexpr const char* noLogo = "No logo chosen";
constexpr const char* logoMissing = "Logo file missing";

std::string failureSentence(LogoImportFailure failure)
{
    switch (failure) {
    case LogoImportFailure::unsupportedFormat:
        return "That file type can't be used. PNG, JPEG, GIF, BMP, TIFF or WebP will work.";
    case LogoImportFailure::vectorNotSupported:
        return "That's a vector file. Save it as a PNG with a transparent background and choose it again.";
    case LogoImportFailure::undecodable:
        return "That image couldn't be opened. It may be damaged.";
    case LogoImportFailure::tooSmall:
        return "That image is too small to show on a screen — 512 pixels or larger works best.";
    case LogoImportFailure::writeFailed:
        return "The logo couldn't be saved. There may be no room left on the disk.";
    }
    // The switch has no default, so a compiler that checks enum switches can warn when a new
    // failure lacks a sentence. A value outside the cases gives an empty line.
    return {};
}

// Compares text alone: links and ".." are not resolved, so both paths should come in absolute and
// normalized.
bool isInside(const std::string& path, const std::string& folder)
{
    // An empty folder holds nothing, and back() below needs at least one character.
    if (folder.empty())
        return false;
    // The closing slash keeps siblings out: "/tmp" holds "/tmp/a" but not "/tmpfiles/a".
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path == folder || path.starts_with(prefix);
}
} // namespace

std::optional<std::filesystem::path> MainViewModel::storageFolder() const
{
    // Any other kind of store, or none, makes the cast null, and callers then treat logos as
    // unavailable.
    if (const auto* store = dynamic_cast<const JsonBrandingStore*>(m_brandingStore.get()))
        return store->storageFolder();
    return std::nullopt;
}

// Starts from "no logo" and fills the image in only on success, so an old picture never outlives a
// failed load. Playback isn't told here; a caller that changed the logo syncs afterwards.
void MainViewModel::loadLogo()
{
    const auto folder = storageFolder();
    const auto path = m_branding.safeLogoPath();
    m_logoImage.reset();
    m_logoLine = noLogo;
    if (folder && path) {
        const auto file = *folder / *path;
        // A file whose content changed under the same name must not be shown from what the cache
        // held for that path.
        engine::BrandOverlayImageCache::shared().invalidate(file.string());
        // With an error_code, exists() doesn't throw; a path that can't be examined counts as
        // missing.
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            m_logoLine = logoMissing;
            AppLog::write("Branding logo file is missing at " + file.string() + "; no logo will be shown.");
        } else {
            // The importer keeps logos small; a larger file put there by hand is still decoded
            // at a bounded size, while the line reports the file's own pixels.
            const auto header = platform::readImageHeader(file);
            auto decoded = platform::decodeImage(file, LogoImporter::maximumSide * 2);
            if (!header || !decoded || decoded->image.isNull() || decoded->image.width() <= 0) {
                m_logoLine = logoMissing;
                AppLog::write("Branding logo could not be decoded at " + file.string() + "; no logo will be shown.");
            } else {
                const QSize size = header->displayedSize;
                m_logoImage = std::move(decoded->image);
                m_logoLine = "PNG \u00B7 " + std::to_string(size.width()) + " \u00D7 " + std::to_string(size.height());
            }
        }
    }
    emit changed();
}

void MainViewModel::syncBrandingToPlayback() { m_playback->setBranding(m_branding, m_logoImage); }

// Changes the view model only; the store and playback keep the earlier branding until saveBranding
// runs.
void MainViewModel::setBranding(CustomerBranding branding)
{
    m_branding = std::move(branding);
    emit changed();
}

void MainViewModel::saveBranding()
{
    // Normalized first, so the view model, the store and playback all hold the same value.
    m_branding = m_branding.normalized();
    m_brandingStore->save(m_branding);
    syncBrandingToPlayback();
    emit changed();
}

void MainViewModel::chooseLogo()
{
    if (!storageFolder())
        return;
    OpenPanelRequest request;
    request.kind = OpenPanelRequest::Kind::file;
    request.message = "Choose the logo for this funeral home.";
    // The vector documents too, so that choosing one says why it can't be used; what is then
    // accepted is the importer's decision.
    request.allowedExtensions = {"png",  "jpg",  "jpeg", "gif", "bmp", "tif", "tiff", "svg",
                                 "webp", "heic", "heif", "pdf", "eps", "ai",  "svgz"};
    request.anyImage = true;
    if (const auto file = m_openPanel->choose(request))
        useLogo(*file);
}

// A failed import changes only the logo line; the branding and the image in use stay as they were.
void MainViewModel::useLogo(const std::filesystem::path& file)
{
    const auto folder = storageFolder();
    if (!folder)
        return;
    const auto result = LogoImporter::importLogo(file, *folder);
    if (const auto* failure = std::get_if<LogoImportFailure>(&result)) {
        m_logoLine = failureSentence(*failure);
        emit changed();
        return;
    }
    const auto& imported = std::get<LogoImport>(result);
    // The first logo switches the corner mark on; a replacement keeps the user's choice.
    if (!m_branding.logoFile)
        m_branding.overlay.enabled = true;
    m_branding.logoFile = imported.relativePath;
    m_branding.logoOriginalName = imported.originalName;
    // The order matters: saveBranding hands playback the new settings with the previous
    // m_logoImage, loadLogo then decodes the new file, and the last sync sends the two that belong
    // together.
    saveBranding();
    loadLogo();
    syncBrandingToPlayback();
}

void MainViewModel::removeLogo()
{
    if (const auto folder = storageFolder())
        LogoImporter::removeLogo(*folder);
    // With logoFile cleared, the next logo counts as a first one again and useLogo switches the
    // corner mark back on.
    m_branding.logoFile.reset();
    m_branding.logoOriginalName.reset();
    m_branding.overlay.enabled = false;
    saveBranding();
    loadLogo();
    syncBrandingToPlayback();
}

bool MainViewModel::showsBrandingOnControlWindow() const
{
    return m_branding.hasContent() && m_branding.showOnControlWindow;
}

std::string MainViewModel::displayNameHint(const std::string& name)
{
    return "Shown on the waiting screen in place of " + name + ". Leave it blank to keep the " + name + " name.";
}

void MainViewModel::setStartWithLogin(bool wanted)
{
    // The answer of setEnabled, not the wish, is shown and saved: if true is wanted and false
    // comes back, the setting stays off.
    const bool now = m_autoStart->setEnabled(wanted);
    m_startWithLogin = now;
    m_config.startWithLogin = now;
    saveConfig();
    emit changed();
}

bool MainViewModel::isRemovableOrTemporaryLocation(const std::string& path)
{
    for (const char* root : {"/media", "/run/media", "/mnt", "/tmp", "/var/tmp"}) {
        if (isInside(path, root))
            return true;
    }
    // Qt takes this folder from TMPDIR on Unix when that is set, so it can lie outside the fixed
    // roots above.
    return isInside(path, QDir::tempPath().toStdString());
}

std::optional<std::string> MainViewModel::autoStartHint() const
{
    if (isWallUp() || !isRemovableOrTemporaryLocation(m_bundlePathProvider()))
        return std::nullopt;
    return "Move Orvella to a permanent folder for reliable auto-start.";
}

bool MainViewModel::canBeginExport() const { return !isWallUp() && !m_exportSnapshot; }

void MainViewModel::beginExport()
{
    if (!canBeginExport())
        return;
    // The snapshot doubles as the mark of a running export: while it is set canBeginExport answers
    // false, until endExport clears it. It is filled before either signal, so a directly connected
    // slot finds it ready.
    m_exportSnapshot = ExportSnapshot{m_media.items(), EnginePlan(m_config), m_branding, storageFolder(),
                                    BrandProfile::current().name, m_appVersionProvider()};
    emit changed();
    emit exportRequested();
}

void MainViewModel::endExport()
{
    if (!m_exportSnapshot)
        return;
    m_exportSnapshot.reset();
    emit changed();
}

} // namespace orvella
