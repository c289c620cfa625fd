#pragma once

namespace engine {

// Host preferences the engine consults; the base answers keep the one-time cards from
// ever showing on their own. Used on the main thread only.
class SettingsProviding {
public:
    virtual ~SettingsProviding() = default;

    virtual void noteSlideshowStarted() {}
    virtual void noteImageViewed() {}
    virtual bool hasSeenShortcutCard() const { return true; }
    virtual void setHasSeenShortcutCard(bool) {}
    virtual bool hasSeenCollageIntro() const { return true; }
    virtual void setHasSeenCollageIntro(bool) {}
    virtual bool shouldShowShortcutCardOnStart() { return false; }
    virtual void noteShortcutCardDismissed() {}
};

class InertSettingsProvider final : public SettingsProviding {};

} // namespace engine
