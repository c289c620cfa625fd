#pragma once

#include "Orvella/Model/Wall/HoldingWindows.h"

#include <QWidget>

#include <memory>

class QApplication;

namespace platform {
class WindowHints;
}

namespace orvella {

class HoldingView;

// A borderless window over one whole screen, above ordinary windows. It takes the pointer, so
// that it can hide it, and the keyboard when given it, never by showing.
class HoldingWindowView final : public HoldingWindow {
public:
    HoldingWindowView(QScreen* screen, const BrandProfile& brand, const CustomerBranding& branding,
                      const std::optional<QImage>& logo, platform::WindowHints& hints);
    ~HoldingWindowView() override;

    QWidget& window() const { return *m_window; }
    const HoldingView& view() const { return *m_view; }

private:
    std::unique_ptr<QWidget> m_window;
    HoldingView* m_view = nullptr;
};

// The factory that makes real holding windows, placed through `hints`; the pointer it hides
// shows again at the first movement `application` hears. Both outlive it.
std::shared_ptr<HoldingWindowFactory> makeHoldingWindowFactory(platform::WindowHints& hints, QApplication& application);

} // namespace orvella
