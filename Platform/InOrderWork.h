#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform {

// Runs work(i) for every i below `count` on up to `threads` threads and hands each result to
// commit(i, result) on the calling thread, strictly in index order, so what the caller builds
// is the same whatever the number of threads. At most two results per thread wait for their
// turn, which bounds memory. commit answers false to stop: work not yet begun is skipped and
// the call returns once the running work has ended. An exception from work is rethrown on the
// calling thread at that index's turn; the threads have ended before anything leaves the call.
// While the calling thread waits for an index's result, waiting(index) runs on it every
// `every`, so that it can tell how far that work has come.
template <typename Result, typename Work, typename Commit, typename Waiting>
void runInOrder(std::size_t count, unsigned threads, Work work, Commit commit, Waiting waiting,
                std::chrono::milliseconds every)
{
    threads = unsigned(std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count, 1)));
    if constexpr (std::is_same_v<Waiting, std::nullptr_t>) {
        if (threads == 1) {
            for (std::size_t index = 0; index < count; ++index) {
                Result result = work(index);
                if (!commit(index, result))
                    return;
            }
            return;
        }
    }

    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;
    };
    const std::size_t window = std::size_t(threads) * 2;
    std::vector<Slot> waitingSlots(window);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t committed = 0;
    bool stop = false;

    const auto worker = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || next >= count || next < committed + window; });
            if (stop || next >= count)
                return;
            const std::size_t index = next++;
            lock.unlock();
            Slot finished;
            try {
                finished.result.emplace(work(index));
            } catch (...) {
                finished.error = std::current_exception();
            }
            finished.done = true;
            lock.lock();
            waitingSlots[index % window] = std::move(finished);
            changed.notify_all();
        }
    };

    std::vector<std::thread> pool;
    const auto finish = [&] {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (auto& thread : pool)
            thread.join();
    };
    try {
        for (unsigned index = 0; index < threads; ++index)
            pool.emplace_back(worker);
        for (std::size_t index = 0; index < count; ++index) {
            Slot turn;
            {
                std::unique_lock lock(mutex);
                const auto ready = [&] { return waitingSlots[index % window].done; };
                if constexpr (std::is_same_v<Waiting, std::nullptr_t>) {
                    changed.wait(lock, ready);
                } else {
                    while (!changed.wait_for(lock, every, ready)) {
                        lock.unlock();
                        waiting(index);
                        lock.lock();
                    }
                }
                turn = std::move(waitingSlots[index % window]);
                waitingSlots[index % window] = Slot{};
                committed = index + 1;
            }
            changed.notify_all();
            if (turn.error)
                std::rethrow_exception(turn.error);
            if (!commit(index, *turn.result))
                break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

template <typename Result, typename Work, typename Commit>
void runInOrder(std::size_t count, unsigned threads, Work work, Commit commit)
{
    runInOrder<Result>(count, threads, std::move(work), std::move(commit), nullptr, std::chrono::milliseconds(0));
}

} // namespace platform
