#include "ManagerWindowsFixture.h"

#include "DisplayEngine/Manager/KioskWall.h"
#include "support/FirstShowings.h"

#include <QEvent>
#include <QWindow>

#include <functional>
#include <vector>

namespace {

using namespace manager_views_testing;
using testing_support::pictureOf;

// Each slideshow window as it is shown: its size, and how many windows shown before it in the
// same showing had not drawn yet.
class Showings final : public QObject {
public:
    Showings() { qApp->installEventFilter(this); }
    ~Showings() override { qApp->removeEventFilter(this); }
    struct Shown {
        QWidget* window;
        QSize size;
        int undrawnBefore;
    };
    std::vector<Shown> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<engine::SlideshowWindow*>(watched);
        if (window && event->type() == QEvent::Show) {
            int undrawn = 0;
            for (const auto& before : shown)
                undrawn += before.window->windowHandle() && before.window->windowHandle()->isExposed() ? 0 : 1;
            shown.push_back({window, window->size(), undrawn});
        }
        return QObject::eventFilter(watched, event);
    }
};

class KioskWallWindowsTest : public ManagerWindowsTest {
protected:
    engine::KioskWallRequest request(engine::CollageLayout layout)
    {
        engine::KioskWallRequest request;
        request.items = solidPhotos("wall-", photoColour, 6);
        request.layout = layout;
        request.cycleTiles = layout == engine::CollageLayout::flow;
        request.sortMode = engine::SortMode::sequential;
        request.transitionSeconds = 0;
        for (QScreen* screen : QGuiApplication::screens())
            request.screens.push_back(std::make_shared<engine::LiveScreenHandle>(screen));
        return request;
    }

    // Every wall window up, drawn, and showing a photo somewhere on it.
    bool everyWallShowsAPhoto()
    {
        if (!manager->hasActiveSlideshows())
            return false;
        for (const auto& [id, slideshow] : manager->activeSlideshows()) {
            engine::SlideshowWindow& shown = window(id);
            if (!shown.isVisible() || !shown.windowHandle() || !shown.windowHandle()->isExposed())
                return false;
            const QImage* picture = pictureOf(shown);
            if (!picture || !showsPhoto(*picture))
                return false;
        }
        return true;
    }

    void waitForPhotos()
    {
        for (int step = 0; step < 40 && !everyWallShowsAPhoto(); ++step) {
            settle();
            testing_support::waitUntil([this] { return everyWallShowsAPhoto(); }, std::chrono::milliseconds(250),
                                       std::chrono::milliseconds(10));
            time.advance(0.25);
        }
    }

    static bool showsPhoto(const QImage& picture)
    {
        for (int y = picture.height() / 16; y < picture.height(); y += picture.height() / 8) {
            for (int x = picture.width() / 16; x < picture.width(); x += picture.width() / 8) {
                if (media_fixtures::near(picture.pixelColor(x, y), photoColour))
                    return true;
            }
        }
        return false;
    }

    // The windows came up one at a time, each after the one before had drawn; those that came up
    // together, the smallest first.
    static void expectShownInTurn(const Showings& showings, bool together)
    {
        ASSERT_EQ(showings.shown.size(), 3u);
        for (std::size_t index = 0; index < showings.shown.size(); ++index) {
            const auto& shown = showings.shown[index];
            EXPECT_EQ(shown.undrawnBefore, 0) << "window " << index << " came up before the one before it had drawn";
            if (together && index > 0) {
                const QSize before = showings.shown[index - 1].size;
                EXPECT_LT(before.width() * before.height(), shown.size.width() * shown.size.height());
            }
        }
    }

    static constexpr QColor photoColour{200, 40, 40};
};

// Three full-screen windows that came up together drew their first pictures in one turn of the
// loop, each waiting for the display server to take the one before, which held the main thread
// past what a busy computer allows; they come one per turn instead, whether the walls start afresh
// or come back from being put away (then all together, the smallest monitor's first), and every
// one of them still shows its photos. Under the test command's Xvfb too (the OnX11 run).
TEST_F(KioskWallWindowsTest, WallsComeUpOneWindowAtATimeSmallestFirstAndEachShowsItsPhotosOffscreenAndOnX11)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    const struct {
        const char* name;
        engine::CollageLayout layout;
    } styles[] = {{"Photo Wall", engine::CollageLayout::flow}, {"Memory Table", engine::CollageLayout::scatter}};
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        engine::KioskWall walls(*manager);
        const auto comeUp = [&](const std::function<int()>& bringUp, bool together) {
            const Showings showings;
            ASSERT_EQ(bringUp(), 3);
            waitForPhotos();
            EXPECT_TRUE(everyWallShowsAPhoto());
            expectShownInTurn(showings, together);
        };
        // Afresh, each comes once its memory is made present, in the order of the screens.
        comeUp([&] { return walls.start(request(style.layout)); }, false);
        walls.putAway();
        settle();
        for (const auto& [id, slideshow] : manager->activeSlideshows())
            EXPECT_FALSE(window(id).isVisible());
        comeUp([&] { return walls.bringBack(request(style.layout)); }, true);
        walls.stop();
        settle();
    }
}

} // namespace
