/*
 * Measures how much of a slideshow window's backing-store image is resident in RAM when the window
 * is first shown. A FirstShowings object has to exist before the windows appear, because it
 * records them through an event filter on the application. The test then gathers the visible
 * windows and passes them with that record to the logo expectation, which looks each one up by its
 * address.
 */
#pragma once

#include "DisplayEngine/Manager/Views/SlideshowWindow.h"
#include "DisplayEngine/Screen/BrandOverlayView.h"
#include "DisplayEngine/Screen/SlideshowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace testing_support {

// A window's picture, as its backing store holds it.
inline const QImage* pictureOf(QWidget& window)
{
    QBackingStore* store = window.backingStore();
    const QPaintDevice* device = store ? store->paintDevice() : nullptr;
    // The cast is valid only for a QImage, so a store that paints on another kind of device gives
    // null, as does a window without a store.
    return device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
}

// How much of a window's picture is in memory: none when it has no picture yet.
inline double residentShare(QWidget& window)
{
    const QImage* picture = pictureOf(window);
    if (!picture || picture->isNull())
        return 0;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // mincore needs a page-aligned start, so this rounds down to the page holding the first pixel.
    const auto from = reinterpret_cast<std::uintptr_t>(picture->constBits()) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(picture->constBits()) + static_cast<std::uintptr_t>(picture->sizeInBytes());
    // One byte per page touched, rounded up: with 4096-byte pages, 8192 bytes of pixels starting
    // 16 bytes into a page span 8208 bytes from the aligned start, so 3 entries.
    std::vector<unsigned char> resident((to - from + page - 1) / page);
    if (resident.empty() || ::mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0)
        return 0;
    // Only the lowest bit of each entry tells residency; the others are masked off.
    return static_cast<double>(std::count_if(resident.begin(), resident.end(), [](unsigned char flags) { return flags & 1; }))
           / static_cast<double>(resident.size());
}

// Notes each slideshow window's picture as it is first shown, before anything is drawn in it.
class FirstShowings final : public QObject {
public:
    // The QApplication must already exist here and still exist at destruction.
    FirstShowings() { qApp->installEventFilter(this); }
    ~FirstShowings() override { qApp->removeEventFilter(this); }
    struct Showing {
        QSize picture;
        double resident;
        const uchar* memory;
    };
    std::map<const QWidget*, Showing> showings;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<engine::SlideshowWindow*>(watched);
        // An application filter runs before the window handles the event itself; later shows of a
        // noted window leave its first record unchanged.
        if (window && event->type() == QEvent::Show && !showings.count(window)) {
            QBackingStore* store = window->backingStore();
            const QImage* picture = pictureOf(*window);
            showings[window] = {store ? store->size() : QSize(), residentShare(*window),
                                picture ? picture->constBits() : nullptr};
        }
        // False lets the event go on to its receiver.
        return false;
    }
};

// The slideshow windows shown now.
inline std::vector<engine::SlideshowWindow*> shownSlideshowWindows()
{
    std::vector<engine::SlideshowWindow*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<engine::SlideshowWindow*>(widget); window && window->isVisible())
            shown.push_back(window);
    }
    return shown;
}

// Each of `windows` draws the logo overlay of `logo`, switched on, and first showed over a picture
// already wholly in memory.
inline void expectLogoOverPresentMemory(const std::vector<engine::SlideshowWindow*>& windows, const FirstShowings& first,
                                        const std::filesystem::path& logo)
{
    for (engine::SlideshowWindow* window : windows) {
        const auto* view = window->findChild<engine::SlideshowView*>();
        // A failed ASSERT returns from this function only, leaving later windows unchecked while
        // the caller continues.
        ASSERT_TRUE(view && view->logoView());
        EXPECT_TRUE(view->logoView()->settings().enabled);
        EXPECT_EQ(view->logoView()->settings().imagePath, logo.string());
        const auto showing = first.showings.find(window);
        ASSERT_NE(showing, first.showings.end());
        // Exact comparison works because equal counts divide to exactly 1.0; a single absent page
        // fails it.
        EXPECT_EQ(showing->second.resident, 1.0);
    }
}

} // namespace testing_support
