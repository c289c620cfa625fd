#pragma once

#include "DisplayEngine/Screen/AnimationFrames.h"
#include "DisplayEngine/Core/BrandOverlaySettings.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace engine {

class BrandOverlayImageCache;

// The funeral home's logo in its corner, over everything else a slideshow screen shows. It
// fades in from invisible to its opacity when first shown, takes no pointer input and draws
// nothing when the overlay is off or its image is missing.
class BrandOverlayView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumFadeSeconds = 0.01;

    // The logo comes from `images`; it fades in on `scheduler`. Both outlive the view.
    BrandOverlayView(BrandOverlaySettings settings, double fadeInDuration, BrandOverlayImageCache& images,
                     platform::Scheduler& scheduler, QWidget* parent = nullptr);

    const BrandOverlaySettings& settings() const { return m_settings; }
    // Where the logo is drawn in this view; empty when nothing is drawn.
    QRectF logoRect() const;
    double currentOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::optional<QImage> logoImage() const;

    BrandOverlaySettings m_settings;
    BrandOverlayImageCache& m_images;
    double m_fadeInDuration;
    std::optional<AnimationRecord> m_fade;
    AnimationFrames m_frames;
};

} // namespace engine
