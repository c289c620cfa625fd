#pragma once

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// Whether `paint` finished while Qt's shared threads were all taken: Qt hands a picture of many
// rows that it converts or scales to that pool and waits for it, and with its threads busy (on a
// loaded machine, waiting for a core) the paint waits as long. Gives up after 3 s.
inline bool paintedWhileQtsThreadsAreBusy(const std::function<void()>& paint)
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    std::atomic<bool> painted{false};
    std::atomic<bool> blocking{false};
    std::atomic<bool> paintedWhileBlocked{false};
    pool.start([&] {
        blocking = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!painted && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        paintedWhileBlocked = painted.load();
    });
    while (!blocking)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    paint();
    painted = true;
    pool.waitForDone();
    pool.setMaxThreadCount(threads);
    return paintedWhileBlocked;
}

} // namespace testing_support
