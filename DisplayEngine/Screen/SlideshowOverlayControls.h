#pragma once

#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/MultiScreenTypes.h"
#include "DisplayEngine/Core/Tag.h"
#include "DisplayEngine/Screen/AnimationFrames.h"
#include "DisplayEngine/Screen/ViewServices.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QMenu;
class QToolButton;

namespace engine {

class CollageSlideshowSettingsStore;
class SlideshowInfoLabel;
class SlideshowViewModel;
class SlideshowViewRouting;

// The on-screen controls of a slideshow window for a host outside kiosk mode: a row along the
// top (file name and tags, position, zoom, close) and a bar along the bottom (scope, playback,
// interval, order, scaling, transition, zoom, full screen, external player, collage columns,
// scroll, filter, layout, help, return, collage, new slideshow). Every control calls the
// manager with this window's view model as the sender and then keeps the controls up; the
// manager decides which screens a command reaches. The controls are rebuilt from the model
// whenever it changes, and fade in and out with the model's `showControls`.
class SlideshowOverlayControls final : public QWidget {
    Q_OBJECT
public:
    static constexpr double fadeSeconds = 0.25;

    // The walls' settings store outlives the controls; they fade on the services' scheduler,
    // report the choices made in them to its analytics and post on its notification bus.
    SlideshowOverlayControls(SlideshowViewModel& viewModel, SlideshowViewRouting* routing,
                             CollageSlideshowSettingsStore& collageSettings, double minimumZoomLevel,
                             const ViewServices& services, std::function<void()> onCloseSlideshow,
                             std::function<void()> onShowHelp, QWidget* parent = nullptr);

    // The tags of the photo on screen and the zoom floor, as the slideshow view sees them.
    void setCurrentImageTags(std::vector<Tag> tags);
    void setMinimumZoomLevel(double level);

    // Fades to fully shown or hidden; the controls take the pointer only while shown.
    void setShown(bool shown);
    // 0 hidden, 1 fully shown.
    double presence() const;

    // Controls by name: "Previous", "PlayPause", "Next", "IntervalDown", "IntervalUp", "Order",
    // "Scaling", "ZoomOut", "ZoomIn", "ResetZoom", "FullScreen", "Open", "FewerColumns",
    // "MoreColumns", "Cycle", "Help", "Return", "Collage", "New", "Close", and the scope
    // buttons "Independent", "Sync", "Mirror"; menus "Transition", "Scroll", "Filter",
    // "Layout", "New".
    QAbstractButton* button(const QString& name) const;
    QMenu* menu(const QString& name) const;
    // The symbol a control or menu shows.
    QString symbol(const QString& name) const;
    // The caption under a control ("Linked", "Cross-fade", "Flow"), empty when it has none.
    QString caption(const QString& name) const;
    SlideshowInfoLabel* infoCapsule() const { return m_infoCapsule; }
    QWidget* bar() const { return m_bar; }
    void rebuild();

    static QColor scopeColour(ControlScope scope);
    // "Brief (0.5s)"; the label alone for no pause.
    static QString pointerPauseLabel(const QString& label, double seconds);

    // What the menus and scope buttons run.
    void chooseImageFilter(ImageFilter filter);
    void chooseStandardLayout();
    void chooseCollageLayout(CollageLayout layout, std::optional<FlowWeightMode> weightMode);
    void selectControlScope(ControlScope scope);
    void startNewSlideshow();
    void startSameSourceSlideshow();
    void startAllSelectedSlideshow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRebuild();
    void buildInfoRow();
    void buildBar();
    void reveal();
    void watchHover(QWidget* control);
    QAbstractButton* addButton(QHBoxLayout* row, const QString& name, const QString& symbol, bool disabled,
                               std::function<void()> action, const QString& captionText = {});
    QToolButton* addMenu(QHBoxLayout* row, const QString& name, const QString& symbol, double symbolOpacity,
                         const QString& help, const QString& captionText, double captionOpacity = 0.7);
    void addCaptioned(QHBoxLayout* row, QWidget* control, const QString& name, const QString& captionText,
                      double opacity = 0.7);
    void addDivider(QHBoxLayout* row);
    void addScopeGroup(QHBoxLayout* row);
    void addScrollMenu(QHBoxLayout* row);
    void addFilterMenu(QHBoxLayout* row);
    void addLayoutMenu(QHBoxLayout* row);
    void addNewSlideshowControl(QHBoxLayout* row);
    void applyPresence();

    SlideshowViewModel& m_viewModel;
    SlideshowViewRouting* m_routing;
    CollageSlideshowSettingsStore& m_collageSettings;
    double m_minimumZoomLevel;
    platform::Scheduler& m_scheduler;
    std::shared_ptr<AnalyticsSink> m_analytics;
    platform::NotificationCenter& m_notifications;
    std::shared_ptr<platform::KeyValueStore> m_store;
    std::function<void()> m_onCloseSlideshow;
    std::function<void()> m_onShowHelp;
    std::vector<Tag> m_currentImageTags;
    QWidget* m_topRow = nullptr;
    QWidget* m_bar = nullptr;
    SlideshowInfoLabel* m_infoCapsule = nullptr;
    std::map<QString, QString> m_symbols;
    std::map<QString, QString> m_captions;
    bool m_rebuildPending = false;
    bool m_shown = true;
    std::optional<AnimationRecord> m_presence;
    AnimationFrames m_frames;
    QGraphicsOpacityEffect* m_fade = nullptr;
};

} // namespace engine
