/*
 * Reads and writes the JSON user info that slideshow posts carry. The readers look a key up
 * through member() and then check its type, so a missing key, a non-object and a wrong type give
 * nothing instead of throwing. Image items become small objects and come back through the same
 * helpers, so both directions must agree on key names and kind texts.
 */
#include "DisplayEngine/Core/SlideshowNotifications.h"

#include "DisplayEngine/Core/JsonCoding.h"

namespace engine::slideshow_notification {

namespace {
// The pointer leads into userInfo and must not outlive it. A key holding JSON null still gives a
// pointer, which the callers' type checks then turn away.
const nlohmann::json* member(const nlohmann::json& userInfo, const char* key)
{
    if (!userInfo.is_object())
        return nullptr;
    const auto found = userInfo.find(key);
    return found == userInfo.end() ? nullptr : &*found;
}

constexpr const char* animationTypeText(AnimationType type)
{
    switch (type) {
    case AnimationType::gif:
        return "gif";
    case AnimationType::webp:
        return "webp";
    case AnimationType::none:
        break;
    }
    return "none";
}
} // namespace

nlohmann::json addressedTo(const QUuid& slideshowId) { return {{slideshowIdKey, coding::uuidText(slideshowId)}}; }

std::optional<QUuid> slideshowId(const nlohmann::json& userInfo)
{
    const auto* value = member(userInfo, slideshowIdKey);
    if (!value || !value->is_string())
        return std::nullopt;
    // get_ref throws on a value that is not a string, so the type check has to come first.
    return coding::parseUuid(value->get_ref<const std::string&>());
}

std::optional<bool> boolValue(const nlohmann::json& userInfo, const char* key)
{
    const auto* value = member(userInfo, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::string> stringValue(const nlohmann::json& userInfo, const char* key)
{
    const auto* value = member(userInfo, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

nlohmann::json encodeImageItem(const ImageItem& item)
{
    return {
        {"id", coding::uuidText(item.id)},
        {"url", item.url.string()},
        {"relativePath", item.relativePath},
        {"mediaType", std::string(enumText(item.mediaType))},
        {"animationType", animationTypeText(item.animationType)},
    };
}

std::optional<ImageItem> decodeImageItem(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = stringValue(value, "id");
    const auto file = stringValue(value, "url");
    const auto parsedId = id ? coding::parseUuid(*id) : std::nullopt;
    if (!parsedId || !file)
        return std::nullopt;
    ImageItem item(*parsedId, *file, stringValue(value, "relativePath").value_or(""));
    // An unknown media text becomes an image; a missing one leaves what the constructor set.
    if (const auto media = stringValue(value, "mediaType"))
        item.mediaType = fromEnumText<MediaType>(*media).value_or(MediaType::image);
    const auto animation = stringValue(value, "animationType").value_or("none");
    item.animationType = animation == "gif" ? AnimationType::gif
        : animation == "webp"                ? AnimationType::webp
                                             : AnimationType::none;
    // This flag is not sent but derived: "gif" gives true, while a missing or unknown kind gives
    // none and so false.
    item.isAnimated = item.animationType != AnimationType::none;
    return item;
}

} // namespace engine::slideshow_notification
