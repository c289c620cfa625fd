#pragma once

#include "Platform/Tasks.h"

#include <QObject>

#include <vector>

namespace engine {

// When the slideshow windows of a process decode their coming photos. One thread draws every
// window's frames, so a decode started beside any window's transition takes cores from frames
// on all of them: windows say when their transitions run, and the photos they decode ahead wait
// until none does. Those decodes go to a worker of their own, below the threads that draw, so
// that a drift between transitions keeps its frames too. A picture playing on screen makes its
// frames on a worker beside that one: behind a decode they came too late for its pace, and the
// painting thread scaled each frame itself. As the windows come up, their first photos decode
// beside each other, and the photos ahead wait until every window shows its own. Main thread only.
class LookAheadSchedule final : public QObject {
    Q_OBJECT
public:
    LookAheadSchedule(platform::ThreadTaskQueue& decodes, platform::ThreadTaskQueue& playingFrames)
        : m_decodes(decodes), m_playingFrames(playingFrames)
    {
    }

    platform::ThreadTaskQueue& decodes() const { return m_decodes; }
    platform::ThreadTaskQueue& playingFrames() const { return m_playingFrames; }
    // `window` runs a transition, or no longer does (also as it goes).
    void setMoving(const QObject* window, bool moving);
    bool anyMoving() const { return !m_moving.empty(); }
    // `window` waits for the picture of its first photo, or no longer does (also as it goes).
    void setAwaitingFirstPhoto(const QObject* window, bool awaiting);
    bool anyAwaitingFirstPhoto() const { return !m_awaitingFirstPhoto.empty(); }

signals:
    // No transition runs and every window shows its first photo any more: the last of either ended.
    void settled();

private:
    platform::ThreadTaskQueue& m_decodes;
    platform::ThreadTaskQueue& m_playingFrames;
    std::vector<const QObject*> m_moving;
    std::vector<const QObject*> m_awaitingFirstPhoto;
};

} // namespace engine
