#include "DisplayEngine/Screen/GpuLayerView.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using engine::GpuLayerView;
using engine::MovingLayer;

namespace {

// A view whose layers are on the graphics processor moves into another window, where Qt gives it
// a new context, and later closes with that window: it draws in both, and lets go of its
// pictures while it is still whole (the sanitizers watch that part).
TEST(GpuLayerViewTest, OnX11DrawsInEveryWindowItJoinsAndClosesWithIt)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X server";
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(QColor(220, 30, 30));
    auto first = std::make_unique<QWidget>();
    auto second = std::make_unique<QWidget>();
    for (QWidget* window : {first.get(), second.get()})
        window->resize(160, 120);
    auto* view = new GpuLayerView(first.get());
    view->setGeometry(0, 0, 160, 120);
    view->setLayers(QColor(0, 0, 200), {MovingLayer{picture, QPointF(0, 0), QTransform(), 1.0}});
    first->show();
    second->show();
    testing_support::settleUntilQuiet([] {});

    for (QWidget* window : {first.get(), second.get()}) {
        if (view->parentWidget() != window) {
            view->setParent(window);
            view->setGeometry(0, 0, 160, 120);
            view->show();
            testing_support::settleUntilQuiet([] {});
        }
        const QImage drawn = view->grabFramebuffer();
        ASSERT_FALSE(view->hasFailed());
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(drawn.pixelColor(40, 30), QColor(220, 30, 30));
        EXPECT_EQ(drawn.pixelColor(120, 90), QColor(0, 0, 200));
    }
    second.reset();
    first.reset();
}

} // namespace
