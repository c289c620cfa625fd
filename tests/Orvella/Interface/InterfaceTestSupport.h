#pragma once

#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace orvella_testing {

using testing_support::waitUntil;

// A left click as the window system delivers it, to the widget under the point.
inline void click(QWidget& widget, QPoint point)
{
    QWidget* target = widget.childAt(point);
    while (target && target->testAttribute(Qt::WA_TransparentForMouseEvents))
        target = target->parentWidget();
    if (!target)
        target = &widget;
    const QPointF local = target->mapFrom(&widget, point);
    const QPointF global = widget.mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Clicks the first push button with this title inside the root.
inline bool clickButton(QWidget& root, const QString& title)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->text() == title && button->isVisibleTo(&root)) {
            button->click();
            return true;
        }
    return false;
}

inline QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

inline bool nearColour(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How bright the brightest pixel of a widget looks in a grab of `root`: the sum of its three
// channels. A button dimmed to an opacity over its ground scales this towards the ground's.
inline int brightestOf(const QImage& grab, const QWidget& root, const QWidget& widget)
{
    const qreal ratio = grab.devicePixelRatio();
    const QRect logical(widget.mapTo(&root, QPoint(0, 0)), widget.size());
    const QRect region = QRect(QPoint(qRound(logical.left() * ratio), qRound(logical.top() * ratio)),
                               logical.size() * ratio).intersected(grab.rect());
    int brightest = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor pixel = grab.pixelColor(x, y);
            brightest = std::max(brightest, pixel.red() + pixel.green() + pixel.blue());
        }
    return brightest;
}

inline int brightness(const QColor& colour) { return colour.red() + colour.green() + colour.blue(); }

// How bright a button drawn at `opacity` over the ground just right of it looks, given how bright
// it looks at full strength.
inline double dimmedOverGround(const QImage& grab, const QWidget& root, const QWidget& button, int full, double opacity)
{
    const QPoint beside = button.mapTo(&root, QPoint(button.width() + 4, button.height() / 2)) * grab.devicePixelRatio();
    const int ground = brightness(grab.pixelColor(beside));
    return ground + opacity * (full - ground);
}

// Keeps a grab in the build folder ("interface-grabs" beside the test program), so a person
// can look at what the tests saw.
inline void keepGrab(const QImage& grab, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/interface-grabs");
    QDir().mkpath(folder);
    grab.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace orvella_testing
