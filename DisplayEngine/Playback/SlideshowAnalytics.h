#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/SlideshowVocabulary.h"
#include "Platform/Clock.h"

#include <nlohmann/json.hpp>

#include <QUuid>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class SlideshowRouting;

// The figures of one run that the analytics events carry (when it started, how many photos
// were stepped to) and the "slideshow_started" and "slideshow_ended" events themselves.
class SlideshowAnalytics {
public:
    struct Start {
        std::size_t imageCount = 0;
        std::size_t folderImageCount = 0;
        SortMode sortMode = SortMode::random;
        bool startedPaused = false;
        std::optional<std::string> tagName;
        double slideDuration = 0;
        SlideshowImageSource imageSource = SlideshowImageSource::entireFolder;
    };
    struct End {
        std::size_t totalImages = 0;
        std::optional<std::string> tagName;
        SortMode finalSortMode = SortMode::random;
        bool wasFullScreen = false;
    };

    explicit SlideshowAnalytics(std::shared_ptr<AnalyticsSink> sink) : m_sink(std::move(sink)) {}

    // Both events report where the slideshow's window stands among the screens.
    void started(platform::TimePoint now, const Start& start, const SlideshowRouting* manager, const QUuid& slideshow);
    void noteImageViewed() { ++m_imagesViewed; }
    // Reports the end of a run that started and answers its length in seconds; nothing for a
    // run that never started. Either way the run is forgotten.
    std::optional<double> ended(platform::TimePoint now, const End& end, const SlideshowRouting* manager,
                                const QUuid& slideshow);

    std::optional<platform::TimePoint> startTime() const { return m_startTime; }
    int imagesViewed() const { return m_imagesViewed; }

    static nlohmann::json positionProperties(const SlideshowRouting* manager, const QUuid& slideshow);

private:
    std::shared_ptr<AnalyticsSink> m_sink;
    std::optional<platform::TimePoint> m_startTime;
    int m_imagesViewed = 0;
};

} // namespace engine
