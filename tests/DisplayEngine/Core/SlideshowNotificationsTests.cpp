/*
 * Checks the JSON payloads of slideshow notifications: typed getters return a value only if it has
 * the expected type, and an ImageItem survives encoding and decoding. Wrong input gives an empty
 * optional.
 */
#include "DisplayEngine/Core/JsonCoding.h"
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "support/TestItemIds.h"

#include <gtest/gtest.h>

using testing_support::newItem;

using namespace engine;
namespace note = engine::slideshow_notification;

namespace {

TEST(SlideshowNotificationsTest, ValuesOfAnotherTypeCountAsAbsent)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(note::slideshowId(note::addressedTo(id)), id);
    EXPECT_FALSE(note::slideshowId(nlohmann::json{{"slideshowId", 12}}).has_value());
    EXPECT_FALSE(note::slideshowId(nlohmann::json{{"slideshowId", "not a uuid"}}).has_value());
    // A payload that is not an object has no members to look up, so null and an array also give no
    // id.
    EXPECT_FALSE(note::slideshowId(nlohmann::json()).has_value());
    EXPECT_FALSE(note::slideshowId(nlohmann::json::array()).has_value());
    EXPECT_EQ(note::boolValue({{"applyToAll", true}}, note::applyToAllKey), true);
    // The number 1 is not converted to true.
    EXPECT_FALSE(note::boolValue({{"applyToAll", 1}}, note::applyToAllKey).has_value());
    EXPECT_FALSE(note::stringValue({{"surface", false}}, note::surfaceKey).has_value());
}

TEST(SlideshowNotificationsTest, AnItemTravelsAsJson)
{
    ImageItem item = newItem("/Photos/Mum/clip.mov", "Mum/clip.mov");
    item.mediaType = MediaType::video;
    const auto decoded = note::decodeImageItem(note::encodeImageItem(item));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->id, item.id);
    EXPECT_EQ(decoded->url, item.url);
    EXPECT_EQ(decoded->relativePath, "Mum/clip.mov");
    EXPECT_EQ(decoded->mediaType, MediaType::video);

    ImageItem gif = newItem("/a.gif", "a.gif", 0, true, AnimationType::gif);
    EXPECT_EQ(note::decodeImageItem(note::encodeImageItem(gif))->animationType, AnimationType::gif);
    // A url alone is not enough: an item that lacks its other members is refused as a whole, not
    // filled with defaults.
    EXPECT_FALSE(note::decodeImageItem(nlohmann::json{{"url", "/a.jpg"}}).has_value());
    EXPECT_FALSE(note::decodeImageItem("text").has_value());
}

} // namespace
