#pragma once

#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/SlideshowDisplayMode.h"
#include "DisplayEngine/Core/SlideshowSettings.h"
#include "DisplayEngine/Core/SlideshowVocabulary.h"
#include "DisplayEngine/Manager/ScreenHandle.h"

#include <optional>
#include <vector>

namespace engine {

class SlideshowManager;

// One start of a wall that nobody at the screens controls, as a program asks for it.
struct KioskWallRequest {
    std::vector<ImageItem> items;
    // Standard shows one photo after another; collage the wall of `layout`.
    SlideshowDisplayMode mode = SlideshowDisplayMode::collage;
    CollageLayout layout = CollageLayout::flow;
    bool cycleTiles = true;
    SortMode sortMode = SortMode::random;
    // Already within what the program allows; the walls change a tile and a slide this often.
    double photoSeconds = 8;
    // Nothing keeps the transition of `settings`; zero turns it off, more turns a style of
    // none into a cross-fade.
    std::optional<double> transitionSeconds;
    bool avoidDuplicates = true;
    // The program's settings the wall's own values go over; these slideshows' alone, never saved.
    SlideshowSettings settings;
    // One wall each, known again by the manager's own handle of that screen; a null one
    // takes the first free screen.
    std::vector<ScreenRef> screens;
};

// The kiosk wall both programs raise: one slideshow per screen on the manager, every command
// reaching every screen, settings handed to the slideshows as a value. Main thread only.
class KioskWall {
public:
    explicit KioskWall(SlideshowManager& manager) : m_manager(manager) {}

    // Closes whatever runs and opens the request's walls; answers how many run.
    int start(const KioskWallRequest& request);
    // The running collage walls take the request's layout and tiles where they are, each
    // keeping its photos, its screen and its pause; with none running, a start.
    int changeLayout(const KioskWallRequest& request);
    void stop();
    // The walls stop where they are and stay in sight; a bring-back plays them again.
    void pause();
    // The walls pause and go out of sight, kept as they are: making a wall's window afresh and
    // drawing it the first time held the main thread for a second on a busy computer.
    void putAway();
    // The walls put away take the request's layout and tiles, come back over their screens and
    // play again; with none put away, a start. Answers how many run.
    int bringBack(const KioskWallRequest& request);
    bool isPutAway() const { return m_putAway; }
    int activeCount() const;

    // What the request's slideshows run with.
    static SlideshowSettings settingsFor(const KioskWallRequest& request);

private:
    void applyWallSettings(const KioskWallRequest& request);

    SlideshowManager& m_manager;
    bool m_putAway = false;
};

} // namespace engine
