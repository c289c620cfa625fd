/*
 * Opens a separate X connection that hears about the root window's children, keeps a map of other
 * programs' override-redirect windows among them, and restacks those lying over a guarded window.
 * watch() fills the map from the window tree, and readEvents() keeps it current as the socket
 * notifier fires. Maps and restackings queue look(), which reads the stacking order afresh and
 * sends the requests. stop() ends it when no guarded window is shown, the connection breaks or the
 * object goes, and watch() can start again. A null m_x means that nothing is watched.
 */
#include "Platform/X11PopUpGuard.h"

#include "Platform/Log.h"
#include "Platform/X11Window.h"

#include <QMetaObject>
#include <QRect>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace platform {

namespace {
// xcb hands over replies allocated with malloc, so they are released with free, not delete. A
// failed request gives a null reply, for which the deleter is not run.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
{
    return {reply, &std::free};
}

// Answered this often within a second, a program that raises its window again at once is let be
// for a while: the two would otherwise take turns as fast as the server answers.
constexpr std::size_t putBacksBeforeRest = 4;
constexpr auto restOfAFighter = std::chrono::seconds(2);
} // namespace

X11PopUpGuard::X11PopUpGuard(Guarded guarded) : m_guarded(std::move(guarded))
{
    m_again = new QTimer(this);
    m_again->setSingleShot(true);
    connect(m_again, &QTimer::timeout, this, &X11PopUpGuard::look);
}

X11PopUpGuard::~X11PopUpGuard() { stop(); }

// Its own connection, so that the root's events it asks for never reach the toolkit's.
void X11PopUpGuard::watch()
{
    if (m_x || !x11::available())
        return;
    // xcb_connect returns an object even when it fails, and that one must be disconnected too.
    m_x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_x)) {
        xcb_disconnect(m_x);
        m_x = nullptr;
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Asked for before the tree is read: a window created in between then shows up in the tree,
    // the events or both. The other way round it could be missed.
    xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
    // The pop-ups already up; those that come later are learnt from the events.
    auto tree = owned(xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> asked;
        // All the questions go out before the first answer is read, so the wait is about one round
        // trip instead of two for each window.
        for (int index = 0; index < count; ++index)
            asked.emplace_back(xcb_get_window_attributes(m_x, children[index]), xcb_get_geometry(m_x, children[index]));
        for (int index = 0; index < count; ++index) {
            auto attributes = owned(xcb_get_window_attributes_reply(m_x, asked[static_cast<std::size_t>(index)].first, nullptr));
            auto geometry = owned(xcb_get_geometry_reply(m_x, asked[static_cast<std::size_t>(index)].second, nullptr));
            if (!attributes || !geometry)
                continue;
            learn(children[index], attributes->override_redirect, geometry->x, geometry->y,
                  geometry->width + 2 * geometry->border_width, geometry->height + 2 * geometry->border_width);
            // Looked up rather than indexed: learn() leaves out managed windows and the program's
            // own, and indexing would add them back.
            if (auto found = m_popUps.find(children[index]); found != m_popUps.end())
                found->second.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        }
    }
    xcb_flush(m_x);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_x), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11PopUpGuard::readEvents);
    // Events that arrived along with the replies above already sit in xcb's queue, where the new
    // notifier cannot see them.
    readEvents();
    lookSoon();
}

void X11PopUpGuard::refresh()
{
    const auto windows = m_guarded();
    if (std::none_of(windows.begin(), windows.end(), [](const QWidget* window) { return window && window->isVisible(); }))
        stop();
}

// Also runs when nothing is watched. The notifier goes before the connection, since disconnecting
// closes the descriptor it watches. A look() still queued finds m_x null and returns, or serves
// the next watch() if that came first.
void X11PopUpGuard::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_again->stop();
    m_popUps.clear();
    if (m_x)
        xcb_disconnect(m_x);
    m_x = nullptr;
}

// Adds a pop-up or updates its place, keeping its mapped state and put-back history, so that the
// guard's own restacking does not wipe the count. The sizes passed in include the border, which X
// leaves out of a width: 200 with a border of 1 is 202.
void X11PopUpGuard::learn(std::uint32_t window, bool overrideRedirect, int x, int y, int width, int height)
{
    if (!overrideRedirect || x11::madeHere(window)) {
        m_popUps.erase(window);
        return;
    }
    PopUp& popUp = m_popUps[window];
    popUp.x = x;
    popUp.y = y;
    popUp.width = width;
    popUp.height = height;
}

void X11PopUpGuard::readEvents()
{
    if (!m_x)
        return;
    bool moved = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x)) {
        // The top bit only marks an event sent by another client; the rest is its type.
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (created->parent == m_root)
                learn(created->window, created->override_redirect, created->x, created->y,
                      created->width + 2 * created->border_width, created->height + 2 * created->border_width);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configured->event != m_root)
                break;
            learn(configured->window, configured->override_redirect, configured->x, configured->y,
                  configured->width + 2 * configured->border_width, configured->height + 2 * configured->border_width);
            // A pop-up raised or moved, or the program's own windows restacked by the window manager.
            moved = true;
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (mapped->event != m_root || !mapped->override_redirect || x11::madeHere(mapped->window))
                break;
            // Possible when override-redirect was set after the window was created, as X sends no
            // event for that change.
            if (!m_popUps.contains(mapped->window)) {
                auto geometry = owned(xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, mapped->window), nullptr));
                if (!geometry)
                    break;
                learn(mapped->window, true, geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                      geometry->height + 2 * geometry->border_width);
            }
            m_popUps[mapped->window].mapped = true;
            moved = true;
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* unmapped = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            // Shown again later, it is a new pop-up (a notification service shows one message after
            // another in one window), not a program fighting to stay on top.
            if (auto found = m_popUps.find(unmapped->window); found != m_popUps.end()) {
                found->second.mapped = false;
                found->second.putBack.clear();
                found->second.restUntil = {};
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            m_popUps.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto* reparented = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            // Under another parent it is no longer a sibling of the frames, so it cannot be
            // stacked against them.
            if (reparented->parent != m_root)
                m_popUps.erase(reparented->window);
            break;
        }
        default:
            // Errors too: a pop-up may be gone by the time it is put back.
            break;
        }
        std::free(event);
    }
    // xcb_poll_for_event returns null both for an empty queue and for a broken connection; this
    // tells them apart.
    if (xcb_connection_has_error(m_x)) {
        stop();
        return;
    }
    if (moved && std::any_of(m_popUps.begin(), m_popUps.end(), [](const auto& entry) { return entry.second.mapped; }))
        lookSoon();
}

// Once the events at hand are read: a pop-up that comes up sends several at once.
void X11PopUpGuard::lookSoon()
{
    if (m_lookQueued)
        return;
    m_lookQueued = true;
    QMetaObject::invokeMethod(this, &X11PopUpGuard::look, Qt::QueuedConnection);
}

void X11PopUpGuard::look()
{
    // Cleared first, so that events read at the end of this look can queue the next one.
    m_lookQueued = false;
    if (!m_x)
        return;
    std::vector<xcb_window_t> windows;
    for (QWidget* window : m_guarded()) {
        if (window && window->isVisible())
            windows.push_back(static_cast<xcb_window_t>(window->winId()));
    }
    if (windows.empty()) {
        stop();
        return;
    }
    if (std::none_of(m_popUps.begin(), m_popUps.end(), [](const auto& entry) { return entry.second.mapped; }))
        return;

    // The guarded windows as the root's children hold them: inside a window manager's frame or not.
    struct Frame {
        xcb_window_t id = XCB_WINDOW_NONE;
        QRect area;
    };
    std::vector<Frame> frames;
    // Climbs from each window to its ancestor directly under the root, because X restacks a window
    // only against a sibling. A chain deeper than eight levels ends on a window that place() does
    // not find, so nothing is put under it.
    for (xcb_window_t window : windows) {
        xcb_window_t frame = window;
        for (int depth = 0; depth < 8; ++depth) {
            auto tree = owned(xcb_query_tree_reply(m_x, xcb_query_tree(m_x, frame), nullptr));
            if (!tree || tree->parent == XCB_WINDOW_NONE) {
                frame = XCB_WINDOW_NONE;
                break;
            }
            if (tree->parent == m_root)
                break;
            frame = tree->parent;
        }
        if (frame == XCB_WINDOW_NONE)
            continue;
        if (auto geometry = owned(xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, frame), nullptr)))
            frames.push_back({frame, QRect(geometry->x, geometry->y, geometry->width, geometry->height)});
    }
    auto tree = owned(xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The server lists children from bottom to top, so a smaller place is lower; -1 means the
    // window is no longer there.
    const auto place = [&](xcb_window_t window) {
        const auto found = std::find(children, children + count, window);
        return found == children + count ? -1 : static_cast<int>(found - children);
    };

    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> lookAgain;
    for (auto& [id, popUp] : m_popUps) {
        if (!popUp.mapped)
            continue;
        const QRect area(popUp.x, popUp.y, popUp.width, popUp.height);
        const Frame* lowest = nullptr;
        int lowestPlace = count;
        bool coversOne = false;
        for (const Frame& frame : frames) {
            if (!frame.area.intersects(area))
                continue;
            coversOne = coversOne || area.contains(frame.area);
            // Picks the lowest of the frames the pop-up overlaps. With frames at places 5 and 7
            // and the pop-up at 6 or 9, it goes under the one at 5 and so clears both.
            if (const int at = place(frame.id); at >= 0 && at < lowestPlace) {
                lowest = &frame;
                lowestPlace = at;
            }
        }
        // A pop-up already below, or gone (-1), needs nothing. This also ends the exchange: a
        // restack comes back as a configure event and queues another look, which stops here.
        if (!lowest || coversOne || place(id) < lowestPlace)
            continue;
        if (now < popUp.restUntil) {
            // One timer serves all the resting pop-ups, so the earliest end of a rest is kept.
            lookAgain = std::min(lookAgain.value_or(popUp.restUntil), popUp.restUntil);
            continue;
        }
        std::erase_if(popUp.putBack, [&](const auto& when) { return now - when > std::chrono::seconds(1); });
        // Put back at 0, 100, 200 and 300 ms, a pop-up found on top again at 400 ms has four
        // entries and is left alone until 2400 ms. The list starts empty after that.
        if (popUp.putBack.size() >= putBacksBeforeRest) {
            popUp.restUntil = now + restOfAFighter;
            popUp.putBack.clear();
            lookAgain = std::min(lookAgain.value_or(popUp.restUntil), popUp.restUntil);
            if (!popUp.rested)
                Logger("windows").info("Another program keeps raising a window over the full-screen windows; "
                                       "it is put back under them less often");
            // Stays set when the pop-up is unmapped, so the message is logged once for as long as
            // its entry lives.
            popUp.rested = true;
            continue;
        }
        // xcb takes the values in the order of their mask bits: the sibling, then the stack mode.
        const std::uint32_t values[] = {lowest->id, XCB_STACK_MODE_BELOW};
        xcb_configure_window(m_x, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        popUp.putBack.push_back(now);
        ++m_restacked;
    }
    // The restack requests have no reply to wait for, so without this they could stay in xcb's
    // buffer.
    xcb_flush(m_x);
    if (lookAgain) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*lookAgain - now);
        // The cast drops fractions, so 0.4 ms left would become 0 and fire before the rest is
        // over; at least 1 ms is waited.
        m_again->start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(1)));
    }
    // The replies waited for above may have brought events the socket no longer announces.
    readEvents();
}

} // namespace platform
