#pragma once

#include "DisplayEngine/Core/BrandOverlaySettings.h"
#include "Orvella/Model/Branding/BrandingStore.h"
#include "Orvella/Model/Branding/CustomerBranding.h"

#include <QImage>
#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace engine {
class BrandOverlayImageCache;
}

namespace orvella {

// The funeral home's branding: its texts, its logo file and the corner mark, kept by the
// branding store beside the logo and handed to the wall whenever it is saved. Main thread only.
class BrandingModel final : public QObject {
    Q_OBJECT
public:
    // Hands the branding and logo to the wall, which keeps them for the holding windows it makes.
    using ToWall = std::function<void(CustomerBranding, std::optional<QImage>)>;

    // `overlayImages` is the engine's cache of decoded logos, told when the logo file changes.
    BrandingModel(BrandingStoring& store, ToWall toWall, engine::BrandOverlayImageCache& overlayImages,
                  QObject* parent = nullptr);

    const CustomerBranding& branding() const { return m_branding; }
    const std::optional<QImage>& logoImage() const { return m_logoImage; }
    const std::string& logoLine() const { return m_logoLine; }
    // The folder holding "branding.json" and the logo; absent without a file-backed store.
    std::optional<std::filesystem::path> storageFolder() const;
    engine::BrandOverlaySettings engineOverlay() const;
    bool showsOnControlWindow() const;

    void loadLogo();
    void syncToPlayback();
    // The brand section writes an edit, then saves it.
    void setBranding(CustomerBranding branding);
    void save();
    void useLogo(const std::filesystem::path& file);
    void removeLogo();

signals:
    void changed();

private:
    BrandingStoring& m_store;
    ToWall m_toWall;
    engine::BrandOverlayImageCache& m_overlayImages;
    CustomerBranding m_branding;
    std::optional<QImage> m_logoImage;
    std::string m_logoLine = "No logo chosen";
};

} // namespace orvella
