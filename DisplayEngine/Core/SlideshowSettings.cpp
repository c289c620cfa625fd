/*
 * Converts the slideshow preferences to and from JSON text and keeps that text in the key-value
 * store. load() goes through decode() and fromJson(), which start from the defaults and overwrite
 * the members that are present; save() goes through encode(). Readers report a bad value by
 * throwing DecodingError, which fromJson() turns into an empty result, and load() then answers
 * with the defaults. A new member needs a line in both encode() and fromJson(), under the same
 * key.
 */
#include "DisplayEngine/Core/SlideshowSettings.h"

#include "DisplayEngine/Core/JsonCoding.h"
#include "Platform/KeyValueStore.h"

#include <cmath>

namespace engine {

namespace {
using namespace coding;

// An unknown text throws instead of falling back, so a single bad enumeration member makes
// fromJson() give up the whole value.
template <typename E>
E readEnum(const nlohmann::json& value, std::string_view key)
{
    const std::string text = readString(value, key);
    if (auto found = fromEnumText<E>(text))
        return *found;
    throw DecodingError("\"" + std::string(key) + "\" names no case: " + text);
}

// Overwrites target only when the member is present and not null.
template <typename T, typename Reader>
void decodeMember(const nlohmann::json& object, std::string_view key, T& target, Reader reader)
{
    // An absent or null member leaves target alone, so it keeps the default it was constructed
    // with.
    if (const auto* member = presentMember(object, key))
        target = reader(*member, key);
}

// Starts from an empty map, so stored bindings replace the defaults as a whole and are not merged
// with them: a stored {} leaves no bindings, while a missing member keeps the default ones.
KeyBindings readKeyBindings(const nlohmann::json& value, std::string_view key)
{
    requireObject(value, key);
    KeyBindings bindings;
    for (const auto& [action, binding] : value.items())
        bindings.emplace(action, binding.get<KeyBinding>());
    return bindings;
}

// Unlike the other enumerations, an unknown style does not fail the decoding. With an unknown
// style and enableCrossFade true the result is crossFade; with an empty object it is none,
// although a newly constructed SlideshowSettings has crossFade. A known style wins over the
// switch, even when that style is none.
TransitionStyle readTransitionStyle(const nlohmann::json& object)
{
    // An unknown or missing style falls back to the older on/off switch; a stored value
    // with neither decodes with no transition.
    if (const auto style = readOptional(object, "transitionStyle", readString)) {
        if (auto found = fromEnumText<TransitionStyle>(*style))
            return *found;
    }
    const auto crossFade = readOptional(object, "enableCrossFade", readBool);
    return crossFade.value_or(false) ? TransitionStyle::crossFade : TransitionStyle::none;
}
} // namespace

// The former style is not remembered: switching off and on again ends at crossFade, whatever was
// set before.
void SlideshowSettings::setEnableCrossFade(bool enabled)
{
    if (!enabled)
        transitionStyle = TransitionStyle::none;
    else if (transitionStyle == TransitionStyle::none)
        transitionStyle = TransitionStyle::crossFade;
}

TransitionSpeed SlideshowSettings::transitionSpeed() const
{
    return nearestTransitionSpeed(transitionDuration);
}

// Only the duration is stored; transitionSpeed() works the speed out from it again.
void SlideshowSettings::setTransitionSpeed(TransitionSpeed speed)
{
    // The engine:: prefix is needed because the member transitionDuration hides the function of
    // the same name.
    transitionDuration = engine::transitionDuration(speed);
}

QColor SlideshowSettings::backgroundQColor() const
{
    // The platform's dark grey: a third of full white.
    if (backgroundColor == "darkGray")
        return QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    return QColor(Qt::black);
}

std::optional<std::string> SlideshowSettings::encode() const
{
    // A number without a JSON form fails the encoding rather than being written as null.
    for (double number : {defaultDuration, transitionDuration, controlHideDelay, controlOpacity,
                          scrollZoomSensitivity, smartZoomLevel}) {
        // Each double member belongs in the list above. One left out could be written as null when
        // it is not finite, and decoding would then quietly give its default.
        if (!std::isfinite(number))
            return std::nullopt;
    }

    // Each binding becomes an object with the key and the modifier flags as one number, filed
    // under its action.
    nlohmann::ordered_json bindings = nlohmann::ordered_json::object();
    for (const auto& [action, binding] : keyBindings)
        bindings[action] = {{"key", binding.key}, {"modifiers", binding.modifiers.bits()}};

    // ordered_json keeps the order of insertion, where plain json would sort the keys by name, so
    // the order of these lines is the order of the stored text.
    nlohmann::ordered_json json;
    json["defaultDuration"] = defaultDuration;
    json["transitionDuration"] = transitionDuration;
    // The style is written without the older enableCrossFade switch, which is only read, for
    // values that have no known style.
    json["transitionStyle"] = enumText(transitionStyle);
    json["autoAdvance"] = autoAdvance;
    json["loopSlideshow"] = loopSlideshow;
    json["reshuffleOnLoop"] = reshuffleOnLoop;
    json["backgroundColor"] = backgroundColor;
    json["imageScaling"] = enumText(imageScaling);
    json["imageSource"] = enumText(imageSource);
    json["showImageInfo"] = showImageInfo;
    json["alwaysShowImageInfo"] = alwaysShowImageInfo;
    json["fileDisplayFormat"] = enumText(fileDisplayFormat);
    json["showProgress"] = showProgress;
    json["controlHideDelay"] = controlHideDelay;
    json["keyBindings"] = std::move(bindings);
    json["alwaysStartFullScreen"] = alwaysStartFullScreen;
    json["controlSize"] = controlSize;
    json["controlOpacity"] = controlOpacity;
    json["enablePinchZoom"] = enablePinchZoom;
    json["preventZoomOutPast1x"] = preventZoomOutPast1x;
    json["naturalScrollingForPan"] = naturalScrollingForPan;
    json["enableScrollToZoom"] = enableScrollToZoom;
    json["scrollZoomSensitivity"] = scrollZoomSensitivity;
    json["enableSmartZoom"] = enableSmartZoom;
    json["smartZoomLevel"] = smartZoomLevel;
    json["secondarySlideshowSortMode"] = enumText(secondarySlideshowSortMode);
    json["secondarySlideshowStartsPaused"] = secondarySlideshowStartsPaused;
    json["limitSlideshowsToMonitorCount"] = limitSlideshowsToMonitorCount;
    try {
        // By default dump() throws on invalid UTF-8, and the catch turns that into an empty result
        // like the one for numbers that are not finite.
        return json.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // text that is not UTF-8
    }
}

std::optional<SlideshowSettings> SlideshowSettings::decode(std::string_view text)
{
    // The false argument turns parse exceptions off: malformed text comes back as a discarded
    // value, which is tested next.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return fromJson(json);
}

std::optional<SlideshowSettings> SlideshowSettings::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    try {
        // Decoding fills a local object, so a failure half-way gives the caller nothing rather
        // than a mix of stored and default values.
        SlideshowSettings settings;
        decodeMember(json, "defaultDuration", settings.defaultDuration, readDouble);
        decodeMember(json, "transitionDuration", settings.transitionDuration, readDouble);
        // Called directly and not through decodeMember, because the style depends on two keys and
        // has its own answer when both are missing.
        settings.transitionStyle = readTransitionStyle(json);
        decodeMember(json, "autoAdvance", settings.autoAdvance, readBool);
        decodeMember(json, "loopSlideshow", settings.loopSlideshow, readBool);
        decodeMember(json, "reshuffleOnLoop", settings.reshuffleOnLoop, readBool);
        decodeMember(json, "backgroundColor", settings.backgroundColor, readString);
        decodeMember(json, "imageScaling", settings.imageScaling, readEnum<ImageScalingMode>);
        decodeMember(json, "imageSource", settings.imageSource, readEnum<SlideshowImageSource>);
        decodeMember(json, "showImageInfo", settings.showImageInfo, readBool);
        decodeMember(json, "alwaysShowImageInfo", settings.alwaysShowImageInfo, readBool);
        decodeMember(json, "fileDisplayFormat", settings.fileDisplayFormat, readEnum<FileDisplayFormat>);
        decodeMember(json, "showProgress", settings.showProgress, readBool);
        decodeMember(json, "controlHideDelay", settings.controlHideDelay, readDouble);
        decodeMember(json, "keyBindings", settings.keyBindings, readKeyBindings);
        decodeMember(json, "alwaysStartFullScreen", settings.alwaysStartFullScreen, readBool);
        decodeMember(json, "controlSize", settings.controlSize, readString);
        decodeMember(json, "controlOpacity", settings.controlOpacity, readDouble);
        decodeMember(json, "enablePinchZoom", settings.enablePinchZoom, readBool);
        decodeMember(json, "preventZoomOutPast1x", settings.preventZoomOutPast1x, readBool);
        decodeMember(json, "naturalScrollingForPan", settings.naturalScrollingForPan, readBool);
        decodeMember(json, "enableScrollToZoom", settings.enableScrollToZoom, readBool);
        decodeMember(json, "scrollZoomSensitivity", settings.scrollZoomSensitivity, readDouble);
        decodeMember(json, "enableSmartZoom", settings.enableSmartZoom, readBool);
        decodeMember(json, "smartZoomLevel", settings.smartZoomLevel, readDouble);
        decodeMember(json, "secondarySlideshowSortMode", settings.secondarySlideshowSortMode, readEnum<SortMode>);
        decodeMember(json, "secondarySlideshowStartsPaused", settings.secondarySlideshowStartsPaused, readBool);
        decodeMember(json, "limitSlideshowsToMonitorCount", settings.limitSlideshowsToMonitorCount, readBool);
        return settings;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Nothing is written back here: a stored value that cannot be decoded stays in the store until the
// next successful save().
SlideshowSettings SlideshowSettings::load(const platform::KeyValueStore& preferences)
{
    const auto bytes = preferences.dataValue(std::string(storageKey));
    if (!bytes)
        return SlideshowSettings();
    return decode(*bytes).value_or(SlideshowSettings());
}

void SlideshowSettings::save(platform::KeyValueStore& preferences) const
{
    // When encoding fails, the value stored earlier stays as it was and the caller is not told.
    if (const auto bytes = encode())
        preferences.setData(std::string(storageKey), *bytes);
}

} // namespace engine
