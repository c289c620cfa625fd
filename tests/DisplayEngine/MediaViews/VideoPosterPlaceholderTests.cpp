/*
 * Samples single pixels and a band of the drawn placeholder, and checks that the icon names in use
 * resolve to drawable resources.
 */
#include "DisplayEngine/MediaViews/MediaIcons.h"
#include "DisplayEngine/MediaViews/VideoPosterPlaceholder.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(VideoPosterPlaceholderTests, IsADarkSixteenByNineCardWithTheVideoGlyph)
{
    const QImage placeholder = drawVideoPosterPlaceholder(QStringLiteral("clip.mkv"), 1024);
    // A width of 1024 gives a height of 1024 * 9 / 16 = 576.
    ASSERT_EQ(placeholder.size(), QSize(1024, 576));
    EXPECT_EQ(QColor(placeholder.pixel(5, 5)), QColor(46, 46, 46));

    // The glyph sits centred above the middle; its body is light.
    const QColor glyph(placeholder.pixel(490, 230));
    EXPECT_GT(glyph.lightness(), 120);

    // The caption row holds some light text pixels.
    int light = 0;
    // Counts light pixels over a band instead of probing one, since where a letter's strokes fall
    // depends on the font.
    for (int x = 82; x < 942; ++x)
        for (int y = 358; y < 400; ++y)
            light += QColor(placeholder.pixel(x, y)).lightness() > 100 ? 1 : 0;
    EXPECT_GT(light, 20);
}

TEST(VideoPosterPlaceholderTests, GlyphsComeFromTheEngineResources)
{
    for (const char* glyph : {"play.fill", "livephoto", "video.fill"})
        EXPECT_TRUE(MediaIcons::exists(QString::fromLatin1(glyph))) << glyph;
    EXPECT_FALSE(MediaIcons::exists(QStringLiteral("no.such.glyph")));
    // The centre must be solid in the requested colour while the corner stays clear, so the icon
    // can be laid over a picture.
    const QImage drawn = MediaIcons::render(QStringLiteral("play.fill"), QSize(40, 40), Qt::white);
    EXPECT_EQ(QColor(drawn.pixel(20, 20)), QColor(Qt::white));
    EXPECT_EQ(qAlpha(drawn.pixel(1, 1)), 0);
}

} // namespace
} // namespace engine
