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

// Makes the waiting-screen windows. The interface installs the real one at start-up; until
// then (and in model tests) a window is a record of what would have been shown.
class HoldingWindowFactory {
public:
    virtual ~HoldingWindowFactory() = default;
    virtual std::unique_ptr<HoldingWindow> makeWindow(QScreen* screen, const BrandProfile& brand,
                                                      const CustomerBranding& branding,
                                                      const std::optional<QImage>& logo) = 0;
    // Hides the pointer over the wall's windows (waiting screens or slideshows) until the
    // mouse next moves.
    virtual void hidePointerUntilMoved() = 0;

    static HoldingWindowFactory& current();
    // nullptr restores the recording factory.
    static void install(std::shared_ptr<HoldingWindowFactory> factory);
};

} // namespace orvella
