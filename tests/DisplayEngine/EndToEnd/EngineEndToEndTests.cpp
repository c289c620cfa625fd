#include "DisplayEngine/Manager/Views/ManagerWindowsFixture.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Collage/CollageWall.h"
#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Collage/Views/CollageWallView.h"
#include "DisplayEngine/Core/MediaExtensions.h"
#include "DisplayEngine/Screen/SlideshowPhotoLayers.h"
#include "DisplayEngine/Screen/SlideshowView.h"
#include "support/TestItemIds.h"

#include <QDir>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

using testing_support::freshItemId;

namespace {

using namespace manager_views_testing;
namespace fs = std::filesystem;

// The family's folder: every file of one colour of its own, so a screen grab tells which file
// each part of a screen shows. Hues 30 degrees apart, strong enough that no black, white, grey
// or shadow of a wall passes for one.
struct FolderFile {
    std::string name;
    QSize stored;     // as written; a video's frame
    int orientation;  // EXIF orientation of a JPEG
    bool portrait;    // as a person sees it
};

const std::vector<FolderFile>& familyFolder()
{
    static const std::vector<FolderFile> files{
        {"01-garden.jpg", {800, 600}, 1, false},   {"02-wedding.jpg", {800, 600}, 6, true},
        {"03-picnic.jpg", {600, 800}, 1, true},    {"04-harbour.jpg", {800, 600}, 3, false},
        {"05-graduation.jpg", {800, 600}, 8, true}, {"06-kitchen.jpg", {800, 600}, 1, false},
        {"07-dog.jpg", {800, 600}, 1, false},      {"08-lake.png", {800, 600}, 1, false},
        {"09-hands.jpg", {600, 800}, 1, true},     {"10-garden-party.jpg", {800, 600}, 1, false},
        {"11-christmas.heic", {800, 600}, 1, false}, {"12-last-summer.mp4", {320, 240}, 1, false},
    };
    return files;
}

QColor colourOf(std::size_t file) { return QColor::fromHsv(static_cast<int>(file) * 30, 255, 230); }

// The file whose colour a pixel shows, or none.
std::optional<std::size_t> fileShownAt(QColor pixel)
{
    if (pixel.hsvSaturation() < 170 || pixel.value() < 170)
        return std::nullopt;
    const int hue = pixel.hsvHue();
    const int nearest = ((hue + 15) / 30) % 12;
    const int distance = std::abs(hue - nearest * 30);
    if (std::min(distance, 360 - distance) > 8)
        return std::nullopt;
    return static_cast<std::size_t>(nearest);
}

// What a grab shows, sampled on a grid of about 240 columns.
struct ScreenContent {
    std::map<std::size_t, int> samplesPerFile;
    int photoSamples = 0;
    int samples = 0;

    double photoShare() const { return samples ? double(photoSamples) / samples : 0; }
    std::optional<std::size_t> dominant() const
    {
        const auto most = std::max_element(samplesPerFile.begin(), samplesPerFile.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        return most == samplesPerFile.end() ? std::nullopt : std::optional(most->first);
    }
};

ScreenContent contentOf(const QImage& grab)
{
    ScreenContent content;
    const int stride = std::max(1, grab.width() / 240);
    for (int y = stride / 2; y < grab.height(); y += stride) {
        for (int x = stride / 2; x < grab.width(); x += stride) {
            ++content.samples;
            if (const auto file = fileShownAt(grab.pixelColor(x, y))) {
                ++content.samplesPerFile[*file];
                ++content.photoSamples;
            }
        }
    }
    return content;
}

// A Classic screen read through the middle of its window: the files of the photo-coloured
// pixels across and down, and how wide the photo runs for its height.
struct MiddleCross {
    std::set<std::size_t> files;
    double aspect = 0;
};

MiddleCross middleCrossOf(QWidget& window)
{
    const QRect area = window.rect();
    const QImage across = window.grab(QRect(0, area.height() / 2, area.width(), 1)).toImage();
    const QImage down = window.grab(QRect(area.width() / 2, 0, 1, area.height())).toImage();
    MiddleCross cross;
    const auto extent = [&cross](const QImage& line, bool horizontal) {
        const int length = horizontal ? line.width() : line.height();
        int first = -1;
        int last = -1;
        for (int at = 0; at < length; ++at) {
            if (const auto file = fileShownAt(line.pixelColor(horizontal ? at : 0, horizontal ? 0 : at))) {
                cross.files.insert(*file);
                first = first < 0 ? at : first;
                last = at;
            }
        }
        return first < 0 ? 0 : last - first + 1;
    };
    const int width = extent(across, true);
    const int height = extent(down, false);
    cross.aspect = height ? double(width) / height : 0;
    return cross;
}

struct Style {
    const char* name;
    std::optional<engine::CollageLayout> wall;
    double photoSeconds;
    bool cycleTiles;
};

// The engine as staff use it, from a folder of photos to three unequal screens, on fake time.
class EngineEndToEnd : public ManagerWindowsTest {
protected:
    // The grabs of the last run stay in the build folder for a person to look at.
    EngineEndToEnd() { QDir().mkpath(QStringLiteral(ORVELLA_TEST_OUTPUT)); }

    void makeFamilyFolder()
    {
        const auto& files = familyFolder();
        for (std::size_t index = 0; index < files.size(); ++index) {
            const FolderFile& file = files[index];
            const QColor colour = colourOf(index);
            const auto path = folder / file.name;
            const auto extension = engine::lowercasedPathExtension(path);
            if (extension == "jpg") {
                QImage stored(file.stored, QImage::Format_RGB32);
                stored.fill(colour);
                media_fixtures::makeJpeg(folder.path(), file.name, stored, file.orientation);
            } else if (extension == "heic") {
                const auto source = media_fixtures::makeSolidPhoto(folder / "heic-source.png", file.stored, colour);
                ASSERT_TRUE(media_fixtures::runTool(
                    "heif-enc", {"-q", "90", media_fixtures::qpath(source), "-o", media_fixtures::qpath(path)}));
                fs::remove(source);
            } else if (extension == "mp4") {
                media_fixtures::makeVideo(folder.path(), file.name, file.stored, 2, colour);
            } else {
                media_fixtures::makeSolidPhoto(path, file.stored, colour);
            }
        }
    }

    // The folder's photos and videos in name order, as a library scan hands them over.
    std::vector<engine::ImageItem> scanFolder() const
    {
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        std::vector<engine::ImageItem> items;
        for (const auto& path : paths) {
            const auto tier = engine::VideoExtensions::tier(engine::lowercasedPathExtension(path));
            items.emplace_back(freshItemId(),
                               path, path.filename().string(), static_cast<std::int64_t>(items.size()), false,
                               engine::AnimationType::none, std::nullopt, std::nullopt,
                               tier ? engine::MediaType::video : engine::MediaType::image, tier);
        }
        return items;
    }

    // What the program sets before a start: one style's timings and walls, the three screens
    // linked, no photo on two screens at once.
    std::vector<QUuid> startStyle(const Style& style, const std::vector<engine::ImageItem>& items)
    {
        manager->stopAllSlideshows();
        settleAll();
        manager->globalSettings().setControlScope(engine::ControlScope::all);
        manager->globalSettings().setDuplicateAvoidance(true);
        engine::SlideshowSettings settings;
        settings.defaultDuration = style.photoSeconds;
        settings.transitionDuration = 0.25;
        settings.showImageInfo = false;
        settings.showProgress = false;
        settings.save(platform::KeyValueStore::standard());
        auto& collage = manager->collageSettings();
        if (style.wall)
            collage.setDefaultLayout(*style.wall);
        collage.setImageChangeInterval(style.photoSeconds);
        collage.setFlowAutoCycleTiles(style.cycleTiles);
        collage.setShowTileHoverControls(false);
        collage.setFlowScrollPointerPause(0);

        std::vector<QUuid> ids;
        for (QScreen* screen : QGuiApplication::screens()) {
            engine::SlideshowManager::StartRequest request;
            request.images = items;
            request.sortMode = engine::SortMode::random;
            request.screen = std::make_shared<engine::LiveScreenHandle>(screen);
            const QUuid id = manager->startSlideshow(std::move(request));
            if (style.wall)
                manager->enterCollage(id, *style.wall);
            ids.push_back(id);
        }
        settleAll();
        return ids;
    }

    std::vector<engine::CollageWallView*> walls() const
    {
        std::vector<engine::CollageWallView*> found;
        for (const QWidget* window : slideshowWindows()) {
            for (auto* wall : window->findChildren<engine::CollageWallView*>())
                found.push_back(wall);
        }
        return found;
    }

    // Decodes finished and delivered, windows painted; a round or two is what a beat needs.
    void settleAll(int rounds = 4)
    {
        for (int round = 0; round < rounds; ++round) {
            // A kiosk window shows once its picture's memory is written, on workers of its own.
            process.memoryPages->waitForIdle();
            engine::mediaTasks().waitForIdle();
            engine::lookAheadTasks().waitForIdle();
            process.imageLoader->waitForIdle();
            QApplication::processEvents();
        }
    }

    // Fake time runs on in the walls' heartbeats; each wall beats as its own timer would.
    void runFor(double seconds, const std::function<void()>& afterEachBeat = {})
    {
        const int beats = static_cast<int>(seconds / engine::CollageWall::heartbeat);
        for (int beat = 0; beat < beats; ++beat) {
            time.advance(engine::CollageWall::heartbeat);
            for (auto* wall : walls())
                wall->wall().tick();
            settleAll(2);
            if (afterEachBeat)
                afterEachBeat();
        }
    }

    static std::optional<std::size_t> fileOf(const engine::ImageItem* item)
    {
        if (!item)
            return std::nullopt;
        const auto& files = familyFolder();
        for (std::size_t index = 0; index < files.size(); ++index) {
            if (item->url.filename() == files[index].name)
                return index;
        }
        return std::nullopt;
    }

    // Grabs every screen, keeps the grab and says what each shows.
    std::vector<ScreenContent> grabEveryScreen(const std::vector<QUuid>& ids, const Style& style)
    {
        // A wall asks for its pictures as it paints: paint, let the decodes land, paint again.
        for (const QUuid& id : ids)
            window(id).grab();
        settleAll();
        std::vector<ScreenContent> grabs;
        for (const QUuid& id : ids) {
            engine::SlideshowWindow& shown = window(id);
            const QImage grab = shown.grab().toImage();
            const QString name = QStringLiteral("%1-%2.png")
                                     .arg(QString::fromLatin1(style.name).toLower().replace(' ', '-'),
                                          shown.windowHandle()->screen()->name());
            grab.save(QStringLiteral(ORVELLA_TEST_OUTPUT "/") + name);
            grabs.push_back(contentOf(grab));
        }
        return grabs;
    }
};

TEST_F(EngineEndToEnd, EachStyleFillsEveryScreenWithTheFolder)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    ASSERT_NO_FATAL_FAILURE(makeFamilyFolder());
    const auto items = scanFolder();
    ASSERT_EQ(items.size(), familyFolder().size());

    const Style styles[] = {{"Classic", std::nullopt, 8, false},
                            {"Photo Wall", engine::CollageLayout::flow, 8, true},
                            {"Memory Table", engine::CollageLayout::scatter, 6, false}};
    std::set<std::size_t> shownAnywhere;
    for (const Style& style : styles) {
        SCOPED_TRACE(style.name);
        const auto ids = startStyle(style, items);
        ASSERT_EQ(manager->activeSlideshowCount(), 3);

        // In Classic, once every screen has moved on from its first photo, no photo is on two
        // screens at once: read from the pixels of the screens, checked after every beat.
        std::set<QUuid> advanced;
        std::vector<QMetaObject::Connection> watches;
        int checkedBeats = 0;
        if (!style.wall) {
            for (const QUuid& id : ids) {
                auto& viewModel = *manager->activeSlideshows().at(id).viewModel;
                watches.push_back(QObject::connect(&viewModel, &engine::SlideshowViewModel::changed,
                                                   [&advanced, id](engine::SlideshowViewModel::Field field) {
                                                       if (field == engine::SlideshowViewModel::Field::currentIndex)
                                                           advanced.insert(id);
                                                   }));
            }
        }
        runFor(60, [&] {
            if (style.wall || advanced.size() < ids.size())
                return;
            for (const QUuid& id : ids) {
                if (controller(id).view().photoLayers()->isAnimating())
                    return;
            }
            ++checkedBeats;
            std::map<std::size_t, QString> onScreen;
            for (const QUuid& id : ids) {
                const std::string screen = window(id).windowHandle()->screen()->name().toStdString();
                const auto current = fileOf(manager->activeSlideshows().at(id).viewModel->currentItem());
                ASSERT_TRUE(current.has_value());
                const FolderFile& file = familyFolder()[*current];
                // The slideshow's own photo alone, upright as the family took it.
                const MiddleCross cross = middleCrossOf(window(id));
                EXPECT_EQ(cross.files, std::set<std::size_t>{*current}) << screen << " at beat " << checkedBeats;
                EXPECT_EQ(cross.aspect < 1, file.portrait) << file.name << " on " << screen << " runs "
                                                           << cross.aspect << " wide for its height";
                const auto [other, added] = onScreen.emplace(*current, QString::fromStdString(screen));
                EXPECT_TRUE(added) << file.name << " on " << other->second.toStdString() << " and " << screen
                                   << " at beat " << checkedBeats;
            }
        });
        for (const auto& watch : watches)
            QObject::disconnect(watch);
        if (!style.wall) {
            EXPECT_GT(checkedBeats, 60) << "every screen advanced and was checked through most of the minute";
        }

        const auto grabs = grabEveryScreen(ids, style);
        for (std::size_t index = 0; index < ids.size(); ++index) {
            const QString screen = window(ids[index]).windowHandle()->screen()->name();
            SCOPED_TRACE(screen.toStdString());
            const ScreenContent& content = grabs[index];
            for (const auto& [file, samples] : content.samplesPerFile)
                shownAnywhere.insert(file);
            EXPECT_GT(content.photoShare(), 0.3) << "photos on " << content.photoShare() * 100 << "% of the screen";
            if (style.wall) {
                EXPECT_GE(content.samplesPerFile.size(), 3U) << "a wall of several photos";
            } else {
                EXPECT_EQ(content.samplesPerFile.size(), 1U) << "one photo at a time";
            }
        }
        if (!style.wall) {
            std::set<std::size_t> dominants;
            for (const ScreenContent& content : grabs)
                dominants.insert(content.dominant().value_or(familyFolder().size()));
            EXPECT_EQ(dominants.size(), ids.size()) << "a photo on two screens at once";
        }
    }
    // Between them the screens showed the whole folder: the rotated photos, the HEIC and the
    // video's poster included.
    EXPECT_EQ(shownAnywhere.size(), familyFolder().size());
    manager->stopAllSlideshows();
    settleAll();
    EXPECT_TRUE(slideshowWindows().empty());
}

} // namespace
