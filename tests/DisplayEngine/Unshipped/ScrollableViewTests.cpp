/*
 * Sends wheel events to a ScrollableView and checks where they end up: ignored, reported as a pan,
 * or reported as a zoom step. The callbacks are set once, and setScrollEnabled then switches
 * panning on and off between events.
 */
#include "DisplayEngine/Unshipped/ScrollableView.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ScrollableViewTests, PansOnlyWhileEnabledAndZoomsAlways)
{
    QWidget parent;
    auto& view = *new ScrollableView(&parent);
    QPointF panned;
    double step = 0;
    view.setScrollHandling({[&](double x, double y) { panned = QPointF(x, y); }, [&](double value) { step = value; }, true, 0.01});
    QWheelEvent plain(QPointF(1, 1), QPointF(1, 1), QPoint(0, 5), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &plain);
    EXPECT_FALSE(plain.isAccepted()) << "disabled: the wheel travels on";
    EXPECT_TRUE(panned.isNull());
    view.setScrollEnabled(true);
    QWheelEvent again(QPointF(1, 1), QPointF(1, 1), QPoint(0, 5), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &again);
    EXPECT_EQ(panned, QPointF(0, 5));
    view.setScrollEnabled(false);
    // Alt turns the same wheel movement into a zoom, even with panning off. The 5 pixels times
    // 0.01 give 0.05, reported with the sign turned: -0.05.
    QWheelEvent zoom(QPointF(1, 1), QPointF(1, 1), QPoint(0, 5), QPoint(0, 0), Qt::NoButton, Qt::AltModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &zoom);
    EXPECT_DOUBLE_EQ(step, -0.05);
}

} // namespace
} // namespace engine
