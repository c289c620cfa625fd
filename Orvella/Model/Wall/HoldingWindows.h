#pragma once

#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/Branding/CustomerBranding.h"

#include <QImage>

#include <memory>
#include <optional>

class QScreen;

namespace orvella {

// One waiting screen on one screen; destroying it takes it off the screen.
class HoldingWindow {
public:
    virtual ~HoldingWindow() = default;
};

// Makes the waiting-screen windows: the interface's real ones, which the program's start-up
// hands the wall's controller, or `headless()` ones (model tests), records of what would have
// been shown.
class HoldingWindowFactory {
public:
    virtual ~HoldingWindowFactory() = default;
    virtual std::unique_ptr<HoldingWindow> makeWindow(QScreen* screen, const BrandProfile& brand,
                                                      const CustomerBranding& branding,
                                                      const std::optional<QImage>& logo) = 0;
    // Hides the pointer over the wall's windows (waiting screens or slideshows) until the
    // mouse next moves.
    virtual void hidePointerUntilMoved() = 0;

    static std::shared_ptr<HoldingWindowFactory> headless();
};

} // namespace orvella
