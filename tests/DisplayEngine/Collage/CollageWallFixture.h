/*
 * Builds collage walls whose time and randomness are in the test's hands. WallFixture owns the
 * settings store, the coordinator, the fake clock and the random source, and make wires a wall to
 * them along with callbacks that record saved states and column counts. Walls made by one fixture
 * share all of these, which is how mirroring and restoring are tested. The walls refer back to the
 * fixture, so it must outlive them and stay where it is.
 */
#pragma once

#include "DisplayEngine/Collage/CollageCoordinator.h"
#include "DisplayEngine/Collage/CollageWall.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"

#include <deque>
#include <memory>
#include <random>
#include <string>

namespace collage_testing {

using engine::CollageLayout;
using engine::CollageRole;
using engine::CollageWall;
using engine::ImageItem;

inline std::vector<ImageItem> photos(int count, const std::string& stem = "photo")
{
    std::vector<ImageItem> items;
    for (int index = 0; index < count; ++index)
        items.emplace_back(testing_support::freshItemId(), "/wall/" + stem + std::to_string(index) + ".jpg");
    return items;
}

// Random values for a wall: scripted ones first, then a seeded generator; `highEnd` answers the
// top of every range, which leaves a shuffle in pool order.
struct ScriptedRandom {
    std::deque<double> script;
    bool highEnd = false;
    std::mt19937 generator{7};

    // Scripted values are returned as they stand, without a check against the range, so a script
    // must follow the exact order of the wall's draws.
    double operator()(double low, double high)
    {
        if (!script.empty()) {
            const double value = script.front();
            script.pop_front();
            return value;
        }
        if (highEnd)
            return high;
        // The distribution leaves out its upper end; the next double above high brings high itself
        // within reach.
        return std::uniform_real_distribution<double>(low, std::nextafter(high, high + 1))(generator);
    }
};

class WallFixture {
public:
    testing_support::FakeTime time;
    engine::CollageSlideshowSettingsStore store{platform::KeyValueStore::standardShared()};
    engine::CollageCoordinator coordinator;
    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();
    std::optional<engine::CollageWallState> saved;
    std::vector<int> reportedColumns;

    std::unique_ptr<CollageWall> make(CollageLayout layout, std::vector<ImageItem> pool,
                                      CollageRole role = CollageRole::independent, int generation = 0)
    {
        CollageWall::Inputs inputs;
        inputs.pool = std::move(pool);
        inputs.layout = layout;
        inputs.role = role;
        inputs.poolGeneration = generation;
        inputs.captureWall = [this](engine::CollageWallState state) { saved = std::move(state); };
        inputs.restoreWall = [this] { return saved; };
        inputs.onFlowColumns = [this](int columns) { reportedColumns.push_back(columns); };
        // The wall shares the source object: a script set later through the fixture reaches walls
        // already made, but replacing the pointer would not.
        auto source = random;
        return std::make_unique<CollageWall>(std::move(inputs), store, &coordinator, time.scheduler(),
                                             [source](double low, double high) { return (*source)(low, high); });
    }

    // Steps the heartbeat as the view's timer would.
    void beat(CollageWall& wall, int count = 1)
    {
        for (int index = 0; index < count; ++index) {
            // Time moves before the tick, so scheduled work that is due has run and the tick sees
            // the new time.
            time.advance(CollageWall::heartbeat);
            wall.tick();
        }
    }
};

} // namespace collage_testing
