#pragma once

#include "Platform/Tasks.h"

#include <QObject>

#include <vector>

namespace engine {

// When the slideshow windows of a process decode their coming photos. One thread draws every
// window's frames, so a decode started beside any window's transition takes cores from frames
// on all of them: windows say when their transitions run, and the photos they decode ahead wait
// until none does. Those decodes go to a worker of their own, below the threads that draw, so
// that a drift between transitions keeps its frames too. Main thread only.
class LookAheadSchedule final : public QObject {
    Q_OBJECT
public:
    explicit LookAheadSchedule(platform::ThreadTaskQueue& decodes) : m_decodes(decodes) {}

    platform::ThreadTaskQueue& decodes() const { return m_decodes; }
    // `window` runs a transition, or no longer does (also as it goes).
    void setMoving(const QObject* window, bool moving);
    bool anyMoving() const { return !m_moving.empty(); }

signals:
    // The last transition running has ended.
    void settled();

private:
    platform::ThreadTaskQueue& m_decodes;
    std::vector<const QObject*> m_moving;
};

} // namespace engine
