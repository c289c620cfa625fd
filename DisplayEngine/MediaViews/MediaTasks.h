#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace engine {

// Decoding and file reading for the media views, off the main thread. A result comes back
// to the main thread with a queued call and reaches its owner only while the owner lives;
// the owner still decides whether the result is for the source it shows now.
class MediaTasks {
public:
    static QThreadPool& pool();

    template <typename Work, typename Apply>
    static void run(QObject* owner, Work work, Apply apply)
    {
        QPointer<QObject> guard(owner);
        pool().start([guard, work = std::move(work), apply = std::move(apply)]() mutable {
            auto result = std::make_shared<decltype(work())>(work());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, apply = std::move(apply), result]() mutable {
                    if (guard)
                        apply(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }

    // Lets every started task finish and delivers its result (tests and shutdown).
    static void waitForIdle();
};

} // namespace engine
