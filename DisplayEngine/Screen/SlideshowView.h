#pragma once

#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/RoutedCommand.h"
#include "DisplayEngine/Core/Tag.h"
#include "DisplayEngine/MediaViews/SlideshowGestureState.h"
#include "DisplayEngine/Screen/ViewServices.h"
#include "DisplayEngine/Core/BrandOverlaySettings.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QDialog;

namespace engine {

class BrandOverlayView;
class CollageIntroOverlay;
class CollageSlideshowSettingsStore;
class MultiMonitorTipOverlay;
class SlideshowHotkeyOverlay;
class ExternalPlayerLauncher;
class SettingsProviding;
class SlideshowControls;
class SlideshowCursorController;
class SlideshowInfoLabel;
class SlideshowNoticeView;
class SlideshowPhotoLayers;
class SlideshowViewModel;
class SlideshowViewRouting;
class TagManager;

// The whole content of one slideshow window: the background, the two photo layers with their
// transitions or the collage wall, the file-name label, the manager's notices and the logo.
// It obeys the command notifications meant for it, steps photos on a click at either side,
// hides an idle pointer and opens the host's sheets. Main thread only.
//
// Kiosk mode (the host's answer when the window was made): no control bar, no cards or tips,
// no pointer hiding, and the photos, tiles and cards take no pointer input. A click on the
// left or right part of a photo in the standard mode still steps back or forward, through the
// manager like any step; a click on a collage wall does nothing.
class SlideshowView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double tapSlop = 5.0;
    static constexpr double previousZone = 0.45;
    static constexpr double nextZone = 0.55;
    static constexpr double tapCooldownSeconds = 0.5;
    static constexpr double shortcutCardDelaySeconds = 1.0;
    static constexpr double collageIntroDelaySeconds = 0.4;
    static constexpr double collagePointerGapSeconds = 0.2;

    // The walls' settings store outlives the view.
    SlideshowView(SlideshowViewModel& viewModel, SlideshowViewRouting* routing,
                  CollageSlideshowSettingsStore& collageSettings, ViewServices services, QWidget* parent = nullptr);
    ~SlideshowView() override;

    SlideshowViewModel& viewModel() const { return m_viewModel; }
    SlideshowGestureState& gestureState() const { return *m_gestureState; }
    const BrandOverlaySettings& brandOverlay() const { return m_brandOverlay; }
    SlideshowPhotoLayers* photoLayers() const { return m_photoLayers; }
    QWidget* collageHost() const { return m_collageHost; }
    BrandOverlayView* logoView() const { return m_logo; }
    SlideshowInfoLabel* infoLabel() const { return m_infoLabel; }
    SlideshowNoticeView* scopeNotice() const { return m_scopeNotice; }
    SlideshowNoticeView* filterNotice() const { return m_filterNotice; }
    SlideshowCursorController& cursorController() const { return *m_cursorController; }

    // True when the label sits at the bottom: the logo holds the top-left corner.
    bool infoLabelAtBottom() const;
    double minimumZoomLevel() const;
    std::vector<Tag> currentImageTags() const;
    std::optional<platform::MonotonicTime> collageInteractionAt() const { return m_collageInteractionAt; }

    // Sheets and one-time cards.
    bool isShowingKeyBindings() const { return m_showingKeyBindingsModal; }
    bool isShowingTagManagement() const { return m_showTagManagementFromContext; }
    const std::optional<ImageItem>& newTagItem() const { return m_showNewTagForImage; }
    bool isAnySheetPresented() const;
    void dismissSheets();
    bool showsShortcutCard() const { return m_showHotkeyOverlay; }
    bool showsCollageIntro() const { return m_showCollageIntro; }
    bool showsMultiMonitorTip() const { return m_showMultiMonitorTip; }
    // Slideshows this view paused for the external player, resumed when the program is active again.
    bool isAwaitingExternalReturn() const { return m_awaitingExternalLaunch; }
    const std::vector<QUuid>& slideshowsPausedForExternalPlayer() const { return m_awaitingExternalReturn; }

    // The two addressing rules. Addressed: every view takes a post for all, one naming no
    // slideshow, or any post in the linked scope; otherwise the named one. Command: the named
    // slideshow, or the focused one when none is named.
    bool isAddressedToThisSlideshow(const nlohmann::json& userInfo) const;
    bool isCommandForThisSlideshow(const nlohmann::json& userInfo) const;
    // For what acts on one photo or one window (trash, external player, help, Escape): the
    // named slideshow, the focused one when none is named, every one only for a post for all;
    // never every screen just because the scope is linked.
    bool isForThisWindow(const nlohmann::json& userInfo) const;

    // The launcher it was handed unless another is set (tests).
    void setExternalPlayerLauncher(ExternalPlayerLauncher* launcher) { m_launcher = launcher; }

    void handlePointerMoved(bool moved);
    // A press released at `location` after moving by `translation`.
    void handleTapEnded(QPointF translation, QPointF location);
    void handleTap(QPointF location, QSizeF size);
    void applicationDidBecomeActive();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Who a notification is for: every view, or by one of the rules above.
    enum class Addressing { everyView, addressed, command, window };
    // What a notification asks of this view itself rather than of the manager.
    enum class OwnCommand {
        close,
        setCollageScrollDirection,
        cycleImageFilter,
        showShortcuts,
        moveToTrash,
        increaseInterval,
        decreaseInterval,
        showNewTag,
        showTagManagement,
        showMultiMonitorTip,
        openInExternalPlayer,
    };
    using Request = std::variant<RoutedCommand, OwnCommand>;

    void subscribe();
    void obey(Request request, Addressing addressing, const nlohmann::json& userInfo);
    bool isFor(Addressing addressing, const nlohmann::json& userInfo) const;
    void viewModelChanged(int field);
    void updateContent();
    void retireCollageWall();
    void updateWallOrientation();
    // Adds or removes the card layers their flags ask for.
    void updateCards();
    void updateInfoLabel();
    void updateNotices();
    void layoutChildren();
    void revealControls();
    void startPointerHiding();
    void schedule(double seconds, std::function<void()> task);

    // Through the manager, with what this view does after it.
    void route(RoutedCommand command);
    void setCollageScrollDirection(std::optional<bool> reversed);
    void cycleImageFilter();
    void moveCurrentItemToTrash();
    void showNewTag(const nlohmann::json& userInfo);
    void openInExternalPlayer(const nlohmann::json& userInfo);

public:
    // What the control bar's close and help buttons run.
    void closeSlideshow();
    void showHelp();
    void confirmShortcutCard();
    void dismissCollageIntro(bool dontShowAgain);
    // Nothing in kiosk mode, nor where the services make no controls.
    SlideshowControls* controls() const { return m_controls; }
    SlideshowHotkeyOverlay* shortcutCard() const { return m_shortcutCard; }
    CollageIntroOverlay* collageIntro() const { return m_collageIntro; }
    MultiMonitorTipOverlay* multiMonitorTip() const { return m_multiMonitorTip; }

private:
    bool isKiosk() const { return m_services.kiosk; }
    platform::MonotonicTime now() const { return m_services.scheduler.monotonicClock().now(); }
    void resetGestureStateForNewItem();
    void zoomLevelChanged(double zoom);
    void maybeShowCollageIntro();
    void resumeAfterSheet();
    void presentSheets();
    QDialog* makeSheet(QObject* accessory, std::function<void()> onDismiss);

    SlideshowViewModel& m_viewModel;
    SlideshowViewRouting* m_routing;
    CollageSlideshowSettingsStore& m_collageSettings;
    ViewServices m_services;
    ExternalPlayerLauncher* m_launcher = nullptr;
    TagManager& m_tagManager;
    std::shared_ptr<SettingsProviding> m_userPreferences;
    std::unique_ptr<SlideshowCursorController> m_cursorController;
    std::shared_ptr<SlideshowGestureState> m_gestureState;
    BrandOverlaySettings m_brandOverlay;

    bool m_hasAppeared = false;
    bool m_showingKeyBindingsModal = false;
    bool m_showHotkeyOverlay = false;
    bool m_showCollageIntro = false;
    bool m_collageIntroShownThisSession = false;
    std::optional<platform::MonotonicTime> m_collageInteractionAt;
    std::optional<ImageItem> m_showNewTagForImage;
    bool m_showTagManagementFromContext = false;
    bool m_pausedForTagInteraction = false;
    bool m_showMultiMonitorTip = false;
    bool m_sheetWasPresented = false;
    bool m_awaitingExternalLaunch = false;
    std::vector<QUuid> m_awaitingExternalReturn;
    bool m_showControls = false;
    int m_currentIndex = 0;
    double m_zoomLevel = 1.0;
    int m_imageScaling = 0;
    QPointF m_pressPosition;
    quint64 m_lastMoveTimestamp = 0;
    QPointF m_lastMovePosition{-1e9, -1e9};
    bool m_pressed = false;

    SlideshowPhotoLayers* m_photoLayers = nullptr;
    QWidget* m_collageHost = nullptr;
    std::pair<int, int> m_wallIdentity{-1, -1};
    std::optional<std::optional<FlowOrientation>> m_wallOrientation; // what the wall was last given
    SlideshowInfoLabel* m_infoLabel = nullptr;
    SlideshowNoticeView* m_scopeNotice = nullptr;
    SlideshowNoticeView* m_filterNotice = nullptr;
    BrandOverlayView* m_logo = nullptr;
    SlideshowControls* m_controls = nullptr;
    SlideshowHotkeyOverlay* m_shortcutCard = nullptr;
    CollageIntroOverlay* m_collageIntro = nullptr;
    MultiMonitorTipOverlay* m_multiMonitorTip = nullptr;
    QPointer<QDialog> m_newTagSheet;
    QPointer<QDialog> m_tagManagementSheet;
    QPointer<QDialog> m_keyBindingsSheet;

    std::vector<platform::NotificationCenter::Observation> m_observations;
    std::vector<std::unique_ptr<platform::Timer>> m_tasks;
};

} // namespace engine
