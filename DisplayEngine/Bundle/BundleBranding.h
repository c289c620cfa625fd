#pragma once

#include "DisplayEngine/Core/BrandOverlaySettings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The funeral home's branding on its way into a bundle (the logo is a file to copy in) and
// out of one (the logo is a file inside the opened bundle). Both share one shape.
template <typename Tag>
class BundleBrandingRecord {
public:
    BundleBrandingRecord() = default;
    BundleBrandingRecord(std::optional<std::string> displayName, std::optional<std::filesystem::path> logo,
                         bool holding, BrandOverlaySettings overlay)
        : m_displayName(std::move(displayName)), m_logo(std::move(logo)), m_holding(holding), m_overlay(overlay)
    {
    }

    const std::optional<std::string>& displayName() const { return m_displayName; }
    void setDisplayName(std::optional<std::string> name) { m_displayName = std::move(name); }
    bool holding() const { return m_holding; }
    void setHolding(bool holding) { m_holding = holding; }
    const BrandOverlaySettings& overlay() const { return m_overlay; }
    void setOverlay(BrandOverlaySettings overlay) { m_overlay = std::move(overlay); }

    bool operator==(const BundleBrandingRecord&) const = default;

protected:
    std::optional<std::string> m_displayName;
    std::optional<std::filesystem::path> m_logo;
    bool m_holding = false;
    BrandOverlaySettings m_overlay;
};

// What the main program hands the writer: the logo is copied in as "assets/branding/logo.png".
class BundleBrandingWriteInput : public BundleBrandingRecord<BundleBrandingWriteInput> {
public:
    using BundleBrandingRecord::BundleBrandingRecord;
    const std::optional<std::filesystem::path>& logoSourceURL() const { return m_logo; }
    void setLogoSourceURL(std::optional<std::filesystem::path> file) { m_logo = std::move(file); }
};

// What the reader hands the player: the logo only when its file is safely inside the bundle.
class OpenedBundleBranding : public BundleBrandingRecord<OpenedBundleBranding> {
public:
    using BundleBrandingRecord::BundleBrandingRecord;
    using BundleBrandingRecord::displayName;
    const std::optional<std::filesystem::path>& logoURL() const { return m_logo; }
    void setLogoURL(std::optional<std::filesystem::path> file) { m_logo = std::move(file); }

    // A name that is more than white space, or a logo; holding and overlay do not count.
    bool hasContent() const;
    // The name without surrounding white space and line breaks, else the fallback unchanged.
    std::string displayName(std::string_view fallback) const;
};

} // namespace engine
