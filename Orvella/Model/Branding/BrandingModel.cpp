/*
 * Holds the current branding and its decoded logo, and passes both on to the store, the wall and
 * whoever listens for changes. Construction loads the branding but not the logo, which stays empty
 * until loadLogo is called. Edits go through setBranding and then save; choosing or removing a
 * logo saves, decodes and hands over in one go.
 */
#include "Orvella/Model/Branding/BrandingModel.h"

#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "Orvella/Model/AppLog.h"
#include "Orvella/Model/Branding/EngineBranding.h"
#include "Orvella/Model/Branding/LogoImporter.h"
#include "Platform/Imaging/ImageDecoder.h"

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
    return {};
}
} // namespace

BrandingModel::BrandingModel(BrandingStoring& store, ToWall toWall, engine::BrandOverlayImageCache& overlayImages,
                             QObject* parent)
    : QObject(parent), m_store(store), m_toWall(std::move(toWall)), m_overlayImages(overlayImages),
      m_branding(store.load())
{
}

// Only the JSON store has a folder. With another store there is no logo to load, and choosing one
// does nothing.
std::optional<std::filesystem::path> BrandingModel::storageFolder() const
{
    if (const auto* store = dynamic_cast<const JsonBrandingStore*>(&m_store))
        return store->storageFolder();
    return std::nullopt;
}

engine::BrandOverlaySettings BrandingModel::engineOverlay() const
{
    // Qualified because the method's own name hides the free function.
    return orvella::engineOverlay(m_branding, storageFolder());
}

void BrandingModel::loadLogo()
{
    const auto folder = storageFolder();
    const auto path = m_branding.safeLogoPath();
    // Cleared first, so each path that fails below leaves no image from an earlier logo.
    m_logoImage.reset();
    m_logoLine = noLogo;
    if (folder && path) {
        const auto file = *folder / *path;
        // The file may have changed under the same path, and an image cached from its earlier
        // contents would be stale.
        m_overlayImages.invalidate(file.string());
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
                // A logo of 800 by 600 pixels reads "PNG · 800 × 600", even where the decoded
                // image was scaled down.
                const QSize size = header->displayedSize;
                m_logoImage = std::move(decoded->image);
                m_logoLine = "PNG \u00B7 " + std::to_string(size.width()) + " \u00D7 " + std::to_string(size.height());
            }
        }
    }
    emit changed();
}

void BrandingModel::syncToPlayback() { m_toWall(m_branding, m_logoImage); }

void BrandingModel::setBranding(CustomerBranding branding)
{
    // Changes memory only: neither the store nor the wall learns of it until save.
    m_branding = std::move(branding);
    emit changed();
}

void BrandingModel::save()
{
    // Normalised first, so that the store, the wall and the listeners get the same values.
    m_branding = m_branding.normalized();
    m_store.save(m_branding);
    syncToPlayback();
    emit changed();
}

void BrandingModel::useLogo(const std::filesystem::path& file)
{
    const auto folder = storageFolder();
    if (!folder)
        return;
    const auto result = LogoImporter::importLogo(file, *folder);
    if (const auto* failure = std::get_if<LogoImportFailure>(&result)) {
        // Only the line changes; the branding and the image held here stay as they were.
        m_logoLine = failureSentence(*failure);
        emit changed();
        return;
    }
    const auto& imported = std::get<LogoImport>(result);
    // The first logo switches the corner mark on; a replacement keeps the user's choice.
    if (!m_branding.logoFile)
        m_branding.overlay.enabled = true;
    // Set after the test above, which relies on the old value to recognise a first logo.
    m_branding.logoFile = imported.relativePath;
    m_branding.logoOriginalName = imported.originalName;
    // This already calls the wall, but with the previous image. loadLogo then decodes the new
    // file, found through the path just set, and the second hand-over delivers it.
    save();
    loadLogo();
    syncToPlayback();
}

void BrandingModel::removeLogo()
{
    if (const auto folder = storageFolder())
        LogoImporter::removeLogo(*folder);
    // With no file recorded, the next logo chosen counts as a first one and switches the corner
    // mark on again.
    m_branding.logoFile.reset();
    m_branding.logoOriginalName.reset();
    m_branding.overlay.enabled = false;
    save();
    // Without a path this only clears the image and resets the line, so the hand-over that follows
    // takes the logo off the wall.
    loadLogo();
    syncToPlayback();
}

bool BrandingModel::showsOnControlWindow() const { return m_branding.hasContent() && m_branding.showOnControlWindow; }

} // namespace orvella
