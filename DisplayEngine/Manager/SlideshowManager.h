#pragma once

#include "DisplayEngine/Manager/ImageClaimTracker.h"
#include "Platform/Clock.h"

#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QUuid>

#include <map>
#include <memory>

namespace engine {

class SlideshowViewModel;

// The manager's record of one running slideshow.
struct ManagedSlideshow {
    QUuid id;
    std::shared_ptr<SlideshowViewModel> viewModel;
    // The screen the slideshow was opened on; empty when none was recorded.
    QPointer<QScreen> screen;
    platform::TimePoint createdAt;

    bool operator==(const ManagedSlideshow& other) const { return id == other.id; }
};

// The one process-wide owner of every running slideshow: its registry, the photo claims
// shared by every screen, and the routing of slide-timer ticks and step commands.
class SlideshowManager : public QObject {
    Q_OBJECT
public:
    SlideshowManager();
    ~SlideshowManager() override;

    // Created on first use (on the main thread) and never replaced.
    static SlideshowManager& shared();

    const std::map<QUuid, ManagedSlideshow>& activeSlideshows() const { return m_activeSlideshows; }
    void setActiveSlideshows(std::map<QUuid, ManagedSlideshow> slideshows);

    ImageClaimTracker& imageClaimTracker() { return m_imageClaimTracker; }

    // "slideshow.globalSettings.duplicateAvoidance" read afresh; true unless a Bool says otherwise.
    static bool isDuplicateAvoidanceEnabled();

    // Where every slide-timer tick arrives; decides which screens advance.
    void slideshowTimerFired(SlideshowViewModel& viewModel);
    // A manual step back or forward sent from one slideshow.
    void previousImage(SlideshowViewModel& sender);
    void nextImage(SlideshowViewModel& sender);

signals:
    void activeSlideshowsChanged();

private:
    std::map<QUuid, ManagedSlideshow> m_activeSlideshows;
    ImageClaimTracker m_imageClaimTracker;
};

} // namespace engine
