#include "DisplayEngine/Core/KeyBinding.h"
#include "DisplayEngine/Unshipped/SlideshowCommand.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(SlideshowCommandTest, RawValuesAreCaseNamesAndDisplayNamesAreSeparate)
{
    EXPECT_EQ(fromRawValue<SlideshowCommand>("stop"), SlideshowCommand::stop);
    EXPECT_EQ(fromRawValue<SlideshowCommand>("Stop Slideshow"), std::nullopt);
    EXPECT_EQ(displayName(SlideshowCommand::toggleFullScreen), "Toggle Full Screen");
    EXPECT_EQ(allCases<SlideshowCommand>().size(), 11u);
    EXPECT_EQ(fromRawValue<SlideshowAction>("Toggle Full-Screen"), SlideshowAction::toggleFullScreen);
    EXPECT_EQ(fromRawValue<SlideshowAction>("toggleFullScreen"), std::nullopt);
}

} // namespace
