// The bar of the overlay controls: the table of its controls, left to right, and the parts that
// add themselves (groups and menus).
#include "DisplayEngine/OverlayControls/SlideshowOverlayControls.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/CollageSlideshowSettings.h"
#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/SlideshowControlSizing.h"
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "DisplayEngine/OverlayControls/OverlayWidgets.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "DisplayEngine/Playback/TransitionVocabulary.h"
#include "DisplayEngine/Screen/ScreenSymbols.h"
#include "DisplayEngine/Screen/SlideshowViewRouting.h"
#include "Platform/NotificationCenter.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace engine {

namespace note = slideshow_notification;
using overlay::Panel;
using overlay::plainLabel;
using overlay::ScopeButton;
using overlay::ScopeRow;
using overlay::white;

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a mode is added. The empty text after it covers a value that no case names.
const char* sortCaption(SortMode mode)
{
    switch (mode) {
    case SortMode::random: return "Random";
    case SortMode::sequential: return "Sequential";
    case SortMode::creationDate: return "By Date";
    case SortMode::modifiedDate: return "By Modified";
    }
    return "";
}

// Returns a literal because the table's symbolFor functions hand out plain character pointers;
// buildBar turns them into a QString.
const char* scalingSymbol(ImageScalingMode mode)
{
    switch (mode) {
    case ImageScalingMode::fitToScreen: return "rectangle.arrowtriangle.2.inward";
    case ImageScalingMode::fillScreen: return "rectangle.arrowtriangle.2.outward";
    case ImageScalingMode::actualSize: return "1.magnifyingglass";
    }
    return "";
}

const char* scalingCaption(ImageScalingMode mode)
{
    switch (mode) {
    case ImageScalingMode::fitToScreen: return "Fit";
    case ImageScalingMode::fillScreen: return "Fill";
    case ImageScalingMode::actualSize: return "Actual";
    }
    return "";
}

// The scope `all` is captioned Linked here, while its button in addScopeGroup has the object name
// Sync; code that looks the button up by name needs the latter.
QString scopeCaption(ControlScope scope)
{
    switch (scope) {
    case ControlScope::focusedOnly: return QStringLiteral("Independent");
    case ControlScope::all: return QStringLiteral("Linked");
    case ControlScope::mirrored: return QStringLiteral("Mirror");
    }
    return {};
}

// Symbol for a style's entry in the transition menu. The style in force shows a checkmark instead,
// so its own symbol does not appear there.
QString transitionSymbol(TransitionStyle style)
{
    switch (style) {
    case TransitionStyle::none: return QStringLiteral("rectangle");
    case TransitionStyle::crossFade: return QStringLiteral("circle.righthalf.fill");
    case TransitionStyle::kenBurns: return QStringLiteral("arrow.up.left.and.arrow.down.right");
    case TransitionStyle::slide: return QStringLiteral("arrow.left.arrow.right");
    case TransitionStyle::zoom: return QStringLiteral("plus.magnifyingglass");
    case TransitionStyle::flip: return QStringLiteral("arrow.2.squarepath");
    case TransitionStyle::random: return QStringLiteral("shuffle");
    }
    return {};
}

// Serves the filter menu as transitionSymbol does the transition menu: the filter in force gets a
// checkmark in place of this symbol.
QString filterSymbol(ImageFilter filter)
{
    switch (filter) {
    case ImageFilter::none: return QStringLiteral("photo");
    case ImageFilter::blackAndWhite: return QStringLiteral("circle.lefthalf.fill");
    case ImageFilter::sepia: return QStringLiteral("drop.fill");
    case ImageFilter::vintage: return QStringLiteral("camera.filters");
    }
    return {};
}

} // namespace

// What the bar's rows read to decide what they show.
struct SlideshowOverlayControls::Bar {
    // A Bar lives on buildBar's stack and refers to the overlay's own objects. It must not be
    // captured by a click handler, which runs long after buildBar has returned; handlers go
    // through `this` instead.
    const SlideshowViewModel& model;
    const SlideshowSettings& settings;
    const CollageSlideshowSettingsStore& walls;
    // May be null. Whatever reads it has to test it first or rely on a row predicate that did.
    SlideshowViewRouting* routing;
    SlideshowControlSizing sizing;
    bool standard;
    double minimumZoomLevel;
};

// A divider stands between two controls of different sections.
enum class SlideshowOverlayControls::Section {
    // The values are only compared for equality; the order of the controls on the bar comes from
    // barRows, not from this list.
    scope, playback, interval, order, scaling, transition, zoom, window, video, wall, filter, layout, help, back,
    collage, more
};

// One control of the bar: a button, or a part that adds itself (a group of controls or a menu).
struct SlideshowOverlayControls::BarRow {
    // Read only for button rows; a row with `add` names its own parts.
    const char* name;
    Section section;
    // On a wall, where it sits when that is elsewhere.
    std::optional<Section> sectionOnAWall = std::nullopt;
    // The row's functions are plain pointers, so a lambda in the table cannot capture anything:
    // what it needs must be reachable through Bar.
    bool (*shown)(const Bar&) = [](const Bar&) { return true; };
    // A button: its symbol, whether it is off, the command it routes or what it runs, its caption
    // and help.
    const char* symbol = nullptr;
    // Takes precedence over `symbol`, for buttons whose icon follows the state.
    const char* (*symbolFor)(const Bar&) = nullptr;
    bool (*disabled)(const Bar&) = [](const Bar&) { return false; };
    // A button row needs either `command` or `run`. When both are set the command wins; with
    // neither, a click would call through a null member pointer.
    std::optional<RoutedCommand> command = std::nullopt;
    void (SlideshowOverlayControls::*run)() = nullptr;
    const char* caption = nullptr;
    const char* (*captionFor)(const Bar&) = nullptr;
    const char* (*help)(const Bar&) = nullptr;
    // A click keeps the controls up, unless it leaves for another view.
    bool keepsControlsUp = true;
    // When set, buildBar calls it and passes over the row's button fields; only `shown`, `section`
    // and `sectionOnAWall` still count.
    void (SlideshowOverlayControls::*add)(QHBoxLayout*, const Bar&) = nullptr;
};

// Left to right.
const SlideshowOverlayControls::BarRow SlideshowOverlayControls::barRows[] = {
    {.name = "Scope", .section = Section::scope, .shown = severalSlideshows,
     .add = &SlideshowOverlayControls::addScopeGroup},
    {.name = "Previous", .section = Section::playback, .shown = standard, .symbol = "chevron.left.circle.fill",
     .command = RoutedCommand::previousImage},
    {.name = "PlayPause", .section = Section::playback,
     .symbolFor = [](const Bar& bar) { return bar.model.isPaused() ? "play.circle.fill" : "pause.circle.fill"; },
     .command = RoutedCommand::togglePlayPause},
    {.name = "Next", .section = Section::playback, .shown = standard, .symbol = "chevron.right.circle.fill",
     .command = RoutedCommand::nextImage},
    {.name = "Interval", .section = Section::interval, .shown = standard,
     .add = &SlideshowOverlayControls::addIntervalGroup},
    {.name = "Order", .section = Section::order, .shown = standard,
     .symbolFor = [](const Bar& bar) {
         // The modes other than random share one symbol; the caption tells them apart.
         return bar.model.sortMode() == SortMode::random ? "shuffle.circle" : "arrow.up.arrow.down.circle";
     },
     .command = RoutedCommand::toggleSortMode,
     .captionFor = [](const Bar& bar) { return sortCaption(bar.model.sortMode()); }},
    {.name = "Scaling", .section = Section::scaling, .shown = standard,
     .symbolFor = [](const Bar& bar) { return scalingSymbol(bar.settings.imageScaling); },
     .command = RoutedCommand::cycleImageScaling,
     .captionFor = [](const Bar& bar) { return scalingCaption(bar.settings.imageScaling); }},
    {.name = "Transition", .section = Section::transition, .shown = standard,
     .add = &SlideshowOverlayControls::addTransitionMenu},
    {.name = "Zoom", .section = Section::zoom, .shown = standard, .add = &SlideshowOverlayControls::addZoomGroup},
    {.name = "FullScreen", .section = Section::window, .sectionOnAWall = Section::playback,
     .symbolFor = [](const Bar& bar) {
         // The symbol shows what a click will do: arrows inwards leave full screen, arrows
         // outwards enter it.
         return bar.model.isFullScreen() ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right";
     },
     .command = RoutedCommand::toggleFullScreen},
    {.name = "Open", .section = Section::video, .shown = showsAVideo, .symbol = "play.rectangle",
     .run = &SlideshowOverlayControls::openInExternalPlayer, .caption = "Open"},
    {.name = "ColumnCount", .section = Section::wall, .shown = showsAFlow,
     .add = &SlideshowOverlayControls::addColumnCounter},
    {.name = "Cycle", .section = Section::wall, .shown = showsAFlow,
     .symbolFor = [](const Bar& bar) {
         return bar.walls.flowAutoCycleTiles() ? "arrow.triangle.2.circlepath.circle.fill"
                                               : "arrow.triangle.2.circlepath.circle";
     },
     .run = &SlideshowOverlayControls::toggleTileCycling, .caption = "Cycle",
     .help = [](const Bar& bar) {
         // The help names what a click will do, while the symbol shows the present state, filled
         // when cycling is on.
         return bar.walls.flowAutoCycleTiles() ? "Stop automatic tile cycling" : "Start automatic tile cycling";
     }},
    {.name = "Scroll", .section = Section::wall,
     .shown = [](const Bar& bar) { return showsAFlow(bar) && bar.walls.flowInfiniteScroll(); },
     .add = &SlideshowOverlayControls::addScrollMenu},
    {.name = "Filter", .section = Section::filter, .add = &SlideshowOverlayControls::addFilterMenu},
    {.name = "Layout", .section = Section::layout, .add = &SlideshowOverlayControls::addLayoutMenu},
    {.name = "Help", .section = Section::help, .symbol = "gearshape", .run = &SlideshowOverlayControls::askForHelp},
    {.name = "Return", .section = Section::back, .shown = inASubselection, .symbol = "arrow.uturn.backward.circle",
     .command = RoutedCommand::returnToSelection, .caption = "Return", .keepsControlsUp = false},
    {.name = "Collage", .section = Section::collage,
     .shown = [](const Bar& bar) { return bar.standard && bar.model.canReturnToCollage(); },
     .symbol = "square.grid.2x2", .command = RoutedCommand::toggleCollageMode, .caption = "Collage",
     .keepsControlsUp = false},
    {.name = "New", .section = Section::more, .shown = roomForAnother,
     .add = &SlideshowOverlayControls::addNewSlideshowControl},
};

// Gives the Bar flag the form of a row predicate, so that the table can name it in `shown`.
bool SlideshowOverlayControls::standard(const Bar& bar) { return bar.standard; }

// Linking needs at least two slideshows. The test of the routing here is also what allows
// addScopeGroup to use m_routing without one of its own.
bool SlideshowOverlayControls::severalSlideshows(const Bar& bar)
{
    return bar.routing && bar.routing->activeSlideshowCount() >= 2;
}

// The current item can be null, so it is tested before its media type is read.
bool SlideshowOverlayControls::showsAVideo(const Bar& bar)
{
    const ImageItem* current = bar.model.currentItem();
    return bar.standard && current && current->mediaType == MediaType::video;
}

// Being in a subselection is not enough for the Return button: there must also be an earlier
// selection or folder to go back to.
bool SlideshowOverlayControls::inASubselection(const Bar& bar)
{
    return bar.model.isFolderSubselection()
        && (!bar.model.originalMainSelection().empty() || !bar.model.originalMainFolder().empty());
}

// Without routing, this slideshow counts as the only one. With the limit on and two screens, one
// running slideshow leaves room (1 < 2) and two do not; with the limit off the count does not
// matter.
bool SlideshowOverlayControls::roomForAnother(const Bar& bar)
{
    const int screens = static_cast<int>(QGuiApplication::screens().size());
    const int running = bar.routing ? bar.routing->activeSlideshowCount() : 1;
    return !bar.settings.limitSlideshowsToMonitorCount || running < screens;
}

// The layout alone does not tell: the model has a collage layout in standard mode too, where
// chooseStandardLayout passes it along, so the mode has to be tested as well.
bool SlideshowOverlayControls::showsAFlow(const Bar& bar)
{
    return !bar.standard && bar.model.collageLayout() == CollageLayout::flow;
}

// Builds the bar from the state at the time of the call. It makes the panel, then walks barRows: a
// row that does not apply is skipped, a divider is added where the section changes, and the row
// either adds itself or is made into a button from its fields.
void SlideshowOverlayControls::buildBar()
{
    const auto& settings = m_viewModel.settings();
    const Bar bar{m_viewModel,
                  settings,
                  m_collageSettings,
                  m_routing,
                  SlideshowControlSizing{settings.controlSize},
                  m_viewModel.displayMode() == SlideshowDisplayMode::standard,
                  m_minimumZoomLevel};
    const auto& sizing = bar.sizing;
    // A control opacity of 1 gives a panel opacity of 0.8. The panel has to exist before the rows
    // are added, since addValue and several groups use m_bar as the parent of their widgets.
    m_bar = new Panel(std::clamp(settings.controlOpacity * 0.8, 0.0, 1.0), sizing.cornerRadius(), this);
    m_bar->setProperty("controlsPanel", true);
    m_bar->installEventFilter(this);
    auto* row = new QHBoxLayout(m_bar);
    row->setSpacing(static_cast<int>(sizing.itemSpacing()));
    row->setContentsMargins(static_cast<int>(sizing.horizontalPadding()), static_cast<int>(sizing.verticalPadding()),
                            static_cast<int>(sizing.horizontalPadding()), static_cast<int>(sizing.verticalPadding()));
    std::optional<Section> last;
    for (const BarRow& control : barRows) {
        if (!control.shown(bar))
            continue;
        // On a wall the rows between PlayPause and FullScreen are hidden. FullScreen then counts
        // as playback, so the two stand side by side with no divider between them.
        const Section section = !bar.standard && control.sectionOnAWall ? *control.sectionOnAWall : control.section;
        // Compared with the last row that was shown, so hidden rows never cause two dividers in a
        // row. `last` is still empty at the first shown row, which keeps a divider from the left
        // end.
        if (last && *last != section)
            addDivider(row);
        last = section;
        if (control.add) {
            (this->*control.add)(row, bar);
            continue;
        }
        std::function<void()> action;
        if (control.command)
            action = routes(*control.command);
        else
            action = [this, run = control.run] { (this->*run)(); };
        const char* caption = control.captionFor ? control.captionFor(bar) : control.caption;
        auto* button = addButton(row, QString::fromLatin1(control.name),
                                 QString::fromLatin1(control.symbolFor ? control.symbolFor(bar) : control.symbol),
                                 control.disabled(bar), action, caption ? QString::fromLatin1(caption) : QString());
        if (control.help)
            button->setToolTip(QString::fromLatin1(control.help(bar)));
        // Removes whatever was connected to the click while the button was made and runs the
        // action alone, so the click does not bring the controls up again in a view that is being
        // left. The disconnect cuts every receiver of this signal; further click handlers must be
        // connected after it.
        if (!control.keepsControlsUp) {
            disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
            connect(button, &QAbstractButton::clicked, this, action);
        }
    }
}

// The command is fixed now, but m_routing is read at the click. Without routing the click does
// nothing.
std::function<void()> SlideshowOverlayControls::routes(RoutedCommand command)
{
    return [this, command] {
        if (m_routing)
            m_routing->route(command, m_viewModel);
    };
}

// The fixed width keeps the neighbouring buttons in place when the text changes length, as from 9s
// to 10s. The label starts as a child of m_bar; the layout moves it to its own widget when that is
// another one, as in addColumnCounter.
QLabel* SlideshowOverlayControls::addValue(QHBoxLayout* row, const QString& name, const QString& text, double width)
{
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    auto* label = plainLabel(text, sizing.textSize(), Qt::white, m_bar, true);
    label->setObjectName(name);
    label->setFixedWidth(static_cast<int>(width));
    row->addWidget(label);
    return label;
}

void SlideshowOverlayControls::addIntervalGroup(QHBoxLayout* row, const Bar& bar)
{
    auto* inner = new QHBoxLayout;
    inner->setSpacing(8);
    // The buttons go off at the ends of the range, 1 and 60 seconds. The change itself is left to
    // the routed commands.
    addButton(inner, QStringLiteral("IntervalDown"), QStringLiteral("minus.circle"), bar.model.slideDuration() <= 1,
              routes(RoutedCommand::decreaseInterval));
    // The cast drops a fraction: a duration of 2.5 would read 2s.
    addValue(inner, QStringLiteral("Interval"), QStringLiteral("%1s").arg(static_cast<int>(bar.model.slideDuration())),
             bar.sizing.menuButtonSize());
    addButton(inner, QStringLiteral("IntervalUp"), QStringLiteral("plus.circle"), bar.model.slideDuration() >= 60,
              routes(RoutedCommand::increaseInterval));
    row->addLayout(inner);
}

void SlideshowOverlayControls::addTransitionMenu(QHBoxLayout* row, const Bar& bar)
{
    const TransitionStyle style = bar.settings.transitionStyle;
    const bool none = style == TransitionStyle::none;
    // The figures passed for `none` are the same as in addFilterMenu, so both menus mark an effect
    // that is off in the same way; change them together.
    auto* transition = addMenu(row, QStringLiteral("Transition"), QStringLiteral("sparkles"), none ? 0.35 : 1.0,
                               QStringLiteral("Transition: %1").arg(QString::fromUtf8(displayName(style))),
                               QString::fromUtf8(displayName(style)), none ? 0.5 : 0.7);
    // The entries come from the enum's list of cases, so a new style appears without a change
    // here, but it needs a symbol in transitionSymbol.
    for (const TransitionStyle candidate : allCases<TransitionStyle>()) {
        QAction* item = transition->menu()->addAction(
            ScreenSymbols::icon(candidate == style ? QStringLiteral("checkmark") : transitionSymbol(candidate), 16,
                                Qt::black),
            QString::fromUtf8(displayName(candidate)));
        // The candidate is copied into the handler because the loop variable is gone by the time
        // of the click. The choice is reported to analytics even when there is no routing to apply
        // it.
        connect(item, &QAction::triggered, this, [this, candidate] {
            if (m_routing)
                m_routing->setTransitionStyle(candidate, m_viewModel);
            m_analytics->trackProperties({{"action", "set_transition_style"},
                                          {"style", std::string(enumText(candidate))},
                                          {"surface", "slideshow_overlay"}});
            reveal();
        });
    }
}

void SlideshowOverlayControls::addZoomGroup(QHBoxLayout* row, const Bar& bar)
{
    const double zoom = bar.model.zoomLevel();
    auto* inner = new QHBoxLayout;
    inner->setSpacing(8);
    // The lower limit comes with the Bar, whereas the upper limit of 5.0 is written out below.
    addButton(inner, QStringLiteral("ZoomOut"), QStringLiteral("minus.magnifyingglass"), zoom <= bar.minimumZoomLevel,
              routes(RoutedCommand::zoomOut));
    // The second percent sign has no digit after it, so arg() leaves it as text: a zoom of 1.25
    // reads 125%.
    addValue(inner, QStringLiteral("Zoom"), QStringLiteral("%1%").arg(static_cast<int>(zoom * 100)),
             bar.sizing.wideControlSize());
    addButton(inner, QStringLiteral("ZoomIn"), QStringLiteral("plus.magnifyingglass"), zoom >= 5.0,
              routes(RoutedCommand::zoomIn));
    // Off only at exactly 1.0, so a zoom slightly beside it, which may also read 100%, can still
    // be reset.
    addButton(inner, QStringLiteral("ResetZoom"), QStringLiteral("1.magnifyingglass"), zoom == 1.0,
              routes(RoutedCommand::resetZoom));
    row->addLayout(inner);
}

// The item is tested again at the click, since it may have changed after the bar was built. The
// notification is addressed with this slideshow's id, so that receivers can tell which one is
// meant.
void SlideshowOverlayControls::openInExternalPlayer()
{
    if (!m_viewModel.currentItem())
        return;
    auto info = note::addressedTo(m_viewModel.id());
    info[note::surfaceKey] = "slideshow_button";
    // The view pauses what plays and opens the player.
    m_notifications.post(note::openInExternalPlayer, info);
}

// Shows the number of columns the model reports, but its buttons step a separate adjustment kept
// in the collage settings between -6 and 6. At 6, a further step gives 7 and is clamped back to 6.
void SlideshowOverlayControls::addColumnCounter(QHBoxLayout* row, const Bar& bar)
{
    auto& store = m_collageSettings;
    const int columns = bar.model.collageFlowColumns();
    // The routing is asked first and the settings store is only the fallback; addScrollMenu
    // follows the same rule, so the two agree on the orientation.
    const bool horizontal = (m_routing ? m_routing->flowOrientation(bar.model) : store.flowOrientation())
        == FlowOrientation::horizontal;
    // A widget of its own lets addCaptioned place the two buttons and the number as one control
    // with one caption.
    auto* counter = new QWidget(m_bar);
    auto* line = new QHBoxLayout(counter);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // A count of 0 shows as a dash and leaves both buttons on, as it is neither 1 or 2 nor at
    // least 8. `store` is a reference to the settings object, so capturing it by reference binds
    // the handler to that object and not to a local of this call.
    addButton(line, QStringLiteral("FewerColumns"), QStringLiteral("minus.circle"), columns == 1 || columns == 2,
              [&store] { store.setFlowColumnAdjustment(std::clamp(store.flowColumnAdjustment() - 1, -6, 6)); });
    addValue(line, QStringLiteral("Columns"), columns > 0 ? QString::number(columns) : QStringLiteral("\u2014"),
             bar.sizing.menuButtonSize());
    addButton(line, QStringLiteral("MoreColumns"), QStringLiteral("plus.circle"), columns >= 8,
              [&store] { store.setFlowColumnAdjustment(std::clamp(store.flowColumnAdjustment() + 1, -6, 6)); });
    addCaptioned(row, counter, QStringLiteral("ColumnCount"),
                 horizontal ? QStringLiteral("Rows") : QStringLiteral("Columns"));
}

// Flips the value found at the click, not the one the bar was built with, so a change made
// elsewhere in the meantime is taken into account.
void SlideshowOverlayControls::toggleTileCycling()
{
    m_collageSettings.setFlowAutoCycleTiles(!m_collageSettings.flowAutoCycleTiles());
}

void SlideshowOverlayControls::askForHelp() { m_onShowHelp(); }

// ---- Scope

QColor SlideshowOverlayControls::scopeColour(ControlScope scope)
{
    switch (scope) {
    case ControlScope::focusedOnly: return QColor(0, 122, 255);
    case ControlScope::all: return QColor(52, 199, 89);
    case ControlScope::mirrored: return QColor(175, 82, 222);
    }
    return Qt::gray;
}

// Relies on its row being shown only when severalSlideshows holds: m_routing is used here without
// a test. The three buttons stand edge to edge in a ScopeRow, which clips them to its rounded
// outline.
void SlideshowOverlayControls::addScopeGroup(QHBoxLayout* row, const Bar&)
{
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    const double symbolSize = sizing.iconSize() * 0.85;
    const ControlScope current = m_routing->controlScope();
    auto* buttons = new ScopeRow(m_bar);
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    for (const auto& [scope, name, symbol, help] :
         {std::tuple{ControlScope::focusedOnly, "Independent", "1.square", "Independent: Each slideshow advances on its own"},
          std::tuple{ControlScope::all, "Sync", "arrow.triangle.2.circlepath",
                     "Sync: All slideshows advance together, showing different images"},
          std::tuple{ControlScope::mirrored, "Mirror", "rectangle.on.rectangle",
                     "Mirror: All slideshows show the exact same image"}}) {
        // Only the scope in force gets its own colour; the others get a faint white.
        auto* control = new ScopeButton(QString::fromUtf8(symbol), scope == current ? scopeColour(scope) : white(0.1),
                                        symbolSize, buttons);
        control->setObjectName(QString::fromUtf8(name));
        control->setToolTip(QString::fromUtf8(help));
        // The checked state tells Qt and its accessibility layer which scope holds. ScopeButton
        // does not read it when painting; its look comes from the colour passed above.
        control->setCheckable(true);
        control->setChecked(scope == current);
        // Keyed by the object name, so the name has to be set before this line.
        m_symbols[control->objectName()] = QString::fromUtf8(symbol);
        connect(control, &QAbstractButton::clicked, this, [this, scope = scope] { selectControlScope(scope); });
        watchHover(control);
        line->addWidget(control);
    }
    addCaptioned(row, buttons, QStringLiteral("Scope"), scopeCaption(current));
}

// Choosing the scope already in force changes nothing but still calls reveal(). The id passed
// along tells the routing which slideshow the choice was made from.
void SlideshowOverlayControls::selectControlScope(ControlScope scope)
{
    if (m_routing && m_routing->controlScope() != scope)
        m_routing->setControlScope(scope, m_viewModel.id());
    reveal();
}

// ---- Scroll menu

QString SlideshowOverlayControls::pointerPauseLabel(const QString& label, double seconds)
{
    // The negated test also catches NaN; like zero and negative values, it gives the bare label
    // without seconds.
    if (!(seconds > 0))
        return label;
    QLocale locale;
    // Keeps long times free of separators: 1500 seconds read 1500 and not 1,500.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString number = locale.toString(seconds, 'f', 1);
    // At most one fraction digit, none when it is zero.
    const QString zero = locale.toString(0.0, 'f', 1).right(2);
    // `zero` holds the locale's own decimal mark and zero digit. Where the mark is a comma, 2
    // seconds are first written 2,0, end in ",0" and become 2, while 2.5 stays 2,5.
    if (number.endsWith(zero))
        number.chop(2);
    return QStringLiteral("%1 (%2s)").arg(label, number);
}

// Builds the scroll menu from the collage settings as they are now. Checkmarks and texts are fixed
// at that point, while the actions work on the settings store or the routing at the time of the
// click.
void SlideshowOverlayControls::addScrollMenu(QHBoxLayout* row, const Bar&)
{
    auto& store = m_collageSettings;
    const bool horizontal =
        (m_routing ? m_routing->flowOrientation(m_viewModel) : store.flowOrientation()) == FlowOrientation::horizontal;
    QString label;
    // Pausing outranks the direction. Otherwise the arrow depends on two flags: unreversed is left
    // or down, reversed is right or up, for horizontal and vertical flow respectively.
    if (store.flowScrollPaused())
        label = QStringLiteral("pause.circle");
    else if (store.flowScrollReversed())
        label = horizontal ? QStringLiteral("arrow.right.circle") : QStringLiteral("arrow.up.circle");
    else
        label = horizontal ? QStringLiteral("arrow.left.circle") : QStringLiteral("arrow.down.circle");
    auto* control = addMenu(row, QStringLiteral("Scroll"), label, 1.0, QString(), QStringLiteral("Scroll"));
    QMenu* items = control->menu();
    // The helper captures by reference because it is used only during this call. The handler it
    // connects lives on with the menu, so that one owns its action. The action runs first and
    // reveal() follows, for each entry alike.
    const auto item = [&](const QString& symbol, const QString& text, std::function<void()> action) {
        QAction* entry = items->addAction(ScreenSymbols::icon(symbol, 16, Qt::black), text);
        connect(entry, &QAction::triggered, this, [this, action = std::move(action)] {
            action();
            reveal();
        });
    };
    // The entry in force shows a checkmark in place of its own symbol.
    const auto mark = [](bool checked, const char* otherwise) {
        return checked ? QStringLiteral("checkmark") : QString::fromUtf8(otherwise);
    };
    item(store.flowScrollPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"),
         store.flowScrollPaused() ? QStringLiteral("Resume scrolling") : QStringLiteral("Pause scrolling"),
         [&store] { store.setFlowScrollPaused(!store.flowScrollPaused()); });
    items->addSeparator();
    item(QStringLiteral("arrow.up.arrow.down"), QStringLiteral("Reverse Direction"),
         [&store] { store.setFlowScrollReversed(!store.flowScrollReversed()); });
    items->addSeparator();
    // Unlike Reverse Direction, these two set a fixed direction, so choosing the marked one leaves
    // the scrolling as it is.
    item(mark(store.flowScrollReversed(), horizontal ? "arrow.right" : "arrow.up"),
         horizontal ? QStringLiteral("Scroll Right") : QStringLiteral("Scroll Up"),
         [&store] { store.setFlowScrollReversed(true); });
    item(mark(!store.flowScrollReversed(), horizontal ? "arrow.left" : "arrow.down"),
         horizontal ? QStringLiteral("Scroll Left") : QStringLiteral("Scroll Down"),
         [&store] { store.setFlowScrollReversed(false); });
    items->addSeparator();
    item(mark(store.flowScrollBidirectional(), "arrow.left.arrow.right"), QStringLiteral("Bidirectional"),
         [&store] { store.setFlowScrollBidirectional(!store.flowScrollBidirectional()); });
    items->addSeparator();
    items->addSection(QStringLiteral("Orientation"));
    for (const auto& [orientation, text, symbol] :
         {std::tuple{FlowOrientation::vertical, "Vertical", "arrow.up.arrow.down"},
          std::tuple{FlowOrientation::horizontal, "Horizontal", "arrow.left.arrow.right"}}) {
        // True when both sides agree: for a vertical flow the Vertical entry compares false with
        // false and is marked.
        const bool chosen = (orientation == FlowOrientation::horizontal) == horizontal;
        // Writes to the same place the orientation was read from: the routing when there is one,
        // otherwise the settings store.
        item(mark(chosen, symbol), QString::fromUtf8(text), [this, orientation = orientation] {
            if (m_routing)
                m_routing->setFlowOrientation(orientation, m_viewModel);
            else
                m_collageSettings.setFlowOrientation(orientation);
        });
    }
    items->addSeparator();
    items->addSection(QStringLiteral("Speed"));
    const QString speed = CollageSlideshowSettings::scrollSpeedPresetLabel(store.flowScrollSpeed());
    // Presets are marked and stored by their label, so the labels within a set have to differ. The
    // handler keeps a copy of the label, not a reference to the preset.
    for (const auto& preset : CollageSlideshowSettings::scrollSpeedPresets())
        item(mark(preset.label == speed, "speedometer"), preset.label,
             [&store, label = preset.label] { store.setScrollSpeedPreset(label); });
    items->addSeparator();
    items->addSection(QStringLiteral("Pause on Mouse Move"));
    const QString pause = CollageSlideshowSettings::pointerPausePresetLabel(store.flowScrollPointerPause());
    // The mark compares bare labels; pointerPauseLabel only adds the seconds to the text shown, so
    // a change to that format does not affect which entry is marked.
    for (const auto& preset : CollageSlideshowSettings::pointerPausePresets())
        item(mark(preset.label == pause, "cursorarrow.motionlines"), pointerPauseLabel(preset.label, preset.value),
             [&store, label = preset.label] { store.setPointerPausePreset(label); });
}

// ---- Filter and layout menus

void SlideshowOverlayControls::addFilterMenu(QHBoxLayout* row, const Bar&)
{
    // Read from the stored value, where chooseImageFilter writes it, and not from the Bar's
    // settings as the transition is.
    const ImageFilter filter = storedImageFilter(*m_store);
    const bool none = filter == ImageFilter::none;
    const QString name = QString::fromUtf8(title(filter));
    auto* control = addMenu(row, QStringLiteral("Filter"), QStringLiteral("camera.filters"), none ? 0.35 : 1.0,
                            QStringLiteral("Image filter: %1").arg(name), name, none ? 0.5 : 0.7);
    for (const ImageFilter candidate : allCases<ImageFilter>()) {
        QAction* item = control->menu()->addAction(
            ScreenSymbols::icon(candidate == filter ? QStringLiteral("checkmark") : filterSymbol(candidate), 16, Qt::black),
            QString::fromUtf8(title(candidate)));
        connect(item, &QAction::triggered, this, [this, candidate] { chooseImageFilter(candidate); });
    }
}

// Stores the filter before handing it to the routing, so the choice is kept even when there is no
// routing. The routing call names no slideshow, unlike the one for the transition style.
void SlideshowOverlayControls::chooseImageFilter(ImageFilter filter)
{
    storeImageFilter(filter, *m_store, m_notifications);
    if (m_routing)
        m_routing->setImageFilter(filter);
    m_analytics->trackProperties(
        {{"action", "set_image_filter"}, {"filter", std::string(enumText(filter))}, {"surface", "slideshow_overlay"}});
    reveal();
}

void SlideshowOverlayControls::addLayoutMenu(QHBoxLayout* row, const Bar&)
{
    const auto& model = m_viewModel;
    const bool standard = model.displayMode() == SlideshowDisplayMode::standard;
    const QString captionText = standard ? QStringLiteral("Standard")
                                         : QString::fromUtf8(collageLayoutRow(model.collageLayout()).caption);
    auto* control = addMenu(row, QStringLiteral("Layout"),
                            standard ? QStringLiteral("square.grid.2x2") : QStringLiteral("square.grid.2x2.fill"), 1.0,
                            QString(), captionText);
    QMenu* items = control->menu();
    QAction* standardItem = items->addAction(
        ScreenSymbols::icon(standard ? QStringLiteral("checkmark") : QStringLiteral("photo"), 16, Qt::black),
        QStringLiteral("Standard"));
    connect(standardItem, &QAction::triggered, this, [this] { chooseStandardLayout(); });
    items->addSeparator();
    const FlowWeightMode weight = m_collageSettings.flowWeightMode();
    // The wall entries come from the shared layout table; a layout with an empty menu text is left
    // out of this menu.
    for (const CollageLayoutRow& entry : collageLayoutRows) {
        if (entry.menuEntry.empty())
            continue;
        // Several entries may share a layout and differ in their weight. An entry that names a
        // weight is marked only when the stored weight matches too; in standard mode none of these
        // entries is marked.
        const bool chosen = !standard && model.collageLayout() == entry.layout
            && (!entry.menuWeight || *entry.menuWeight == weight);
        QAction* item = items->addAction(
            ScreenSymbols::icon(chosen ? QStringLiteral("checkmark") : QStringLiteral("square.grid.2x2"), 16, Qt::black),
            QString::fromUtf8(entry.menuEntry));
        connect(item, &QAction::triggered, this,
                [this, layout = entry.layout, weightMode = entry.menuWeight] { chooseCollageLayout(layout, weightMode); });
    }
}

// `false` selects the standard mode. The current collage layout is passed along unchanged, so
// leaving the wall does not choose another layout.
void SlideshowOverlayControls::chooseStandardLayout()
{
    if (m_routing)
        m_routing->setDisplayMode(false, m_viewModel.collageLayout(), m_viewModel);
    reveal();
}

// The weight is set before the mode, so that a wall set up by the switch can already read it. An
// entry without a weight leaves the stored one as it was.
void SlideshowOverlayControls::chooseCollageLayout(CollageLayout layout, std::optional<FlowWeightMode> weightMode)
{
    if (weightMode)
        m_collageSettings.setFlowWeightMode(*weightMode);
    if (m_routing)
        m_routing->setDisplayMode(true, layout, m_viewModel);
    reveal();
}

// ---- New slideshow

void SlideshowOverlayControls::addNewSlideshowControl(QHBoxLayout* row, const Bar&)
{
    const auto& model = m_viewModel;
    // With neither a tag nor a folder subselection there is only one source to start from, so a
    // plain button does. Otherwise a menu offers the choice between the same source and everything
    // selected.
    if (!model.currentSlideshowTag() && !model.isFolderSubselection()) {
        // The empty action is only a filler: the click is connected to startNewSlideshow below.
        auto* control = addButton(row, QStringLiteral("New"), QStringLiteral("plus.rectangle.on.rectangle"), false, {},
                                  QStringLiteral("New"));
        // Opening a slideshow does not keep this bar up.
        disconnect(control, &QAbstractButton::clicked, nullptr, nullptr);
        connect(control, &QAbstractButton::clicked, this, [this] { startNewSlideshow(); });
        return;
    }
    auto* control = addMenu(row, QStringLiteral("New"), QStringLiteral("plus.rectangle.on.rectangle"), 1.0, QString(),
                            QStringLiteral("New"));
    QMenu* items = control->menu();
    // A tag takes precedence: with both a tag and a folder subselection the entry reads Same Tag.
    // Both texts lead to the same handler, which copies the tag and the subselection alike.
    const bool tagged = model.currentSlideshowTag().has_value();
    QAction* same = items->addAction(ScreenSymbols::icon(tagged ? QStringLiteral("tag") : QStringLiteral("folder"), 16,
                                                         Qt::black),
                                     tagged ? QStringLiteral("Same Tag") : QStringLiteral("Same Folder"));
    connect(same, &QAction::triggered, this, [this] { startSameSourceSlideshow(); });
    QAction* all = items->addAction(ScreenSymbols::icon(QStringLiteral("photo.on.rectangle.angled"), 16, Qt::black),
                                    QStringLiteral("All Selected"));
    // The same condition is tested again in startAllSelectedSlideshow, because the model may
    // change between building the menu and the click.
    all->setEnabled(!model.originalMainSelection().empty() || !model.originalMainFolder().empty());
    connect(all, &QAction::triggered, this, [this] { startAllSelectedSlideshow(); });
}

// Starts from this slideshow's images alone. The tag and the subselection fields keep their
// defaults, which fits the plain button: it is offered only when the model has neither.
void SlideshowOverlayControls::startNewSlideshow()
{
    if (!m_routing)
        return;
    SlideshowViewModel::StartRequest request;
    request.images = m_viewModel.images();
    request.folderImages = m_viewModel.images();
    m_routing->startSlideshow(std::move(request));
}

// Besides the images, copies where they came from. The original selection and folder are what
// inASubselection looks at, so the new slideshow can offer Return as this one does.
void SlideshowOverlayControls::startSameSourceSlideshow()
{
    if (!m_routing)
        return;
    SlideshowViewModel::StartRequest request;
    request.images = m_viewModel.images();
    request.folderImages = m_viewModel.images();
    request.tag = m_viewModel.currentSlideshowTag();
    request.isFolderSubselection = m_viewModel.isFolderSubselection();
    request.originalMainSelection = m_viewModel.originalMainSelection();
    request.originalMainFolder = m_viewModel.originalMainFolder();
    request.originalSortMode = m_viewModel.originalSortMode();
    m_routing->startSlideshow(std::move(request));
}

// Starts from the images the subselection was made from, and does nothing when neither a selection
// nor a folder is recorded.
void SlideshowOverlayControls::startAllSelectedSlideshow()
{
    const auto& selection = m_viewModel.originalMainSelection();
    const auto& folder = m_viewModel.originalMainFolder();
    if (!m_routing || (selection.empty() && folder.empty()))
        return;
    SlideshowViewModel::StartRequest request;
    // Each list stands in for the other when one is empty. A selection of 3 with a folder of 40
    // gives 3 images and 40 folder images; with an empty selection both are the 40, with an empty
    // folder both are the 3.
    request.images = selection.empty() ? folder : selection;
    request.folderImages = folder.empty() ? selection : folder;
    m_routing->startSlideshow(std::move(request));
}

} // namespace engine
