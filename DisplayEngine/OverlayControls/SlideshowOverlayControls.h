#pragma once

#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/MultiScreenTypes.h"
#include "DisplayEngine/Core/RoutedCommand.h"
#include "DisplayEngine/Core/Tag.h"
#include "DisplayEngine/Screen/AnimationFrames.h"
#include "DisplayEngine/Screen/SlideshowControls.h"
#include "DisplayEngine/Screen/ViewServices.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace engine {

class CollageSlideshowSettingsStore;
class SlideshowInfoLabel;
class SlideshowViewModel;
class SlideshowViewRouting;

// The on-screen controls of a slideshow window for a host outside kiosk mode: a row along the
// top (file name and tags, position, zoom, close) and a bar along the bottom, built from the
// table of its controls (`barRows`: scope, playback, interval, order, scaling, transition,
// zoom, full screen, external player, collage columns, scroll, filter, layout, help, return,
// collage, new slideshow). Every control calls the manager with this window's view model as
// the sender and then keeps the controls up; the manager decides which screens a command
// reaches. The controls are rebuilt from the model whenever it changes, and fade in and out
// with the model's `showControls`. A host shows them by handing its views `factory()`.
class SlideshowOverlayControls final : public SlideshowControls {
    Q_OBJECT
public:
    static constexpr double fadeSeconds = 0.25;

    // The walls' settings store outlives the controls; they fade on the services' scheduler,
    // report the choices made in them to its analytics and post on its notification bus.
    SlideshowOverlayControls(SlideshowViewModel& viewModel, SlideshowViewRouting* routing,
                             CollageSlideshowSettingsStore& collageSettings, double minimumZoomLevel,
                             const ViewServices& services, std::function<void()> onCloseSlideshow,
                             std::function<void()> onShowHelp, QWidget* parent = nullptr);

    // What a host puts in its views' services to show these controls.
    static SlideshowControlsFactory factory();

    void setCurrentImageTags(std::vector<Tag> tags) override;
    void setMinimumZoomLevel(double level) override;
    void setShown(bool shown) override;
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
    struct Bar;
    enum class Section;
    struct BarRow;
    static const BarRow barRows[];
    // When the rows show.
    static bool standard(const Bar& bar);
    static bool severalSlideshows(const Bar& bar);
    static bool showsAVideo(const Bar& bar);
    static bool showsAFlow(const Bar& bar);
    static bool inASubselection(const Bar& bar);
    static bool roomForAnother(const Bar& bar);

    void scheduleRebuild();
    void buildInfoRow();
    void buildBar();
    void reveal();
    void watchHover(QWidget* control);
    std::function<void()> routes(RoutedCommand command);
    QAbstractButton* addButton(QHBoxLayout* row, const QString& name, const QString& symbol, bool disabled,
                               std::function<void()> action, const QString& captionText = {});
    QLabel* addValue(QHBoxLayout* row, const QString& name, const QString& text, double width);
    QToolButton* addMenu(QHBoxLayout* row, const QString& name, const QString& symbol, double symbolOpacity,
                         const QString& help, const QString& captionText, double captionOpacity = 0.7);
    void addCaptioned(QHBoxLayout* row, QWidget* control, const QString& name, const QString& captionText,
                      double opacity = 0.7);
    void addDivider(QHBoxLayout* row);
    // The bar's parts that add themselves.
    void addScopeGroup(QHBoxLayout* row, const Bar& bar);
    void addIntervalGroup(QHBoxLayout* row, const Bar& bar);
    void addTransitionMenu(QHBoxLayout* row, const Bar& bar);
    void addZoomGroup(QHBoxLayout* row, const Bar& bar);
    void addColumnCounter(QHBoxLayout* row, const Bar& bar);
    void addScrollMenu(QHBoxLayout* row, const Bar& bar);
    void addFilterMenu(QHBoxLayout* row, const Bar& bar);
    void addLayoutMenu(QHBoxLayout* row, const Bar& bar);
    void addNewSlideshowControl(QHBoxLayout* row, const Bar& bar);
    // What the bar's buttons run besides routing a command.
    void openInExternalPlayer();
    void toggleTileCycling();
    void askForHelp();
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
