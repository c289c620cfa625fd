#pragma once

#include "DisplayEngine/Manager/ScreenHandle.h"
#include "DisplayEngine/Manager/SlideshowWindowFactory.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/Clock.h"

#include <QUuid>

class QWindow;

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

// The manager's record of one running slideshow. A value: copies share the view model and
// the window; two records are the same slideshow when their ids are equal.
struct ManagedSlideshow {
    QUuid id;
    std::shared_ptr<SlideshowViewModel> viewModel;
    std::shared_ptr<SlideshowWindowControlling> windowController;
    // The screen the slideshow was opened on; re-recorded when screens change.
    ScreenRef screen;
    platform::TimePoint createdAt;

    bool operator==(const ManagedSlideshow& other) const { return id == other.id; }
};

// The running slideshows by id, and which one has the focus. Changes nothing but itself: the
// manager announces what changed. Main thread only.
class SlideshowRegistry {
public:
    const std::map<QUuid, ManagedSlideshow>& all() const { return m_slideshows; }
    std::size_t size() const { return m_slideshows.size(); }
    bool empty() const { return m_slideshows.empty(); }
    const ManagedSlideshow* record(const QUuid& id) const;
    // The slideshow whose window is `window`; null for a window of none.
    const ManagedSlideshow* showing(const QWindow* window) const;

    // Records a slideshow under its id, over any record of that id.
    void add(ManagedSlideshow slideshow);
    // Forgets `id`; the focus stays where it was (see moveFocusAfterRemoving).
    void remove(const QUuid& id);
    // Re-records the screen a slideshow shows on; nothing for an id not recorded.
    void updateScreen(const QUuid& id, ScreenRef screen);
    // Every record at once (hosts and tests that assemble records themselves, and the end).
    void replaceAll(std::map<QUuid, ManagedSlideshow> slideshows);
    // A snapshot, so that an action may change the registry without disturbing the walk.
    std::vector<std::shared_ptr<SlideshowViewModel>> viewModels() const;
    // The slideshow recorded on `screen`; nothing for no screen.
    std::optional<ManagedSlideshow> onScreen(const ScreenRef& screen) const;

    std::optional<QUuid> focusedId() const { return m_focusedId; }
    const ManagedSlideshow* focused() const { return m_focusedId ? record(*m_focusedId) : nullptr; }
    void setFocusedId(std::optional<QUuid> id) { m_focusedId = id; }
    // After `id` was removed: the focus moves to the first slideshow left, or to none. Answers
    // whether it moved.
    bool moveFocusAfterRemoving(const QUuid& id);

private:
    std::map<QUuid, ManagedSlideshow> m_slideshows;
    std::optional<QUuid> m_focusedId;
};

} // namespace engine
