/*
 * Sends mouse moves straight to the view and checks that its handler is called with true for each
 * one, with no button held.
 */
#include "DisplayEngine/MediaViews/MouseTrackingView.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(MouseTrackingViewTests, ReportsEveryMoveWithTrue)
{
    std::vector<bool> reports;
    MouseTrackingView view([&](bool moved) { reports.push_back(moved); });
    EXPECT_TRUE(view.hasMouseTracking());
    for (int x : {1, 2}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 1), QPointF(x, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    }
    EXPECT_EQ(reports, (std::vector<bool>{true, true}));
    // With an empty handler, a move must be accepted quietly and add no report.
    view.setOnMouseMoved({});
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 1), QPointF(3, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(reports.size(), 2u);
}

} // namespace
} // namespace engine
