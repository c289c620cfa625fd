#pragma once

#include "DisplayEngine/Manager/ImageClaimTracker.h"
#include "DisplayEngine/Playback/SlideshowRouting.h"
#include "Platform/Clock.h"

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

// The owner of every running slideshow: its registry, the photo claims shared by every
// screen, and the routing of slide-timer ticks and step commands. View models reach it
// through the handle they were given.
class SlideshowManager : public SlideshowRouting {
    Q_OBJECT
public:
    SlideshowManager();
    ~SlideshowManager() override;

    // The programs' one instance, created by their start-up on the main thread and never
    // replaced. Nothing inside the engine asks for it.
    static SlideshowManager& shared();

    const std::map<QUuid, ManagedSlideshow>& activeSlideshows() const { return m_activeSlideshows; }
    void setActiveSlideshows(std::map<QUuid, ManagedSlideshow> slideshows);

    ImageClaimTracker& imageClaimTracker() { return m_imageClaimTracker; }

    // "slideshow.globalSettings.duplicateAvoidance" read afresh; true unless a Bool says otherwise.
    static bool isDuplicateAvoidanceEnabled();

    void slideshowTimerFired(SlideshowViewModel& viewModel) override;
    void previousImage(SlideshowViewModel& sender) override;
    void nextImage(SlideshowViewModel& sender) override;

    bool avoidsDuplicates() const override { return isDuplicateAvoidanceEnabled(); }
    bool claimImage(const std::filesystem::path& photo, const QUuid& slideshow) override;
    void releaseImage(const std::filesystem::path& photo, const QUuid& slideshow) override;
    void releaseAllImages(const QUuid& slideshow) override;
    int activeSlideshowCount() const override { return static_cast<int>(m_activeSlideshows.size()); }
    QScreen* screen(const QUuid& slideshow) const override;

signals:
    void activeSlideshowsChanged();

private:
    std::map<QUuid, ManagedSlideshow> m_activeSlideshows;
    ImageClaimTracker m_imageClaimTracker;
};

} // namespace engine
