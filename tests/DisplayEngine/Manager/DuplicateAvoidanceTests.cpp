/*
 * Runs three random slideshows over four photos for ten fake minutes in both sync modes and
 * checks, at each change of index, that no two screens show the same path. It also checks that
 * each screen holds one claim and that stopping releases them.
 */
#include "ManagerFixture.h"

#include <set>

namespace {

using engine::SlideshowViewModel;
using manager_testing::ManagerTest;

class DuplicateAvoidance : public ManagerTest {};

// Three screens share four photos for a long run: once every screen has moved off its
// first photo (the start may repeat one), no advance lands on a photo another screen shows.
TEST_F(DuplicateAvoidance, NoAdvanceTakesAPhotoAnotherScreenShows)
{
    for (const auto sync : {engine::SyncMode::synchronized, engine::SyncMode::phased}) {
        SCOPED_TRACE(engine::enumText(sync));
        testing_support::resetProcessServices();
        manager = makeManager();
        manager->globalSettings().setSyncMode(sync);
        std::vector<SlideshowViewModel*> slideshows;
        std::set<QUuid> advanced;
        int checked = 0;
        for (int index = 0; index < 3; ++index) {
            // Each call gives the same four paths fresh ids, so duplicates have to be recognised
            // by path.
            auto& slideshow = start(photos(4), engine::SortMode::random);
            slideshows.push_back(&slideshow);
            QObject::connect(&slideshow, &SlideshowViewModel::changed, [&, viewModel = &slideshow](auto field) {
                if (field != SlideshowViewModel::Field::currentIndex || slideshows.size() < 3)
                    return;
                // Tested before the insert below, so the advance that completes the trio is not
                // itself checked.
                if (advanced.size() == 3) {
                    ++checked;
                    for (auto* other : slideshows) {
                        if (other != viewModel) {
                            EXPECT_NE(shown(*other), shown(*viewModel)) << "at " << checked;
                        }
                    }
                }
                advanced.insert(viewModel->id());
            });
        }
        for (int minute = 0; minute < 10; ++minute)
            time.advance(60);
        // At 5 seconds a photo, three screens make about 360 advances in 600 seconds.
        EXPECT_GT(checked, 300);
        EXPECT_EQ(manager->imageClaimTracker().claimedCount(), 3u);
        manager->stopAllSlideshows();
        EXPECT_EQ(manager->imageClaimTracker().claimedCount(), 0u);
    }
}

} // namespace
