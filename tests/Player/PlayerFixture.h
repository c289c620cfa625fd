#pragma once

#include "Player/PlayerEngine.h"

#include "DisplayEngine/Bundle/BundleReader.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "support/TestSupport.h"
#include "support/ProcessUndecodable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace player_testing {

using namespace player;

// A bundle written by hand: sequential order, one "full" (and optionally "tile") file per
// photo, a "video" file with a duration per video.
class PlayerBundle {
public:
    explicit PlayerBundle(double interval = 5) : m_root(m_dir.path() / "Service")
    {
        m_manifest = {{"format", "orvella.bundle"},
                      {"format_version", 2},
                      {"min_reader_version", 1},
                      {"bundle_id", "bundle-1"},
                      {"playback", {{"sort", "sequential"}, {"interval_seconds", interval}}},
                      {"items", nlohmann::json::array()}};
    }

    PlayerBundle& photo(const std::string& id, bool withTile = false)
    {
        nlohmann::json assets = {{"full", asset("media/full/" + id + ".jpg")}};
        if (withTile)
            assets["tile"] = asset("media/tile/" + id + "-tile.jpg");
        m_manifest["items"].push_back({{"id", id}, {"media_type", "image"}, {"assets", assets}});
        return *this;
    }

    PlayerBundle& video(const std::string& id, std::optional<double> duration)
    {
        auto video = asset("media/video/" + id + ".mp4");
        if (duration)
            video["duration_seconds"] = *duration;
        m_manifest["items"].push_back({{"id", id},
                                       {"media_type", "video"},
                                       {"assets", {{"video", video}, {"full", asset("media/full/" + id + ".jpg")}}}});
        return *this;
    }

    nlohmann::json& manifest() { return m_manifest; }
    const std::filesystem::path& root() const { return m_root; }
    const std::filesystem::path& outside() const { return m_dir.path(); }

    std::shared_ptr<engine::OpenedBundle> open()
    {
        testing_support::writeFile(m_root / "bundle.json", m_manifest.dump());
        auto result = engine::BundleReader::open(m_root, {engine::BundleVerification::sizeAndCount, nullptr, true, true});
        EXPECT_TRUE(result.bundle) << (result.error ? result.error->message : "");
        return result.bundle;
    }

private:
    nlohmann::json asset(const std::string& path)
    {
        testing_support::writeFile(m_root / path, "x");
        return {{"path", path}, {"bytes", 1}};
    }

    testing_support::TempDir m_dir;
    std::filesystem::path m_root;
    nlohmann::json m_manifest;
};

// The picture one fake window shows, named by the file it came from.
class FakeSurface final : public PlayerSurface {
public:
    explicit FakeSurface(std::shared_ptr<std::vector<FakeSurface*>> live) : m_live(std::move(live))
    {
        m_live->push_back(this);
    }
    ~FakeSurface() override { std::erase(*m_live, this); }
    void showImage(const QImage& image) override { shown = image.text("file").toStdString(); }
    void showHolding() override { shown = "holding"; }
    bool isShown() const override { return drawn && !away; }
    void putAway() override { away = true; }
    void bringBack(bool) override
    {
        away = false;
        drawn = drawsAtOnce;
    }
    std::string shown;
    // Whether its window has drawn on its screen since it came there.
    bool drawn = true;
    bool drawsAtOnce = true;
    bool away = false;

private:
    std::shared_ptr<std::vector<FakeSurface*>> m_live;
};

class FakeStage final : public PlayerStage {
public:
    std::unique_ptr<PlayerSurface> makeSurface(const PlayerScreen& screen, bool) override
    {
        screensMade.push_back(screen.name.toStdString());
        return std::make_unique<FakeSurface>(surfaces);
    }
    void installKeyCatcher() override { keyCatcher = true; }
    void removeKeyCatcher() override { keyCatcher = false; }

    std::shared_ptr<std::vector<FakeSurface*>> surfaces = std::make_shared<std::vector<FakeSurface*>>();
    std::vector<std::string> screensMade;
    bool keyCatcher = false;
};

// Answers every load at once unless told to hold answers back; files named in `failing`
// do not decode. Each picture carries its file name.
class FakeStillLoader final : public StillLoader {
public:
    void load(const std::filesystem::path& file, QSize bounds, Done done) override
    {
        requested.push_back(file.filename().string());
        lastBounds = bounds;
        std::optional<QImage> image;
        if (!failing.contains(file.filename().string())) {
            QImage picture(2, 2, QImage::Format_RGB32);
            picture.setText("file", QString::fromStdString(file.filename().string()));
            image = picture;
        }
        if (deferred)
            pending.emplace_back(std::move(done), std::move(image));
        else
            done(std::move(image));
    }
    void answerAll()
    {
        while (!pending.empty()) {
            auto [done, image] = std::move(pending.front());
            pending.pop_front();
            done(std::move(image));
        }
    }

    std::set<std::string> failing;
    bool deferred = false;
    std::deque<std::pair<Done, std::optional<QImage>>> pending;
    std::vector<std::string> requested;
    QSize lastBounds;
};

class FakeVideo final : public PlayerVideo {
public:
    void play(const std::filesystem::path& file, QSize, bool startPaused) override
    {
        playing = file.filename().string();
        paused = startPaused;
        ++plays;
    }
    void setPaused(bool value) override { paused = value; }
    void stop() override { playing.clear(); }
    void end() { onEnded(); }
    void fail() { onFailed(); }

    std::string playing;
    bool paused = false;
    int plays = 0;
};

inline std::vector<PlayerScreen> threeScreens()
{
    return {{"A", QRect(0, 0, 1920, 1080), 1}, {"B", QRect(1920, 0, 1280, 1024), 1}, {"C", QRect(3200, 0, 1920, 1080), 2}};
}

// Runs each task and delivers it at once, as a stick that answers at once would be asked.
class ImmediateTaskQueue final : public platform::TaskQueue {
public:
    void post(Task task) override
    {
        task.work();
        if (task.owner && task.deliver)
            task.deliver();
    }
    void waitForIdle() override {}
};

// An engine over fakes, with the fake scheduler installed and resume records in a temp folder.
class EngineFixture : public ::testing::Test {
protected:
    std::unique_ptr<PlayerEngine> makeEngine(PlayerStyle style = PlayerStyle::classic,
                                             std::optional<PlayerStyle> chosen = std::nullopt)
    {
        bundle = content.open();
        PlayerEngineServices services{stage, stills, video, collage, resumeFolder.path(), reachable,
                                      probes ? probes : &immediate};
        services.records = records ? records : &recordLane;
        services.scheduler = &time.scheduler();
        services.undecodable = &testing_support::processUndecodable();
        services.displaySleep = &platform::DisplaySleepInhibitor::current();
        services.shown = [this] { ++timesShown; };
        services.wallsShown = [this] { return wallsDrawn; };
        services.stickProgress = progress;
        return std::make_unique<PlayerEngine>(bundle, style, chosen, std::move(services));
    }
    std::vector<std::string> shownOnEveryScreen() const
    {
        std::vector<std::string> shown;
        for (const auto* surface : *stage->surfaces)
            shown.push_back(surface->shown);
        return shown;
    }
    // The record as the show's lane has written it so far.
    std::optional<ResumeRecord> record() const
    {
        recordLane.waitForWorkers();
        return ResumeRecord::load("bundle-1", {}, resumeFolder.path());
    }

    testing_support::FakeTime time;
    testing_support::TempDir resumeFolder;
    PlayerBundle content;
    std::shared_ptr<engine::OpenedBundle> bundle;
    std::shared_ptr<FakeStage> stage = std::make_shared<FakeStage>();
    std::shared_ptr<FakeStillLoader> stills = std::make_shared<FakeStillLoader>();
    std::shared_ptr<FakeVideo> video = std::make_shared<FakeVideo>();
    std::shared_ptr<PlayerCollageWall> collage; // none: every style shows as classic
    std::function<bool()> reachable;             // none: the bundle's folder is looked at
    platform::TaskQueue* probes = nullptr;       // none: answered at once
    std::function<std::uint64_t()> progress;     // none: the process's own reads
    platform::TaskQueue* records = nullptr;      // none: the fixture's serial lane
    mutable platform::ThreadTaskQueue recordLane{1, platform::TaskOrder::oldestFirst};
    ImmediateTaskQueue immediate;
    int timesShown = 0; // the show told it was on the screens
    bool wallsDrawn = true; // every wall's window covers its screen and has drawn
};

} // namespace player_testing
