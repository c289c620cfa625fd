/*
 * Pins the texts that two enums are parsed from and shown with.
 */
#include "DisplayEngine/Core/KeyBinding.h"
#include "DisplayEngine/Unshipped/SlideshowCommand.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(SlideshowCommandTest, EnumTextsAreCaseNamesAndDisplayNamesAreSeparate)
{
    EXPECT_EQ(fromEnumText<SlideshowCommand>("stop"), SlideshowCommand::stop);
    EXPECT_EQ(fromEnumText<SlideshowCommand>("Stop Slideshow"), std::nullopt);
    EXPECT_EQ(displayName(SlideshowCommand::toggleFullScreen), "Toggle Full Screen");
    EXPECT_EQ(allCases<SlideshowCommand>().size(), 11u);
    // This enum goes the other way round from SlideshowCommand: the hyphenated wording is the text
    // that parses, and the case name is refused.
    EXPECT_EQ(fromEnumText<SlideshowAction>("Toggle Full-Screen"), SlideshowAction::toggleFullScreen);
    EXPECT_EQ(fromEnumText<SlideshowAction>("toggleFullScreen"), std::nullopt);
}

} // namespace
