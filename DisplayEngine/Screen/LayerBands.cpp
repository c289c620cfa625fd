/*
 * Shares a frame's numbered bands between the calling thread and sleeping helpers. `run` writes
 * the callback and counts, publishes a ticket, wakes the helpers it can use and then takes bands
 * itself. Threads claim bands by advancing the ticket and count finished ones down in `m_left`,
 * which `run` waits on until it reaches zero.
 */
#include "DisplayEngine/Screen/LayerBands.h"

#include <algorithm>

#include <pthread.h>

namespace engine {

LayerBands::LayerBands(int threads)
{
    for (int index = 1; index < threads; ++index) {
        // Held by pointer so that the address a running thread waits on stays put when the vector
        // grows.
        m_helpers.push_back(std::make_unique<Helper>());
        m_threads.emplace_back([this, index, helper = m_helpers.back().get()] {
            pthread_setname_np(pthread_self(), "LayerBands");
            uint32_t seen = 0;
            for (;;) {
                helper->round.wait(seen, std::memory_order_acquire);
                seen = helper->round.load(std::memory_order_acquire);
                if (m_stopping.load(std::memory_order_acquire))
                    return;
                drawBands(seen, index);
            }
        });
    }
}

LayerBands::~LayerBands()
{
    // Set before the rounds change, so a helper woken by the change sees it and leaves.
    m_stopping.store(true, std::memory_order_release);
    for (const auto& helper : m_helpers) {
        helper->round.fetch_add(1, std::memory_order_acq_rel);
        helper->round.notify_one();
    }
    for (std::thread& thread : m_threads)
        thread.join();
}

void LayerBands::run(int count, DrawBand draw, const void* work)
{
    // A second caller does not queue: it draws its bands itself, also as thread 0, so callers need
    // separate per-thread state in `work`.
    std::unique_lock lock(m_frame, std::try_to_lock);
    // 3 bands on 8 threads wake 2 helpers; 1 band wakes none.
    const int helpers = std::min(count, threads()) - 1;
    if (!lock.owns_lock() || helpers <= 0) {
        for (int band = 0; band < count; ++band)
            draw(work, band, 0);
        return;
    }
    m_draw = draw;
    m_work = work;
    m_count.store(count, std::memory_order_relaxed);
    m_left.store(count, std::memory_order_relaxed);
    // Zero is skipped on wrap-around, since helpers start out having seen round 0: 4294967295 is
    // followed by 1.
    const uint32_t round = ++m_round == 0 ? ++m_round : m_round;
    // Whoever acquires this ticket also sees the callback, work and counts written above.
    m_ticket.store(uint64_t(round) << 32, std::memory_order_release);
    for (int helper = 0; helper < helpers; ++helper) {
        m_helpers[std::size_t(helper)]->round.store(round, std::memory_order_release);
        m_helpers[std::size_t(helper)]->round.notify_one();
    }
    drawBands(round, 0);
    // Only bands already taken by a helper are waited for.
    for (int left = m_left.load(std::memory_order_acquire); left != 0; left = m_left.load(std::memory_order_acquire))
        m_left.wait(left, std::memory_order_acquire);
}

void LayerBands::drawBands(uint32_t round, int thread)
{
    for (;;) {
        uint64_t ticket = m_ticket.load(std::memory_order_acquire);
        do {
            // A failed exchange reloads the ticket, so both tests are repeated before the next
            // try. With 4 bands, a ticket at 3 yields band 3 and moves to 4, which ends the loop.
            if (uint32_t(ticket >> 32) != round || int(ticket & 0xffffffffu) >= m_count.load(std::memory_order_relaxed))
                return;
        } while (!m_ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel));
        m_draw(m_work, int(ticket & 0xffffffffu), thread);
        // The value before the subtraction is returned, so 1 means the last band has just been
        // finished.
        if (m_left.fetch_sub(1, std::memory_order_acq_rel) == 1)
            m_left.notify_one();
    }
}

} // namespace engine
