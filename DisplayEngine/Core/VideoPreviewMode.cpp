/*
 * Supplies the settings texts for the video modes and reads and writes the preview settings. The
 * title, help and symbol functions return views of string literals, which stay valid for the whole
 * run. Readers hand back the stored value or a default, and writers store first and then post the
 * shared notification.
 */
#include "DisplayEngine/Core/VideoPreviewMode.h"

#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"

namespace engine {

std::string_view title(VideoPreviewMode mode)
{
    switch (mode) {
    case VideoPreviewMode::staticFrame: return "Static";
    case VideoPreviewMode::animatedLoop: return "Animated";
    case VideoPreviewMode::hoverToPreview: return "Hover";
    }
    // Reached only by a value outside the enum, which gets an empty text; the other switches here
    // end the same way.
    return {};
}

std::string_view helpText(VideoPreviewMode mode)
{
    switch (mode) {
    case VideoPreviewMode::staticFrame: return "Show a still preview frame (lowest CPU, recommended).";
    case VideoPreviewMode::animatedLoop: return "Play a short muted loop continuously while a video is on screen.";
    case VideoPreviewMode::hoverToPreview: return "Stay static until you hover; then preview plays inline.";
    }
    return {};
}

std::string_view symbolName(VideoPreviewMode mode)
{
    switch (mode) {
    case VideoPreviewMode::staticFrame: return "photo";
    case VideoPreviewMode::animatedLoop: return "play.circle.fill";
    case VideoPreviewMode::hoverToPreview: return "cursorarrow.rays";
    }
    return {};
}

std::string storedVideoPreviewModeText(const platform::KeyValueStore& preferences)
{
    // The text is returned unparsed, so the caller has to handle text that matches no mode.
    return preferences.stringValue(videoPreviewModeKey).value_or("static");
}

double storedVideoPreviewLoopSeconds(const platform::KeyValueStore& preferences)
{
    // The default covers an absent value only; a stored number is passed on without a range check.
    return preferences.doubleValue(videoPreviewLoopSecondsKey).value_or(4.0);
}

void storeVideoPreviewMode(VideoPreviewMode mode, platform::KeyValueStore& preferences,
                           platform::NotificationCenter& notifications)
{
    // Stored before posting, so an observer that reads the preferences on the notification finds
    // the new value.
    preferences.setValue(videoPreviewModeKey, std::string(enumText(mode)));
    notifications.post(videoPreviewSettingsChangedNotification);
}

void storeVideoPreviewLoopSeconds(double seconds, platform::KeyValueStore& preferences,
                                  platform::NotificationCenter& notifications)
{
    preferences.setValue(videoPreviewLoopSecondsKey, seconds);
    notifications.post(videoPreviewSettingsChangedNotification);
}

std::string_view title(VideoInclusionMode mode)
{
    switch (mode) {
    case VideoInclusionMode::askEachTime: return "Ask each time (default)";
    case VideoInclusionMode::alwaysInclude: return "Always include videos";
    case VideoInclusionMode::neverInclude: return "Never include videos";
    }
    return {};
}

bool remembersChoice(VideoInclusionMode mode)
{
    // True for always and never, the two modes that settle the question without asking.
    return mode != VideoInclusionMode::askEachTime;
}

} // namespace engine
