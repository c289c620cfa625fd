#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// Threads kept to draw a frame's bands of rows beside the painting thread: each sleeps until a
// frame wakes it and takes bands until none is left. Handing a frame over allocates nothing, and
// a helper that wakes late finds the frame's bands gone and touches nothing of it. A program's
// start-up makes one for all its windows and keeps it until the process ends; one that goes
// first waits for its helpers, so nothing may draw on it then.
class LayerBands {
public:
    // Draws a band on thread `thread`: 0 the painting thread, 1 on the helpers.
    using DrawBand = void (*)(const void* work, int band, int thread);

    // `threads` counts the painting thread, so one draws every band on it alone.
    explicit LayerBands(int threads);
    ~LayerBands();
    LayerBands(const LayerBands&) = delete;
    LayerBands& operator=(const LayerBands&) = delete;

    int threads() const { return int(m_helpers.size()) + 1; }

    // Draws bands 0 to count − 1 on this thread and as many helpers as have a band to take;
    // returns once every band is drawn. A frame painted meanwhile on another thread draws its
    // bands alone.
    void run(int count, DrawBand draw, const void* work);

private:
    struct Helper {
        std::atomic<uint32_t> round{0};
    };

    // Takes the bands of round `round` one by one; none once that round's are all taken.
    void drawBands(uint32_t round, int thread);

    std::vector<std::unique_ptr<Helper>> m_helpers;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stopping{false};
    std::mutex m_frame;
    uint32_t m_round = 0;
    // The round in the upper half, the next band to take in the lower.
    std::atomic<uint64_t> m_ticket{0};
    std::atomic<int> m_count{0};
    std::atomic<int> m_left{0};
    DrawBand m_draw = nullptr;
    const void* m_work = nullptr;
};

} // namespace engine
