/*
 * Checks what a running slideshow does when one of its files turns out not to decode. A test
 * starts view models over numbered photos, reports a failure to the record shared by the whole
 * process, and then compares the files left in each run and the photo on screen. In kiosk mode the
 * file leaves the runs already going and is left out of later ones, while outside kiosk mode
 * nothing changes. Because the record is shared, it has to be emptied between tests.
 */
#include "PlaybackFixture.h"

#include "DisplayEngine/Core/UndecodableMedia.h"
#include "support/ProcessUndecodable.h"

#include <string>
#include <vector>

namespace {

using engine::UndecodableMedia;
using playback_testing::PlaybackTest;

// Puts the host in kiosk mode before a test makes its view models; the test for the other mode
// turns it off again first. The record is cleared both before and after, so neither an earlier
// test nor this one leaves failures behind.
class UndecodableItems : public PlaybackTest {
protected:
    UndecodableItems()
    {
        host->kiosk = true;
        testing_support::processUndecodable().clear();
    }
    ~UndecodableItems() override { testing_support::processUndecodable().clear(); }

    // Gives the file names in the order of the run, so one comparison covers both which items are
    // left and their order.
    static std::vector<std::string> names(const engine::SlideshowViewModel& viewModel)
    {
        std::vector<std::string> result;
        for (const engine::ImageItem& item : viewModel.images())
            result.push_back(item.url.filename().string());
        return result;
    }
    static std::string shown(const engine::SlideshowViewModel& viewModel)
    {
        // currentItem() is a null pointer when there is no item, which becomes an empty string
        // here.
        const engine::ImageItem* item = viewModel.currentItem();
        return item ? item->url.filename().string() : std::string();
    }
};

TEST_F(UndecodableItems, AKioskHostLeavesTheFileOutAndShowsTheNextItemInItsPlace)
{
    struct Case {
        const char* name;
        int current;
        int broken;
        const char* shownAfter;
    };
    // Removing the photo on screen lets the next one move into its place, and the last one wraps
    // round to photo0. Removing photo0 while photo2 is on screen moves photo2 from index 2 to 1,
    // so the index must follow for the same photo to stay.
    const Case cases[] = {
        {"the photo on screen", 1, 1, "photo2.jpg"},
        {"the last photo, on screen", 3, 3, "photo0.jpg"},
        {"a photo before the one on screen", 2, 0, "photo2.jpg"},
        {"a photo after the one on screen", 1, 3, "photo1.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a file that failed in one case would still be left out when the next case
        // starts its runs.
        testing_support::processUndecodable().clear();
        const auto items = photos(4);
        auto viewModel = startedViewModel(items, c.current);
        auto other = startedViewModel(items, 0);
        EXPECT_TRUE(testing_support::processUndecodable().noteFailure(items[static_cast<std::size_t>(c.broken)].url));

        std::vector<std::string> expected{"photo0.jpg", "photo1.jpg", "photo2.jpg", "photo3.jpg"};
        std::erase(expected, items[static_cast<std::size_t>(c.broken)].url.filename().string());
        // Every slideshow of the run, on every screen.
        EXPECT_EQ(names(*viewModel), expected);
        EXPECT_EQ(names(*other), expected);
        EXPECT_EQ(shown(*viewModel), c.shownAfter);
        ASSERT_TRUE(viewModel->primaryImage() || viewModel->secondaryImage());
        // The layer being shown is checked as well as the current item, since the position could
        // be right while the old photo still stood on screen.
        const auto& incoming = viewModel->isPrimaryLayerActive() ? viewModel->primaryImage() : viewModel->secondaryImage();
        ASSERT_TRUE(incoming.has_value());
        EXPECT_EQ(incoming->url.filename().string(), c.shownAfter);
    }
}

TEST_F(UndecodableItems, ALaterRunLeavesTheFileOutButARunKeepsItsLastItem)
{
    const auto items = photos(3);
    auto viewModel = startedViewModel(items);
    testing_support::processUndecodable().noteFailure(items[0].url);
    auto restarted = startedViewModel(items);
    EXPECT_EQ(names(*restarted), (std::vector<std::string>{"photo1.jpg", "photo2.jpg"}));
    EXPECT_EQ(shown(*restarted), "photo1.jpg");

    // A run with one item keeps it even though the file has failed, so it never becomes empty. The
    // first run loses the same file, because photo1 is still there to show: from three photos it
    // has gone to two and now to one.
    auto single = startedViewModel({items[2]});
    testing_support::processUndecodable().noteFailure(items[2].url);
    EXPECT_EQ(names(*single), std::vector<std::string>{"photo2.jpg"});
    EXPECT_EQ(names(*viewModel), std::vector<std::string>{"photo1.jpg"});
}

TEST_F(UndecodableItems, AHostOutsideKioskModeKeepsTheFileInItsRun)
{
    host->kiosk = false;
    const auto items = photos(3);
    auto viewModel = startedViewModel(items, 1);
    // Outside kiosk mode the report is turned down: it returns false and the file isn't recorded,
    // so the run keeps its three items and its place.
    EXPECT_FALSE(testing_support::processUndecodable().noteFailure(items[1].url));
    EXPECT_FALSE(testing_support::processUndecodable().contains(items[1].url));
    EXPECT_EQ(viewModel->images().size(), 3U);
    EXPECT_EQ(shown(*viewModel), "photo1.jpg");
}

} // namespace
