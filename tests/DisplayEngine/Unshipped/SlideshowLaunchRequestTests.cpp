/*
 * Parses links into slideshow launch requests and compares the outcome with tables of accepted and
 * refused links. An accepted link always yields a complete request, with defaults where its query
 * says nothing usable.
 */
#include "DisplayEngine/Unshipped/SlideshowLaunchRequest.h"

#include <gtest/gtest.h>

using engine::CollageLayout;
using engine::SlideshowLaunchRequest;
using Mode = SlideshowLaunchRequest::Mode;
using Monitor = SlideshowLaunchRequest::MonitorTarget;

namespace {

TEST(SlideshowLaunchRequest, LinksAreReadLeniently)
{
    struct Case {
        const char* link;
        SlideshowLaunchRequest expected;
    };
    // A known layout without a mode implies the collage mode, but an explicit mode wins:
    // layout=photos with mode=normal stays standard. An unknown layout such as grid leaves both
    // the layout and the mode at their defaults. A bare mode ahead of mode=collage is the one that
    // counts. Around a value a space and a tab are trimmed, while a line feed (%0A) is not, so
    // that monitor falls back to current.
    const std::vector<Case> cases = {
        {"MISTLE://STARTSLIDESHOW?mode=Wall", {Mode::collage, std::nullopt, Monitor::current}},
        {"mistle:///startslideshow?layout=Columns", {Mode::collage, CollageLayout::flow, Monitor::current}},
        {"mistle:startslideshow?layout=masonry", {Mode::collage, CollageLayout::collage, Monitor::current}},
        {"mistle://startslideshow?layout=photos&mode=normal&monitor=%20all%09",
         {Mode::standard, CollageLayout::scatter, Monitor::all}},
        {"mistle://startslideshow?mode&mode=collage", {Mode::standard, std::nullopt, Monitor::current}},
        {"mistle://startslideshow?MODE=classic&Layout=scattered&monitor=every",
         {Mode::standard, CollageLayout::scatter, Monitor::all}},
        {"mistle://startslideshow?layout=grid&monitor=everything&extra=1",
         {Mode::standard, std::nullopt, Monitor::all}},
        {"mistle://startslideshow?monitor=%0Aall", {Mode::standard, std::nullopt, Monitor::current}},
        {"mistle://startslideshow", {Mode::standard, std::nullopt, Monitor::current}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const auto request = SlideshowLaunchRequest::fromUrl(QUrl(QString::fromUtf8(c.link)));
        ASSERT_TRUE(request);
        EXPECT_EQ(*request, c.expected);
    }
}

TEST(SlideshowLaunchRequest, OtherLinksAreNoLaunchLinks)
{
    // The last link has open as its host, so startslideshow further down the path does not count.
    for (const char* link : {"https://startslideshow?mode=wall", "mistle://stopslideshow", "mistle:", "startslideshow",
                             "mistle:///", "mistle://open/startslideshow"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(SlideshowLaunchRequest::fromUrl(QUrl(QString::fromUtf8(link))));
    }
}

TEST(SlideshowLaunchRequest, MonitorTargetTexts)
{
    EXPECT_EQ(engine::fromEnumText<Monitor>("all"), Monitor::all);
    EXPECT_EQ(engine::fromEnumText<Monitor>("current"), Monitor::current);
    // Enum texts match exactly, without the leniency of links.
    EXPECT_FALSE(engine::fromEnumText<Monitor>("All"));
    EXPECT_EQ(engine::enumText(Monitor::all), "all");
}

} // namespace
