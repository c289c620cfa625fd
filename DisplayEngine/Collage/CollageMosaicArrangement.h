#pragma once

#include "DisplayEngine/Collage/CollageArrangement.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"

#include <QRectF>

#include <memory>
#include <vector>

namespace engine {

// The mosaic: six tiles in one of four mirrored variants of a template, one tile changing at a
// time, and the variant turning on its own clock when the settings ask for it.
class CollageMosaicArrangement final : public CollageArrangement {
public:
    CollageMosaicArrangement(CollageWallHost& wall, CollageSlideshowSettingsStore& settings);

    // The six unit rectangles of the mosaic and their four mirrored variants.
    static const std::vector<QRectF>& baseTemplate();
    static std::vector<QRectF> variant(int index);

    void startAfresh() override;
    void resetClock() override { m_layoutClock = 0; }
    void tick(double elapsed) override;
    void advance(bool automatic) override;
    void place(QSizeF size, double time, CollageWallLayout& layout) const override;

private:
    CollageSlideshowSettingsStore& m_settings;
    double m_layoutClock = 0;
};

// Made for its layout's row (`Core/CollageLayouts.def`).
std::unique_ptr<CollageArrangement> makeCollageMosaicArrangement(CollageWallHost& wall,
                                                                const CollageArrangementServices& services);

} // namespace engine
