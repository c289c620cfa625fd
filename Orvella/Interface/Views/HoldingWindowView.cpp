#include "Orvella/Interface/Views/HoldingWindowView.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/HoldingView.h"
#include "Platform/WindowHints.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace orvella {

namespace {

// Shows the pointer again at the first movement of the mouse.
class PointerRestorer final : public QObject {
public:
    static void hideUntilMoved()
    {
        static auto* restorer = new PointerRestorer;
        if (restorer->m_hidden)
            return;
        restorer->m_hidden = true;
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        qApp->installEventFilter(restorer);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove && m_hidden) {
            m_hidden = false;
            qApp->removeEventFilter(this);
            QGuiApplication::restoreOverrideCursor();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_hidden = false;
};

class WidgetHoldingWindowFactory final : public HoldingWindowFactory {
public:
    std::unique_ptr<HoldingWindow> makeWindow(QScreen* screen, const BrandProfile& brand,
                                              const CustomerBranding& branding,
                                              const std::optional<QImage>& logo) override
    {
        return std::make_unique<HoldingWindowView>(screen, brand, branding, logo);
    }
    void hidePointerUntilMoved() override { PointerRestorer::hideUntilMoved(); }
};

} // namespace

HoldingWindowView::HoldingWindowView(QScreen* screen, const BrandProfile& brand, const CustomerBranding& branding,
                                     const std::optional<QImage>& logo)
    : m_window(new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                        Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput))
{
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
    auto& hints = platform::WindowHints::current();
    hints.keepAboveOnEveryWorkspace(*m_window);
    if (screen)
        hints.showFullScreenOn(*m_window, *screen);
    else
        m_window->show();
    m_window->raise();
}

HoldingWindowView::~HoldingWindowView() { m_window->hide(); }

void installHoldingWindowFactory() { HoldingWindowFactory::install(std::make_shared<WidgetHoldingWindowFactory>()); }

} // namespace orvella
