/*
 * Builds the start and end events of one slideshow run and hands them to the sink. `started`
 * stores the start time that `ended` measures against; `ended` sends its event and then clears the
 * time and the photo count. Both events merge in the same screen figures from
 * `positionProperties`, which asks the manager, when there is one, for the window's screen.
 */
#include "DisplayEngine/Playback/SlideshowAnalytics.h"

#include "DisplayEngine/Playback/SlideshowRouting.h"

#include <QGuiApplication>
#include <QScreen>

namespace engine {

namespace {

std::string jsonEnumText(auto value) { return std::string(enumText(value)); }

// An absent name becomes JSON null, so the key stays in the event either way.
nlohmann::json nameOrNull(const std::optional<std::string>& name)
{
    return name ? nlohmann::json(*name) : nlohmann::json(nullptr);
}

} // namespace

nlohmann::json SlideshowAnalytics::positionProperties(const SlideshowRouting* manager, const QUuid& slideshow)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* ownScreen = nullptr;
    // Without a manager the slideshow counts only itself, and its screen stays unknown, which is
    // reported as index -1.
    int activeSlideshowCount = 1;
    if (manager) {
        ownScreen = manager->screen(slideshow);
        activeSlideshowCount = manager->activeSlideshowCount();
    }
    QScreen* mainScreen = QGuiApplication::primaryScreen();
    const bool isPrimary = ownScreen == mainScreen; // both absent counts as primary
    return {
        {"monitor_index", ownScreen ? screens.indexOf(ownScreen) : -1},
        {"is_primary_monitor", isPrimary},
        {"total_monitors", screens.size()},
        {"active_slideshow_count", activeSlideshowCount},
    };
}

void SlideshowAnalytics::started(platform::TimePoint now, const Start& start, const SlideshowRouting* manager,
                                 const QUuid& slideshow)
{
    m_startTime = now;
    nlohmann::json properties = {
        {"image_count", start.imageCount},
        {"folder_image_count", start.folderImageCount},
        {"sort_mode", jsonEnumText(start.sortMode)},
        {"started_paused", start.startedPaused},
        {"is_tag_based", start.tagName.has_value()},
        {"tag_name", nameOrNull(start.tagName)},
        {"slide_duration", start.slideDuration},
        {"image_source", jsonEnumText(start.imageSource)},
    };
    properties.update(positionProperties(manager, slideshow));
    m_sink->track("slideshow_started", properties);
}

std::optional<double> SlideshowAnalytics::ended(platform::TimePoint now, const End& end,
                                                const SlideshowRouting* manager, const QUuid& slideshow)
{
    std::optional<double> duration;
    // The start time doubles as the mark of a started run: without it no event is sent and the
    // caller gets an empty result.
    if (m_startTime) {
        duration = std::chrono::duration_cast<platform::Seconds>(now - *m_startTime).count();
        // The guard avoids dividing by zero for an empty list; 15 photos stepped to in a list of
        // 60 give 0.25.
        const double ratio = end.totalImages == 0
                                 ? 0.0
                                 : static_cast<double>(m_imagesViewed) / static_cast<double>(end.totalImages);
        nlohmann::json properties = {
            {"duration_seconds", *duration},
            {"images_viewed", m_imagesViewed},
            {"total_images", end.totalImages},
            {"completion_percentage", ratio},
            {"was_tag_based", end.tagName.has_value()},
            {"tag_name", nameOrNull(end.tagName)},
            {"final_sort_mode", jsonEnumText(end.finalSortMode)},
            {"was_full_screen", end.wasFullScreen},
        };
        properties.update(positionProperties(manager, slideshow));
        m_sink->track("slideshow_ended", properties);
    }
    // Cleared even when no event went out, so a second `ended` reports nothing until `started`
    // runs again.
    m_startTime.reset();
    m_imagesViewed = 0;
    return duration;
}

} // namespace engine
