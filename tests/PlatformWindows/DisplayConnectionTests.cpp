#include "Platform/DisplayConnection.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// Paints again as soon as it has painted, as a wall or a transition does.
class BusyWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor(m_frames++ % 256, 40, 90));
        update();
    }

private:
    int m_frames = 0;
};

// Windows that paint every frame on every monitor, taken down at any moment of a frame, over
// and over, as style changes, Escape and the end of a show do: a frame's answer that came in
// meanwhile aborted the process, in one of a few hundred rounds on a busy machine.
TEST(DisplayConnectionTest, OnWaylandWindowsThatGoWhilePaintingEveryFrameNeverAbortTheProcess)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        GTEST_SKIP() << "needs a Wayland compositor";
    for (int round = 0; round < 100; ++round) {
        std::vector<std::unique_ptr<BusyWindow>> windows;
        for (QScreen* screen : QGuiApplication::screens()) {
            windows.push_back(std::make_unique<BusyWindow>());
            windows.back()->setGeometry(screen->geometry());
            windows.back()->show();
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20 + QRandomGenerator::global()->bounded(60));
        testing_support::waitUntil([&] { return std::chrono::steady_clock::now() >= until; });
        platform::DisplayConnection::letFramesSettle();
    }
    SUCCEED();
}

} // namespace
