/*
 * Checks the small drawings of the display styles and the cards that carry them. The tile geometry
 * is asked for separately from the painting, so the tests first pin the numbers and then use the
 * same rectangles to find where to sample a grab of the widget. The card tests add the states
 * around the drawing: border and caption colours, thumbnails that arrive later, and clicks. A card
 * only reports a click through its callback; whether it looks selected is set from outside.
 */
#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/PresetCard.h"
#include "Orvella/Interface/Views/RoundedFrame.h"
#include "InterfaceTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace orvella;

namespace {

using orvella_testing::solid;

const DisplayPreset& presetWith(std::string_view id)
{
    return DisplayPreset::preset(id);
}

// The default tolerance of 3 is meant for colours that have been through scaling and painting,
// where exact equality would be too strict.
bool near(QColor a, QColor b, int tolerance = 3)
{
    return orvella_testing::nearColour(a, b, tolerance);
}

TEST(PresetMiniatureTest, EachStyleDrawsItsTilesFromTheThumbnailsInOrder)
{
    // Five distinct colours against up to twelve tiles make the wrap-around visible: tile 7 has to
    // show colour 7 % 5 = 2, which is blue.
    const std::vector<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    QList<QImage> five;
    for (const QColor& colour : colours)
        five.push_back(solid({40, 30}, colour));
    struct Case {
        std::string_view id;
        std::size_t tiles;
    };
    for (const Case& style : {Case{"photo-wall", 12}, Case{"memory-table", 3}, Case{"classic", 1}}) {
        SCOPED_TRACE(std::string(style.id));
        const DisplayPreset& preset = presetWith(style.id);
        for (const bool withPhotos : {false, true}) {
            SCOPED_TRACE(withPhotos ? "five thumbnails" : "no thumbnails");
            PresetMiniature miniature(preset, withPhotos ? five : QList<QImage>{});
            miniature.resize(300, PresetMiniature::cardHeight);
            const QImage grab = miniature.grab().toImage();
            // No tile may reach the corner pixel, so it shows the ground in each style.
            EXPECT_EQ(grab.pixelColor(0, 0), Theme::background());
            const auto tiles = PresetMiniature::tiles(preset, miniature.size());
            ASSERT_EQ(tiles.size(), style.tiles);
            // The last print lies on top of the others; check the tiles nothing covers.
            for (std::size_t index = 0; index < tiles.size(); ++index) {
                const auto& tile = tiles[index];
                EXPECT_EQ(tile.number, int(index));
                // Prints on paper may overlap, and a later one hides part of an earlier one, so
                // the centre is sampled only for the last of them. Tiles without paper are all
                // sampled.
                if (tile.onPaper && index + 1 < tiles.size())
                    continue;
                // Without thumbnails the colour depends on the tile's number alone, so the drawing
                // still has something in each tile.
                const QColor expected = withPhotos ? colours[std::size_t(tile.number) % colours.size()]
                                                   : PresetMiniature::placeholderColour(tile.number);
                const QPoint centre = tile.frame.center().toPoint();
                EXPECT_TRUE(near(grab.pixelColor(centre), expected))
                    << "tile " << tile.number << " shows " << grab.pixelColor(centre).name().toStdString();
            }
        }
    }
    EXPECT_TRUE(near(PresetMiniature::placeholderColour(0), QColor(51, 46, 41), 1));
}

TEST(PresetMiniatureTest, WallColumnsEndLevelAndPrintsGrowWithTheWidthAlone)
{
    // At 300 by 118 each column is (300 - 36) / 4 = 66 wide. Tiles are listed column by column,
    // three to each, so column 2 runs from index 6 to index 8.
    const auto wall = PresetMiniature::tiles(presetWith("photo-wall"), QSizeF(300, 118));
    for (int column = 0; column < 4; ++column) {
        const QRectF top = wall[std::size_t(3 * column)].frame;
        const QRectF bottom = wall[std::size_t(3 * column + 2)].frame;
        EXPECT_NEAR(top.width(), (300 - 36) / 4.0, 1e-9);
        EXPECT_NEAR(bottom.bottom() - top.top(), 98.24, 1e-9);
        // The columns are 98.24 high in a space of 94, which is 118 less 12 at top and bottom. The
        // excess of 4.24 is shared, so they start at 12 - 2.12 = 9.88 and end at 108.12, centred
        // on the card.
        EXPECT_NEAR(top.top(), 12 - (98.24 - 94) / 2, 1e-9);
    }
    for (const double width : {240.0, 360.0}) {
        const auto prints = PresetMiniature::tiles(presetWith("memory-table"), QSizeF(width, 118));
        EXPECT_NEAR(prints[0].frame.width(), 0.34 * width, 1e-9);
        // The print's height follows the width too: 62.4 at a width of 240 and 93.6 at 360, though
        // the card stays 118 high. Only the centre's vertical place uses the height.
        EXPECT_NEAR(prints[0].frame.height(), 0.26 * width, 1e-9);
        EXPECT_EQ(prints[0].frame.center(), QPointF(0.32 * width, 0.46 * 118));
        EXPECT_EQ(prints[1].angle, 9);
    }
    const auto classic = PresetMiniature::tiles(presetWith("classic"), QSizeF(300, 118));
    // The single tile is 168 by 73.16 and centred: (300 - 168) / 2 gives the 66 on the left.
    EXPECT_EQ(classic[0].frame, QRectF(66, (118 - 0.62 * 118) / 2, 0.56 * 300, 0.62 * 118));
}

TEST(PresetMiniatureTest, APortraitPhotoFillsALandscapeTile)
{
    // Red at the top and bottom, green in the middle: a fill crops the red away.
    QImage portrait = solid({30, 90}, Qt::red);
    for (int y = 30; y < 60; ++y)
        for (int x = 0; x < 30; ++x)
            portrait.setPixelColor(x, y, Qt::green);
    // To fill a tile 168 wide, the 30 pixel wide photo is enlarged 5.6 times. Only about 13 of its
    // 90 rows then fit the height of 73.16, and around the middle those all lie in the green band
    // from 30 to 59.
    PresetMiniature miniature(presetWith("classic"), {portrait});
    miniature.resize(300, PresetMiniature::cardHeight);
    const QImage grab = miniature.grab().toImage();
    // Rounding outwards to whole pixels can include a blended edge, which is why the samples below
    // move two pixels inwards.
    const QRect tile = PresetMiniature::tiles(presetWith("classic"), miniature.size())[0].frame.toAlignedRect();
    for (const QPoint corner : {tile.topLeft() + QPoint(2, 2), tile.bottomRight() - QPoint(2, 2)})
        EXPECT_TRUE(near(grab.pixelColor(corner), Qt::green)) << "no letterbox at the tile's corners";
}

TEST(PresetCardTest, TheThreeCardsShowTheirStyleSelectionAndTakeClicksEverywhere)
{
    const QColor accent = QColor::fromRgb(60, 170, 150);
    for (const DisplayPreset& preset : DisplayPreset::all()) {
        SCOPED_TRACE(std::string(preset.id));
        int selections = 0;
        PresetCard card(preset, false, {}, [&selections] { ++selections; });
        card.setPalette(Theme::darkPalette(accent)); // as the control window hands its shell's accent down
        // A widget without a height for its width answers with a value that is not positive, and
        // then the size hint decides.
        card.resize(300, card.heightForWidth(300) > 0 ? card.heightForWidth(300) : card.sizeHint().height());
        card.show();
        const QString name = QString::fromUtf8(preset.name.data(), qsizetype(preset.name.size()));
        EXPECT_EQ(card.nameLabel().text(), name);
        EXPECT_EQ(card.nameLabel().textFormat(), Qt::PlainText);
        EXPECT_TRUE(card.descriptionLabel().wordWrap());
        EXPECT_EQ(card.accessibleName(), name + ". " + card.descriptionLabel().text());
        EXPECT_EQ(card.miniature().height(), PresetMiniature::cardHeight);

        QImage grab = card.grab().toImage();
        // The middle of the top row is the border, clear of the rounded corners. The same point is
        // read again after selection, when it must have the accent colour.
        EXPECT_EQ(grab.pixelColor(card.width() / 2, 0), Theme::hairline());
        EXPECT_EQ(grab.pixelColor(0, 0), Theme::background()) << "corners are rounded off";
        // This point near the caption's lower left corner is kept for both grabs, so the change of
        // surface colour is compared at one place.
        const QPoint captionInside = card.caption().geometry().bottomLeft() + QPoint(6, -4);
        EXPECT_EQ(grab.pixelColor(captionInside), Theme::surface());

        // The blank lower corner of the caption selects too; the card never selects itself.
        orvella_testing::click(card, card.rect().bottomRight() - QPoint(8, 8));
        EXPECT_EQ(selections, 1);
        EXPECT_FALSE(card.isSelected());

        card.setSelected(true);
        card.setThumbnails({solid({60, 40}, QColor(90, 120, 160)), solid({40, 60}, QColor(160, 110, 80))});
        grab = card.grab().toImage();
        orvella_testing::keepGrab(grab, QStringLiteral("style-card-") + QString::fromUtf8(preset.id.data(), qsizetype(preset.id.size())));
        EXPECT_EQ(grab.pixelColor(card.width() / 2, 0), accent);
        EXPECT_EQ(card.frame().borderWidth(), 1.5);
        EXPECT_EQ(grab.pixelColor(captionInside), Theme::surfaceRaised());
        // A card that is already selected still reports the click, and its state stays as it was
        // set.
        orvella_testing::click(card, card.rect().center());
        EXPECT_EQ(selections, 2);
        EXPECT_TRUE(card.isSelected());
    }
}

} // namespace
