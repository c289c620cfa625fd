#include "Orvella/Model/Wall/HoldingWindows.h"

namespace orvella {

namespace {
class HeadlessHoldingWindow final : public HoldingWindow {};

class HeadlessHoldingWindowFactory final : public HoldingWindowFactory {
public:
    std::unique_ptr<HoldingWindow> makeWindow(QScreen*, const BrandProfile&, const CustomerBranding&,
                                              const std::optional<QImage>&) override
    {
        return std::make_unique<HeadlessHoldingWindow>();
    }
    void hidePointerUntilMoved() override {}
};

std::shared_ptr<HoldingWindowFactory>& installed()
{
    static std::shared_ptr<HoldingWindowFactory> factory = std::make_shared<HeadlessHoldingWindowFactory>();
    return factory;
}
} // namespace

HoldingWindowFactory& HoldingWindowFactory::current() { return *installed(); }

void HoldingWindowFactory::install(std::shared_ptr<HoldingWindowFactory> factory)
{
    installed() = factory ? std::move(factory) : std::make_shared<HeadlessHoldingWindowFactory>();
}

} // namespace orvella
