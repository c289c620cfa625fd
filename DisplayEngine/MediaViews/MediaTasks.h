#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <utility>

namespace engine {

// Decoding and file reading for the media views, off the main thread. A result comes back
// to the main thread with a queued call and reaches its owner only while the owner lives;
// the owner still decides whether the result is for the source it shows now.
//
// Waiting tasks start newest first: after quick steps the picture asked for last is decoded
// before the ones passed over.
class MediaTasks {
public:
    // What a requester holds while it still wants a result. Dropping it (destroying it or
    // assigning a newer request over it) cancels the task if it has not started yet.
    class Request {
    public:
        Request() = default;
        Request(Request&& other) noexcept : m_wanted(std::move(other.m_wanted)) {}
        Request& operator=(Request&& other) noexcept
        {
            if (this != &other) {
                drop();
                m_wanted = std::move(other.m_wanted);
            }
            return *this;
        }
        ~Request() { drop(); }
        void drop()
        {
            if (m_wanted)
                m_wanted->store(false);
            m_wanted.reset();
        }

    private:
        friend class MediaTasks;
        explicit Request(std::shared_ptr<std::atomic<bool>> wanted) : m_wanted(std::move(wanted)) {}
        std::shared_ptr<std::atomic<bool>> m_wanted;
    };

    static QThreadPool& pool();

    // Runs work whatever happens to the caller's interest (work that must not be skipped,
    // such as releasing a slot it holds).
    template <typename Work, typename Apply>
    static void run(QObject* owner, Work work, Apply apply)
    {
        enqueue(nullptr, makeJob(owner, std::move(work), std::move(apply)));
    }

    // Runs work unless the returned request is dropped before the work starts.
    template <typename Work, typename Apply>
    [[nodiscard]] static Request request(QObject* owner, Work work, Apply apply)
    {
        auto wanted = std::make_shared<std::atomic<bool>>(true);
        enqueue(wanted, makeJob(owner, std::move(work), std::move(apply)));
        return Request(std::move(wanted));
    }

    // Lets every started task finish and delivers its result (tests and shutdown).
    static void waitForIdle();

    class Job {
    public:
        virtual ~Job() = default;
        virtual void run() = 0;
    };

private:
    template <typename Work, typename Apply>
    static std::unique_ptr<Job> makeJob(QObject* owner, Work work, Apply apply)
    {
        class Bound final : public Job {
        public:
            Bound(QObject* requester, Work task, Apply delivery)
                : m_guard(requester), m_work(std::move(task)), m_apply(std::move(delivery))
            {
            }
            void run() override
            {
                auto result = std::make_shared<decltype(m_work())>(m_work());
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard = m_guard, apply = std::move(m_apply), result]() mutable {
                        if (guard)
                            apply(std::move(*result));
                    },
                    Qt::QueuedConnection);
            }

        private:
            QPointer<QObject> m_guard;
            Work m_work;
            Apply m_apply;
        };
        return std::make_unique<Bound>(owner, std::move(work), std::move(apply));
    }

    // wanted: null for a task that always runs.
    static void enqueue(std::shared_ptr<std::atomic<bool>> wanted, std::unique_ptr<Job> job);
};

} // namespace engine
