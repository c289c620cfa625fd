#include "Player/Views/PlayerWindow.h"

#include "Player/Views/PlayerHoldingView.h"

#include "Platform/DisplayConnection.h"
#include "Platform/WindowsShownInTurn.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace player {

KeyInterceptingWindow::KeyInterceptingWindow(PlayerWindowServices services, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setMouseTracking(true);
}

KeyInterceptingWindow::~KeyInterceptingWindow()
{
    if (isWindow())
        platform::DisplayConnection::letFramesSettle();
}

void KeyInterceptingWindow::placeOnScreen(QScreen* screen)
{
    m_screen = screen;
    platform::WindowHints& hints = m_services.hints;
    // A service may run on another workspace than the one the player was started on.
    hints.keepAboveOnEveryWorkspace(*this);
    if (screen)
        hints.showFullScreenOn(*this, *screen);
    else
        showFullScreen();
}

bool KeyInterceptingWindow::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return true;
    return QWidget::event(event);
}

PlayerWindow::PlayerWindow(PlayerWindowServices services, std::shared_ptr<platform::WindowsShownInTurn> inTurn,
                           QWidget* parent)
    : KeyInterceptingWindow(services, parent), m_inTurn(std::move(inTurn))
{
}

PlayerWindow::~PlayerWindow()
{
    if (m_inTurn)
        m_inTurn->forget(*this);
}

void PlayerWindow::comeUpOn(QScreen* screen, bool first, bool inTurn)
{
    m_screen = screen;
    comeUp(first, inTurn);
}

void PlayerWindow::comeUp(bool first, bool inTurn)
{
    const auto place = [this, first] {
        placeOnScreen(m_screen);
        raise();
        if (first)
            activateWindow();
    };
    if (!inTurn || !m_inTurn || !isHidden()) {
        place();
        return;
    }
    // Sized for its screen now, so that its picture is scaled for it while it waits.
    if (m_screen) {
        setScreen(m_screen);
        setGeometry(m_screen->geometry());
    }
    // Brought up together, the windows' first paints (a 4K photo among them) came in one turn of
    // the loop, which held the player's main thread past what a busy computer allows.
    // The first screen's window comes first, so that it leads the show's windows and keeps the
    // keyboard, as it did when they came up together.
    m_inTurn->ask(*this, place, first);
}

void PlayerWindow::showImage(const QImage& image)
{
    if (m_holding)
        m_holding->hide();
    m_image = image;
    prepare();
}

void PlayerWindow::prepare()
{
    const auto serial = ++m_asked;
    const QRect target = pictureRect();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = target.size() * ratio;
    if (target.isEmpty() || m_image.size() == pixels) {
        m_scaling.drop();
        m_ready = target.isEmpty() ? QImage() : m_image;
        m_readyRect = target;
        m_readySerial = serial;
        update();
        return;
    }
    // Scaled on the paint, a 4K picture for a smaller screen held the main thread for a fifth of
    // a second on a busy computer at every change of photo.
    m_scaling = m_services.scaling.request(
        this,
        [image = m_image, pixels] {
            QImage scaled = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (scaled.format() != QImage::Format_RGB32 && scaled.format() != QImage::Format_ARGB32_Premultiplied)
                scaled = scaled.convertToFormat(scaled.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                         : QImage::Format_RGB32);
            return scaled;
        },
        [this, serial, target](QImage scaled) {
            // Video frames may come faster than they scale: any picture newer than the one shown
            // is shown.
            if (serial <= m_readySerial)
                return;
            m_ready = std::move(scaled);
            m_readyRect = target;
            m_readySerial = serial;
            update();
        });
}

void PlayerWindow::setHoldingContent(std::optional<engine::OpenedBundleBranding> branding, QImage logo)
{
    m_holdingBranding = std::move(branding);
    m_holdingLogo = std::move(logo);
}

void PlayerWindow::showHolding()
{
    if (!m_holding)
        m_holding = new PlayerHoldingView(m_holdingBranding, m_holdingLogo, this);
    m_holding->setGeometry(rect());
    m_holding->show();
    m_holding->raise();
}

bool PlayerWindow::isShown() const
{
    // Qt draws a window as the server first shows it, before the loop turns again.
    return !isHidden() && windowHandle() && windowHandle()->isExposed();
}

void PlayerWindow::putAway()
{
    if (m_inTurn)
        m_inTurn->forget(*this);
    hide();
}

void PlayerWindow::bringBack(bool first) { comeUp(first, true); }

PlayerHoldingView* PlayerWindow::holdingView() const
{
    return m_holding && !m_holding->isHidden() ? m_holding : nullptr;
}

QRect PlayerWindow::pictureRect() const
{
    if (m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0)
        return {};
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void PlayerWindow::resizeEvent(QResizeEvent* event)
{
    prepare();
    if (m_holding)
        m_holding->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void PlayerWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_ready.isNull() || m_ready.hasAlphaChannel()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        // Black only beside the picture: filling a 4K window under it held the main thread as
        // long again at every first showing.
        for (const QRect& band : QRegion(rect()).subtracted(m_readyRect))
            painter.fillRect(band, Qt::black);
    }
    if (!m_ready.isNull())
        painter.drawImage(m_readyRect, m_ready); // pixel for pixel: it was made at this size
}

} // namespace player
