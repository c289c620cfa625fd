#include "Orvella/Interface/Views/HoldingWindowView.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/HoldingView.h"
#include "Platform/WindowHints.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace orvella {

namespace {

// The pointer is hidden on the wall's windows themselves: an application-wide cursor does not
// reach a window the pointer is not in, and on X11 only a window that takes the pointer can
// give it its look. The first movement over any of them shows it again on all.
class PointerRestorer final : public QObject {
public:
    explicit PointerRestorer(QApplication& application) : m_application(application) {}

    void hideOn(const std::vector<QPointer<QWidget>>& windows)
    {
        for (const auto& window : windows) {
            if (window) {
                window->setCursor(Qt::BlankCursor);
                m_windows.push_back(window);
            }
        }
        m_application.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove && watched->isWindowType()) {
            m_application.removeEventFilter(this);
            for (const auto& window : std::exchange(m_windows, {})) {
                if (window)
                    window->unsetCursor();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QApplication& m_application;
    std::vector<QPointer<QWidget>> m_windows;
};

class WidgetHoldingWindowFactory final : public HoldingWindowFactory {
public:
    WidgetHoldingWindowFactory(platform::WindowHints& hints, QApplication& application)
        : m_hints(hints), m_application(application), m_restorer(application)
    {
    }

    std::unique_ptr<HoldingWindow> makeWindow(QScreen* screen, const BrandProfile& brand,
                                              const CustomerBranding& branding,
                                              const std::optional<QImage>& logo) override
    {
        return std::make_unique<HoldingWindowView>(screen, brand, branding, logo, m_hints);
    }
    // The wall's windows are the program's shown windows that stay above others.
    void hidePointerUntilMoved() override
    {
        // A wall's window may come up a moment after the wall starts, once the memory of its
        // picture is in place: shown or not yet, it takes the hidden pointer.
        std::vector<QPointer<QWidget>> wall;
        for (QWidget* window : m_application.topLevelWidgets()) {
            if (window->windowFlags() & Qt::WindowStaysOnTopHint)
                wall.emplace_back(window);
        }
        m_restorer.hideOn(wall);
    }

private:
    platform::WindowHints& m_hints;
    QApplication& m_application;
    PointerRestorer m_restorer;
};

} // namespace

HoldingWindowView::HoldingWindowView(QScreen* screen, const BrandProfile& brand, const CustomerBranding& branding,
                                     const std::optional<QImage>& logo, platform::WindowHints& hints)
    : m_window(new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint))
{
    // The first waiting screen shown takes the keyboard as it goes full screen, so that the
    // desktop's panels stay under it; the others show beside it without.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setWindowTitle(QString::fromStdString(brand.name));
    QPalette ground = m_window->palette();
    ground.setColor(QPalette::Window, Theme::background());
    m_window->setPalette(ground);
    m_window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new HoldingView(brand, branding, logo, m_window.get());
    layout->addWidget(m_view);
    // Above the desktop and its panels, on every workspace, like the slideshow windows.
    hints.keepAboveOnEveryWorkspace(*m_window);
    if (screen)
        hints.showFullScreenOn(*m_window, *screen);
    else
        m_window->show();
    m_window->raise();
}

HoldingWindowView::~HoldingWindowView() { m_window->hide(); }

std::shared_ptr<HoldingWindowFactory> makeHoldingWindowFactory(platform::WindowHints& hints, QApplication& application)
{
    return std::make_shared<WidgetHoldingWindowFactory>(hints, application);
}

} // namespace orvella
