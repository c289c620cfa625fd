#pragma once

#include "DisplayEngine/Playback/ImageClaimTracker.h"
#include "DisplayEngine/Playback/SlideshowRouting.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <QScreen>

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

namespace testing_support {

// The manager as a view model sees it while each screen is controlled on its own: ticks and
// steps go back to the sender, and the photo claims every screen shares are kept in a claim
// tracker as the manager keeps them. The running count and the screens are the test's to
// set; a manager that holds no record of the slideshow counts none and knows no screen.
class IndependentScreenRouting final : public engine::SlideshowRouting {
public:
    void slideshowTimerFired(engine::SlideshowViewModel& viewModel) override { viewModel.next(engine::Advance::automatic); }
    void previousImage(engine::SlideshowViewModel& sender) override { sender.previous(); }
    void nextImage(engine::SlideshowViewModel& sender) override { sender.next(engine::Advance::manual); }

    bool avoidsDuplicates() const override { return duplicateAvoidance; }
    bool claimImage(const std::filesystem::path& photo, const QUuid& slideshow) override
    {
        return m_claims.claim(photo, slideshow);
    }
    void releaseImage(const std::filesystem::path& photo, const QUuid& slideshow) override
    {
        m_claims.release(photo, slideshow);
    }
    void releaseAllImages(const QUuid& slideshow) override { m_claims.releaseAll(slideshow); }
    bool isImageClaimed(const std::filesystem::path& photo) const override { return m_claims.isClaimed(photo); }
    // From `stepOrder`: the others after the slideshow in it that show its photo.
    int slideshowsSteppingAfterOnItsPhoto(const QUuid& slideshow) const override
    {
        const auto own = std::find_if(stepOrder.begin(), stepOrder.end(),
                                      [&](const engine::SlideshowViewModel* each) { return each->id() == slideshow; });
        const engine::ImageItem* photo = own == stepOrder.end() ? nullptr : (*own)->currentItem();
        if (!photo)
            return 0;
        return static_cast<int>(std::count_if(std::next(own), stepOrder.end(), [&](const engine::SlideshowViewModel* each) {
            return each->currentItem() && each->currentItem()->url == photo->url;
        }));
    }
    int activeSlideshowCount() const override { return slideshowCount; }
    QScreen* screen(const QUuid& slideshow) const override
    {
        const auto found = screens.find(slideshow);
        return found == screens.end() ? nullptr : found->second;
    }

    engine::ImageClaimTracker& imageClaimTracker() { return m_claims; }

    bool duplicateAvoidance = true;
    int slideshowCount = 0;
    std::map<QUuid, QScreen*> screens;
    // The order the test steps its screens in, where it has one.
    std::vector<const engine::SlideshowViewModel*> stepOrder;

private:
    engine::ImageClaimTracker m_claims;
};

} // namespace testing_support
