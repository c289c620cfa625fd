/*
 * Drives a MouseTrackingView with hand-made Qt events and checks the two things that come out of
 * it: a callback for each mouse move, and activation of the surrounding window when the pointer
 * enters. The second depends on the slideshow count that the view model's manager reports, so a
 * recording manager stands behind the view model.
 */
#include "DisplayEngine/Unshipped/MouseTrackingView.h"

#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "support/ProcessPlaybackServices.h"
#include "support/RecordingSlideshowRouting.h"
#include "support/TestSupport.h"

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
    // With an empty callback the third move must pass without a call, so the count stays at 2.
    view.setOnMouseMoved({});
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 1), QPointF(3, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(reports.size(), 2u);
}

TEST(MouseTrackingViewTests, EnteringActivatesTheWindowOnlyWhileItsManagerRunsTwoSlideshows)
{
    testing_support::FakeTime time;
    testing_support::RecordingSlideshowRouting manager;
    SlideshowViewModel viewModel = testing_support::viewModelOfProcess(time.scheduler());
    viewModel.setManager(&manager);

    QWidget other;
    other.show();
    QWidget window;
    // The window owns the view. It is declared after the view model and the manager, so the view
    // is destroyed before the objects it points to.
    auto* view = new MouseTrackingView({}, &window);
    view->setViewModel(&viewModel);
    window.show();

    struct Case {
        int slideshows;
        bool activates;
    };
    for (const Case testCase : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(testCase.slideshows);
        manager.slideshowCount = testCase.slideshows;
        // Each case starts with the other window in front, or an activation could not be told from
        // the state before.
        other.activateWindow();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &other);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(view, &enter);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow() == &window, testCase.activates);
    }
}

} // namespace
} // namespace engine
