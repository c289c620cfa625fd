#include "DisplayEngine/Screen/GpuLayerView.h"
#include "DisplayEngine/Screen/HardwareOpenGl.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

using engine::GpuLayerView;
using engine::HardwareOpenGl;

namespace {

using namespace std::chrono_literals;

// A check that waits for the test's word (at most ten seconds, so that a check wrongly made on the
// caller's thread ends the test rather than hangs it) and then gives `answer`.
struct HeldCheck {
    explicit HeldCheck(bool answer)
        : check([this, answer] {
              thread = std::this_thread::get_id();
              ++runs;
              released.wait_for(10s);
              finished = true;
              return answer;
          })
    {
    }

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs = 0;
    std::atomic<bool> finished = false;
    std::thread::id thread;
    HardwareOpenGl::Check check;
};

class HardwareOpenGlTest : public testing::TestWithParam<bool> {};

// Asked ahead, the check runs on a thread of its own: the asker goes on while the driver loads,
// and whoever wants the answer later gets the check's own, hardware or none, from one check.
TEST_P(HardwareOpenGlTest, AskedAheadHoldsNoOneAndItsAnswerReachesWhoeverAsks)
{
    HeldCheck held(GetParam());
    HardwareOpenGl hardware(held.check);
    hardware.askAhead();
    EXPECT_FALSE(held.finished) << "the check held the thread that asked it ahead";
    hardware.askAhead();
    std::thread([&held] {
        std::this_thread::sleep_for(100ms);
        held.release.set_value();
    }).detach();
    EXPECT_EQ(hardware.answer(), GetParam());
    EXPECT_TRUE(held.finished);
    EXPECT_EQ(hardware.answer(), GetParam());
    EXPECT_EQ(held.runs, 1);
    EXPECT_NE(held.thread, std::this_thread::get_id());
}

// Never asked ahead, the answer is asked where it is wanted, once.
TEST_P(HardwareOpenGlTest, NeverAskedAheadIsAskedOnceWhereWanted)
{
    HeldCheck held(GetParam());
    held.release.set_value();
    HardwareOpenGl hardware(held.check);
    EXPECT_EQ(hardware.answer(), GetParam());
    hardware.askAhead();
    EXPECT_EQ(hardware.answer(), GetParam());
    EXPECT_EQ(held.runs, 1);
    EXPECT_EQ(held.thread, std::this_thread::get_id());
}

std::string answerName(const testing::TestParamInfo<bool>& given) { return given.param ? "Hardware" : "None"; }

INSTANTIATE_TEST_SUITE_P(HardwareOrNone, HardwareOpenGlTest, testing::Bool(), answerName);

// A machine's device folder as the kernel fills it: a graphics processor shows as a DRM node
// (Mesa's drivers) or NVIDIA's control node; without one, no driver need be loaded to know.
TEST(HardwareOpenGlDevicesTest, AGraphicsDeviceIsOnlyWhereTheKernelGivesANode)
{
    struct Case {
        std::vector<std::string> files;
        bool device;
    };
    const Case cases[] = {
        {{}, false},
        {{"dri/"}, false},
        {{"dri/by-path/"}, false},
        {{"fb0", "null", "tty0"}, false},
        {{"dri/card0"}, true},
        {{"dri/renderD128"}, true},
        {{"dri/by-path/", "dri/card1", "dri/renderD129"}, true},
        {{"nvidiactl", "nvidia0"}, true},
    };
    for (const Case& given : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::filesystem::path devices = folder.path().toStdString();
        std::string listed;
        for (const std::string& file : given.files) {
            listed += file + " ";
            std::filesystem::create_directories((devices / file).parent_path());
            if (!file.ends_with('/'))
                std::ofstream(devices / file).put('\0');
        }
        EXPECT_EQ(HardwareOpenGl::hasGraphicsDevice(devices), given.device) << listed;
    }
    EXPECT_FALSE(HardwareOpenGl::hasGraphicsDevice("/nonexistent-devices"));
}

// The process's own check through the real driver (this X server's renders in software): asked
// ahead, the layers' choice is what a check made on the spot finds, while the check is under way
// and after it.
TEST(HardwareOpenGlRealTest, OnX11AskedAheadTheLayersGetTheDriversOwnAnswer)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X server";
    if (!qEnvironmentVariableIsEmpty("ORVELLA_LAYERS"))
        GTEST_SKIP() << "the layers' route is set from outside";
    GpuLayerView::checkAhead();
    const bool onTheSpot = HardwareOpenGl::checkRenderer();
    EXPECT_EQ(GpuLayerView::isChosen(), onTheSpot);
    HardwareOpenGl::process().wait();
    EXPECT_EQ(GpuLayerView::isChosen(), onTheSpot);
}

} // namespace
