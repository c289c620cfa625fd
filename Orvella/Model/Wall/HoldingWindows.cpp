/*
 * Supplies waiting-screen windows that draw nothing, so that the wall's controller can run without
 * an interface.
 */
#include "Orvella/Model/Wall/HoldingWindows.h"

namespace orvella {

namespace {
class HeadlessHoldingWindow final : public HoldingWindow {};

class HeadlessHoldingWindowFactory final : public HoldingWindowFactory {
public:
    // Returns an object for every call, even for a null screen, so counts of open windows still
    // match the screens asked for.
    std::unique_ptr<HoldingWindow> makeWindow(QScreen*, const BrandProfile&, const CustomerBranding&,
                                              const std::optional<QImage>&) override
    {
        return std::make_unique<HeadlessHoldingWindow>();
    }
    void hidePointerUntilMoved() override {}
};
} // namespace

std::shared_ptr<HoldingWindowFactory> HoldingWindowFactory::headless()
{
    return std::make_shared<HeadlessHoldingWindowFactory>();
}

} // namespace orvella
