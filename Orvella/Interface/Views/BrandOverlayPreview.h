#pragma once

#include "Orvella/Model/Branding/CustomerBranding.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace orvella {

// How the logo mark will sit over a photograph on a slideshow screen, drawn with the same
// placement rule as the screens' own overlay. It ignores overlay.enabled: its host dims it.
class BrandOverlayPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize pictureSize{220, 124};

    BrandOverlayPreview(std::optional<QImage> image, BrandOverlayConfig overlay, std::optional<QImage> sample,
                        QWidget* parent = nullptr);

    void setContents(std::optional<QImage> image, BrandOverlayConfig overlay, std::optional<QImage> sample);

    // The logo's rectangle in the picture; empty when no logo is drawn.
    static QRectF logoFrame(const std::optional<QImage>& image, const BrandOverlayConfig& overlay);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> m_image;
    BrandOverlayConfig m_overlay;
    std::optional<QImage> m_sample;
};

// A checkerboard behind a logo, so its transparent parts can be seen: every square whose
// column and row add up to an even number is filled, the others show what lies behind.
class TransparencyChecker final : public QWidget {
    Q_OBJECT
public:
    explicit TransparencyChecker(double cell, QWidget* parent = nullptr);

    // The filled squares for an area of this size (the last row and column may be cut off).
    static std::vector<QRectF> filledSquares(QSizeF area, double cell);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cell;
};

} // namespace orvella
