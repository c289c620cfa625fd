#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/TransitionTypes.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "DisplayEngine/Playback/AnimationRecord.h"
#include "DisplayEngine/Playback/TransitionMotion.h"
#include "Platform/Scheduler.h"

#include <QSizeF>

#include <memory>
#include <optional>

namespace engine {

// The values the layers publish; each change is announced after the new value is in place.
enum class TransitionField {
    primaryImage,
    secondaryImage,
    primaryOpacity,
    secondaryOpacity,
    isTransitioning,
    isPrimaryLayerActive,
    transitionProgress,
    activeTransitionStyle,
    transitionDirection,
    kenBurnsProgress,
    kenBurnsVector,
    outgoingKenBurnsVector,
    outgoingKenBurnsAmount,
};

// The two image layers of a slideshow window through which one item gives way to the next,
// and the Ken Burns drift of the item on screen. Lives on the main thread.
class SlideshowTransition {
public:
    // What the layers read from their slideshow when they need it (a transition that settles
    // later reads the values of that moment), and whom they tell of each change.
    struct Timing {
        TransitionStyle configuredStyle = TransitionStyle::none;
        double transitionDuration = 0;
        double slideDuration = 0;
        double zoomLevel = 1;
    };
    class Host {
    public:
        virtual Timing transitionTiming() const = 0;
        virtual void announce(TransitionField field) = 0;

    protected:
        ~Host() = default;
    };

    // The steps run on `scheduler`, whose monotonic clock the animations are read on; `random`
    // picks a random style and each drift's direction.
    SlideshowTransition(Host& host, platform::Scheduler& scheduler, UniformRandom random)
        : m_host(host), m_scheduler(scheduler), m_random(std::move(random))
    {
    }

    const std::optional<ImageItem>& primaryImage() const { return m_primaryImage; }
    const std::optional<ImageItem>& secondaryImage() const { return m_secondaryImage; }
    double primaryOpacity() const { return m_primaryOpacity; }
    double secondaryOpacity() const { return m_secondaryOpacity; }
    bool isTransitioning() const { return m_isTransitioning; }
    bool isPrimaryLayerActive() const { return m_isPrimaryLayerActive; }
    double transitionProgress() const { return m_transitionProgress; }
    const std::optional<AnimationRecord>& transitionProgressAnimation() const { return m_transitionProgressAnimation; }
    TransitionStyle activeTransitionStyle() const { return m_activeTransitionStyle; }
    TransitionDirection transitionDirection() const { return m_transitionDirection; }
    double kenBurnsProgress() const { return m_kenBurnsProgress; }
    const std::optional<AnimationRecord>& kenBurnsProgressAnimation() const { return m_kenBurnsProgressAnimation; }
    QSizeF kenBurnsVector() const { return m_kenBurnsVector; }
    QSizeF outgoingKenBurnsVector() const { return m_outgoingKenBurnsVector; }
    double outgoingKenBurnsAmount() const { return m_outgoingKenBurnsAmount; }
    std::optional<platform::MonotonicTime> kenBurnsStart() const { return m_kenBurnsStart; }
    int transitionGeneration() const { return m_transitionGeneration; }
    bool hasTransitionTask() const { return m_transitionTask != nullptr; }
    TransitionMotion transitionMotion() const;
    TransitionMotion transitionMotionAt(platform::MonotonicTime now) const;

    // Brings `item` in over the visible one with the configured style; an animated item, or
    // one replacing an animated item, comes in at once.
    void show(const ImageItem& item, TransitionDirection direction);
    // Without `style`, the configured one decides only the drift.
    void showImmediately(const ImageItem& item, std::optional<TransitionStyle> style = std::nullopt);
    void startKenBurns(TransitionStyle style);
    // Keeps how far the leaving item had drifted, so it leaves from where it was.
    void captureOutgoingKenBurns();
    void resetKenBurns();
    // Cancels a transition under way and empties both layers.
    void clear();

private:
    template <typename T>
    void publish(T& member, T value, TransitionField field);
    void setTransitionProgress(double value, std::optional<AnimationRecord> animation);
    void setKenBurnsProgress(double value, std::optional<AnimationRecord> animation);
    TransitionStyle styleForShow() const;
    double kenBurnsSpan() const;
    void transitionSettled(int generation, TransitionStyle style, double duration);
    void transitionFinished(int generation);
    void resetLayers();
    platform::MonotonicTime monotonicNow() const { return m_scheduler.monotonicClock().now(); }

    Host& m_host;
    platform::Scheduler& m_scheduler;
    UniformRandom m_random;
    std::optional<ImageItem> m_primaryImage;
    std::optional<ImageItem> m_secondaryImage;
    double m_primaryOpacity = 1.0;
    double m_secondaryOpacity = 0.0;
    bool m_isTransitioning = false;
    bool m_isPrimaryLayerActive = true;
    // Held here so that no step can run after the layers are gone.
    std::unique_ptr<platform::Timer> m_transitionTask;
    double m_transitionProgress = 1.0;
    std::optional<AnimationRecord> m_transitionProgressAnimation;
    TransitionStyle m_activeTransitionStyle = TransitionStyle::none;
    TransitionDirection m_transitionDirection = TransitionDirection::forward;
    double m_kenBurnsProgress = 0;
    std::optional<AnimationRecord> m_kenBurnsProgressAnimation;
    QSizeF m_kenBurnsVector{0, 0};
    QSizeF m_outgoingKenBurnsVector{0, 0};
    double m_outgoingKenBurnsAmount = 0;
    std::optional<platform::MonotonicTime> m_kenBurnsStart;
    int m_transitionGeneration = 0;
};

} // namespace engine
