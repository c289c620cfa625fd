#pragma once

#include "DisplayEngine/Playback/SlideshowRouting.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <set>
#include <string>
#include <vector>

namespace testing_support {

// A manager that writes down what reaches it and passes ticks and steps on to the sender,
// as a manager of independent screens does. Claims are kept per photo.
class RecordingSlideshowRouting final : public engine::SlideshowRouting {
public:
    void slideshowTimerFired(engine::SlideshowViewModel& viewModel) override
    {
        calls.push_back("tick");
        viewModel.next(engine::Advance::automatic);
    }
    void previousImage(engine::SlideshowViewModel& sender) override
    {
        calls.push_back("previous");
        sender.previous();
    }
    void nextImage(engine::SlideshowViewModel& sender) override
    {
        calls.push_back("next");
        sender.next(engine::Advance::manual);
    }

    bool avoidsDuplicates() const override { return false; }
    bool claimImage(const std::filesystem::path& photo, const QUuid&) override { return claims.insert(photo).second; }
    void releaseImage(const std::filesystem::path& photo, const QUuid&) override { claims.erase(photo); }
    void releaseAllImages(const QUuid&) override { claims.clear(); }
    bool isImageClaimed(const std::filesystem::path& photo) const override { return claims.count(photo) != 0; }
    int slideshowsSteppingAfterOnItsPhoto(const QUuid&) const override { return 0; }
    int activeSlideshowCount() const override { return slideshowCount; }
    QScreen* screen(const QUuid&) const override { return nullptr; }

    std::vector<std::string> calls;
    std::set<std::filesystem::path> claims;
    int slideshowCount = 1;
};

} // namespace testing_support
