/*
 * Builds the controls laid over a slideshow: a top row with info, position, zoom and close, and a
 * bar of buttons and menus at the bottom. Relevant changes in the view model, the routing or the
 * collage settings lead to scheduleRebuild, which replaces both rows with new ones made from the
 * current state. Clicks go out to the routing, the settings store or the notifications, and the
 * handlers do not restyle the bar themselves. Visibility runs apart from this: setShown records a
 * fade, and applyPresence turns its value into visibility and opacity.
 */
#include "DisplayEngine/Screen/SlideshowOverlayControls.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/CollageSlideshowSettings.h"
#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/SlideshowControlSizing.h"
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "DisplayEngine/Playback/TransitionVocabulary.h"
#include "DisplayEngine/Screen/ScreenSymbols.h"
#include "DisplayEngine/Screen/SlideshowControlButton.h"
#include "DisplayEngine/Screen/SlideshowInfoLabel.h"
#include "DisplayEngine/Screen/SlideshowViewRouting.h"
#include "Platform/NotificationCenter.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace engine {

namespace note = slideshow_notification;

namespace {

// Without a default case, compilers can warn when a new mode is not handled here. A value outside
// the enum gives an empty text, and addCaptioned then adds the button without a caption.
QString sortCaption(SortMode mode)
{
    switch (mode) {
    case SortMode::random: return QStringLiteral("Random");
    case SortMode::sequential: return QStringLiteral("Sequential");
    case SortMode::creationDate: return QStringLiteral("By Date");
    case SortMode::modifiedDate: return QStringLiteral("By Modified");
    }
    return {};
}

QString scalingSymbol(ImageScalingMode mode)
{
    switch (mode) {
    case ImageScalingMode::fitToScreen: return QStringLiteral("rectangle.arrowtriangle.2.inward");
    case ImageScalingMode::fillScreen: return QStringLiteral("rectangle.arrowtriangle.2.outward");
    case ImageScalingMode::actualSize: return QStringLiteral("1.magnifyingglass");
    }
    return {};
}

QString scalingCaption(ImageScalingMode mode)
{
    switch (mode) {
    case ImageScalingMode::fitToScreen: return QStringLiteral("Fit");
    case ImageScalingMode::fillScreen: return QStringLiteral("Fill");
    case ImageScalingMode::actualSize: return QStringLiteral("Actual");
    }
    return {};
}

// The text for ControlScope::all is "Linked", while the object name of its button is "Sync", so a
// caption cannot be used to look up a scope button.
QString scopeCaption(ControlScope scope)
{
    switch (scope) {
    case ControlScope::focusedOnly: return QStringLiteral("Independent");
    case ControlScope::all: return QStringLiteral("Linked");
    case ControlScope::mirrored: return QStringLiteral("Mirror");
    }
    return {};
}

// The result is a name for ScreenSymbols. In the transition menu the style in use shows a
// checkmark instead of its own symbol.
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

// setAlphaF takes values from 0 to 1, hence the clamp.
QColor white(double opacity)
{
    QColor colour = Qt::white;
    colour.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// Makes a centred label that shows markup characters as they are. The parent may be null:
// buildInfoRow passes none for the position label, and its capsule adopts it afterwards.
QLabel* plainLabel(const QString& text, double points, const QColor& colour, QWidget* parent, bool medium = false)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPointSizeF(points);
    if (medium)
        font.setWeight(QFont::Medium);
    label->setFont(font);
    QPalette palette = label->palette();
    // The colour goes in through the palette, in the role QLabel uses for plain text, so no style
    // sheet is needed.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The dark rounded panel behind the bar and the top row's capsules.
class Panel final : public QWidget {
public:
    // The opacity is used as given; both places that create a panel clamp it to 0 to 1 beforehand.
    Panel(double opacity, double radius, QWidget* parent) : QWidget(parent), m_opacity(opacity), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(m_opacity)));
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    double m_opacity;
    double m_radius;
};

// One of the three scope buttons: its symbol on the scope's colour while that scope holds.
class ScopeButton final : public QAbstractButton {
public:
    // Symbol and background are fixed at construction. A change of scope becomes visible through
    // the new buttons that a rebuild creates, not through a change to these.
    ScopeButton(QString symbol, QColor background, double points, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(ScreenSymbols::pixmap(symbol, points, Qt::white))
        , m_background(background)
        , m_points(points)
    {
        setFixedSize(32, 28);
        // Without a focus policy a click leaves the keyboard focus where it was, so key presses
        // keep going to the same widget.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), m_background);
        // Centres the symbol: at 17 points in the 32 by 28 button it starts at 7.5 across and 5.5
        // down. The whole pixmap is scaled into this square, whatever its size in pixels.
        const QRectF target((width() - m_points) / 2, (height() - m_points) / 2, m_points, m_points);
        painter.drawPixmap(target, m_symbol, QRectF(m_symbol.rect()));
    }

private:
    QPixmap m_symbol;
    QColor m_background;
    double m_points;
};

// The scope row's rounded outline, drawn over the buttons it clips.
class ScopeRow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(white(0.3), 1));
        painter.setBrush(Qt::NoBrush);
        // Moved inwards by half the pen's width, so the line of width 1 lies fully inside the
        // widget instead of being half cut off at its edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    // A mask fits one size, so it is computed again at each resize. It cuts the square corners off
    // the outer buttons and also takes those corners out of mouse hits.
    void resizeEvent(QResizeEvent*) override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

} // namespace

// Keeps references to the view model and the collage settings, so both must outlive the controls.
// The routing may be null: routed commands then do nothing, the flow orientation comes from the
// settings store, and the scope group is left out.
SlideshowOverlayControls::SlideshowOverlayControls(SlideshowViewModel& viewModel, SlideshowViewRouting* routing,
                                                   CollageSlideshowSettingsStore& collageSettings,
                                                   double minimumZoomLevel, const ViewServices& services,
                                                   std::function<void()> onCloseSlideshow,
                                                   std::function<void()> onShowHelp, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_routing(routing)
    , m_collageSettings(collageSettings)
    , m_minimumZoomLevel(minimumZoomLevel)
    , m_scheduler(services.scheduler)
    , m_analytics(services.analytics)
    , m_notifications(services.notifications)
    , m_store(services.store)
    , m_onCloseSlideshow(std::move(onCloseSlideshow))
    , m_onShowHelp(std::move(onShowHelp))
    , m_frames(services.scheduler)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A rebuild does not read showControls, so replacing the widgets whenever the controls come or
    // go would be wasted work.
    connect(&m_viewModel, &SlideshowViewModel::changed, this, [this](SlideshowViewModel::Field field) {
        if (field != SlideshowViewModel::Field::showControls)
            scheduleRebuild();
    });
    // The two progress fields are skipped for the same reason: nothing in the rows depends on
    // them, and reacting would replace both rows at each step of a transition.
    connect(&m_viewModel, &SlideshowViewModel::transitionChanged, this, [this](TransitionField field) {
        if (field != TransitionField::transitionProgress && field != TransitionField::kenBurnsProgress)
            scheduleRebuild();
    });
    if (m_routing)
        connect(m_routing, &SlideshowViewRouting::changed, this, &SlideshowOverlayControls::scheduleRebuild);
    connect(&m_collageSettings, &CollageSlideshowSettingsStore::changed, this,
            &SlideshowOverlayControls::scheduleRebuild);
    // Set directly rather than through setShown, so the first state appears without a fade.
    m_shown = m_viewModel.showControls();
    rebuild();
    applyPresence();
}

// ---- Showing and hiding

double SlideshowOverlayControls::presence() const
{
    // Until the first fade there is no record and m_shown alone decides. Afterwards the last
    // record answers, also once its fade has ended.
    if (!m_presence)
        return m_shown ? 1 : 0;
    return m_presence->valueAt(m_frames.now());
}

void SlideshowOverlayControls::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    // Read before m_shown and the record change, so a reversal goes on from what is on screen:
    // controls hidden again at 0.6 fade from 0.6 to 0 instead of jumping to 1 first.
    const double from = presence();
    m_shown = shown;
    m_presence = AnimationRecord{m_frames.now(),
                                 fadeSeconds, AnimationCurve::easeInOut, from, shown ? 1.0 : 0.0};
    m_frames.run(*m_presence, [this] { applyPresence(); });
    // Only shown controls take the pointer, from the moment they start to come in.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // Applies the starting value straight away, without waiting for the first frame callback.
    applyPresence();
}

void SlideshowOverlayControls::applyPresence()
{
    // Three cases follow: 0 hides the widget, a value in between shows it through an opacity
    // effect, and 1 shows it without the effect.
    const double value = presence();
    setVisible(value > 0);
    // The effect costs a layer of its own: only while the controls fade.
    if (value > 0 && value < 1) {
        if (!m_fade) {
            m_fade = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(m_fade);
        }
        m_fade->setOpacity(value);
    } else if (m_fade) {
        // Removing the effect from the widget also deletes it, so m_fade is cleared with it and
        // the next fade creates a new one.
        setGraphicsEffect(nullptr);
        m_fade = nullptr;
    }
}

// ---- Building

void SlideshowOverlayControls::setCurrentImageTags(std::vector<Tag> tags)
{
    // The tags are not compared with the old ones, so a call with equal tags leads to a rebuild
    // too. They appear only when buildInfoRow shows the info capsule and the slideshow has no tag
    // of its own.
    m_currentImageTags = std::move(tags);
    scheduleRebuild();
}

void SlideshowOverlayControls::setMinimumZoomLevel(double level)
{
    // The level decides whether ZoomOut is enabled; an unchanged one leaves the bar as it is.
    if (level == m_minimumZoomLevel)
        return;
    m_minimumZoomLevel = level;
    scheduleRebuild();
}

// Rebuilds at once unless one of the menus is open. In that case it just sets m_rebuildPending,
// and the aboutToHide handler in addMenu catches up, so several changes behind an open menu end in
// a single rebuild.
void SlideshowOverlayControls::scheduleRebuild()
{
    // A menu that is open keeps its items until it closes.
    for (auto* open : findChildren<QMenu*>()) {
        if (open->isVisible()) {
            m_rebuildPending = true;
            return;
        }
    }
    rebuild();
}

// Searches the widgets that exist now, tool buttons with menus included. Null is a normal answer:
// "Next", for instance, exists in standard mode only. A rebuild replaces the widgets, so the
// pointer should not be kept.
QAbstractButton* SlideshowOverlayControls::button(const QString& name) const
{
    for (auto* candidate : findChildren<QAbstractButton*>()) {
        if (candidate->objectName() == name)
            return candidate;
    }
    return nullptr;
}

// The menu belongs to its tool button and goes away with it at the next rebuild.
QMenu* SlideshowOverlayControls::menu(const QString& name) const
{
    for (auto* candidate : findChildren<QToolButton*>()) {
        if (candidate->objectName() == name && candidate->menu())
            return candidate->menu();
    }
    return nullptr;
}

// Icons cannot be asked for their names, so the build steps note them in m_symbols. A name without
// a control in the present state gives an empty string.
QString SlideshowOverlayControls::symbol(const QString& name) const
{
    const auto found = m_symbols.find(name);
    return found == m_symbols.end() ? QString() : found->second;
}

// Besides single controls, "Scope" and "ColumnCount" are known here; they name whole groups that
// share one caption.
QString SlideshowOverlayControls::caption(const QString& name) const
{
    const auto found = m_captions.find(name);
    return found == m_captions.end() ? QString() : found->second;
}

void SlideshowOverlayControls::reveal() { m_viewModel.revealControls(); }

void SlideshowOverlayControls::watchHover(QWidget* control) { control->installEventFilter(this); }

// Watches two kinds of widgets: controls passed to watchHover, and panels marked with the
// controlsPanel property. A control lacks that property, which then reads as false, so presses on
// it are passed on and become clicks.
bool SlideshowOverlayControls::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer resting on a control keeps the controls up.
    if (event->type() == QEvent::Enter && m_viewModel.showControls())
        m_viewModel.restartControlHideTimer();
    // A click on the bar or a capsule between controls keeps them up too, and never reaches
    // the photo beneath as a step.
    if (event->type() == QEvent::MouseButtonPress && watched->property("controlsPanel").toBool()) {
        if (m_viewModel.showControls())
            m_viewModel.revealControls();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces both rows with new ones. It can run inside a click on the old bar, when a command
// changes the model and the change signal arrives before the click has been fully handled, so old
// widgets must survive the call.
void SlideshowOverlayControls::rebuild()
{
    m_rebuildPending = false;
    // Retired rather than deleted: a menu of the old bar may be finishing its signal.
    for (QWidget* old : {m_topRow, m_bar}) {
        if (old) {
            old->hide();
            // Without a parent the old rows are out of findChildren at once, so button() and
            // menu() find the new widgets although the old ones live on until the event loop
            // deletes them.
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    m_topRow = nullptr;
    m_bar = nullptr;
    // The label was a child of the old top row and goes with it. buildInfoRow sets the pointer
    // again if the info is to be shown.
    m_infoCapsule = nullptr;
    m_symbols.clear();
    m_captions.clear();
    // A widget holds one layout, and a second one would not be installed while the first is there.
    // Deleting it leaves the widgets alone, and on the first build there is nothing to delete.
    delete layout();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    buildInfoRow();
    outer->addWidget(m_topRow);
    // Takes up the space left over, which holds the top row at the top and the bar at the bottom.
    outer->addStretch();
    buildBar();
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    outer->addWidget(m_bar, 0, Qt::AlignHCenter);
    outer->addSpacing(static_cast<int>(sizing.barInset()));
}

// Fills the top row from left to right: the info label, a stretch, then position, zoom and close.
// The first three depend on settings and state and need standard mode; the close button is there
// in collage mode too.
void SlideshowOverlayControls::buildInfoRow()
{
    const auto& model = m_viewModel;
    const auto& settings = model.settings();
    const bool standard = model.displayMode() == SlideshowDisplayMode::standard;
    // The same factor and clamp as in SlideshowInfoLabel, so the capsules come out as dark as its
    // pill: a setting of 0.5 gives 0.4.
    const double opacity = std::clamp(settings.controlOpacity * 0.8, 0.0, 1.0);
    m_topRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_topRow);
    row->setContentsMargins(11, 11, 11, 11);
    row->setAlignment(Qt::AlignTop);
    // Wraps a widget in a dark panel that keeps to its preferred size. The property and the event
    // filter make presses beside the content end in eventFilter. The content may come without a
    // parent, since the panel takes it over and deletes it in the end.
    const auto capsule = [&](QWidget* content) {
        auto* panel = new Panel(opacity, 8, m_topRow);
        panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        panel->setProperty("controlsPanel", true);
        panel->installEventFilter(this);
        auto* inner = new QHBoxLayout(panel);
        inner->setContentsMargins(12, 6, 12, 6);
        inner->setSpacing(8);
        content->setParent(panel);
        inner->addWidget(content);
        return panel;
    };
    const ImageItem* current = model.currentItem();
    // With alwaysShowImageInfo on, the capsule is left out, as the permanent label already shows
    // the name. The current item is null when there is nothing to name.
    if (standard && settings.showImageInfo && !settings.alwaysShowImageInfo && current) {
        // The same name and chips as the permanent label, inside this row's capsule.
        m_infoCapsule = new SlideshowInfoLabel(m_topRow);
        std::vector<Tag> tags;
        // A slideshow running on a tag shows no chips: the list stays empty and the label draws
        // the name alone.
        if (!model.currentSlideshowTag())
            tags = m_currentImageTags;
        m_infoCapsule->setContent(SlideshowInfoLabel::infoText(*current, settings.fileDisplayFormat,
                                                               model.realFilenameCache()),
                                  std::move(tags), settings.controlOpacity, false);
        // The label paints its own pill and so goes in without a panel. Its size hint includes the
        // margin of 16 around the pill, and fixing it keeps the layout from squeezing the text.
        m_infoCapsule->setFixedSize(m_infoCapsule->sizeHint());
        row->addWidget(m_infoCapsule);
    }
    row->addStretch();
    if (settings.showProgress && standard) {
        auto* position = plainLabel(model.positionText(), 14, Qt::white, nullptr);
        position->setObjectName(QStringLiteral("Position"));
        row->addWidget(capsule(position));
    }
    if (standard && model.zoomLevel() != 1.0) {
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // A zoom of 1.5 reads "150%". arg replaces %1, and the percent sign after it stays.
        auto* percent = plainLabel(QStringLiteral("%1%").arg(static_cast<int>(model.zoomLevel() * 100)), 14, Qt::white, content);
        percent->setObjectName(QStringLiteral("ZoomPercent"));
        line->addWidget(percent);
        // Below 1.0 the percentage stands alone: 0.8 shows "80%" without the hint.
        if (model.zoomLevel() > 1.0) {
            auto* hint = plainLabel(QStringLiteral("\u2022 Drag to pan"), 12, white(0.8), content);
            hint->setObjectName(QStringLiteral("PanHint"));
            line->addWidget(hint);
        }
        row->addWidget(capsule(content));
    }
    auto* close = new SlideshowControlButton(QStringLiteral("xmark.circle.fill"), [this] { m_onCloseSlideshow(); }, false,
                                             20, m_viewModel, m_scheduler);
    close->setObjectName(QStringLiteral("Close"));
    // The close button ends the slideshow; it does not keep the controls up.
    disconnect(close, &QAbstractButton::clicked, nullptr, nullptr);
    // Earlier connections to clicked are gone by now, so one click calls the handler once.
    connect(close, &QAbstractButton::clicked, this, [this] { m_onCloseSlideshow(); });
    m_symbols[QStringLiteral("Close")] = QStringLiteral("xmark.circle.fill");
    row->addWidget(capsule(close));
}

// Needs m_bar as the parent, so it can be used only after buildBar has created the panel.
void SlideshowOverlayControls::addDivider(QHBoxLayout* row)
{
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    auto* line = new QFrame(m_bar);
    line->setFixedSize(1, static_cast<int>(sizing.buttonSize()));
    // A QFrame without a frame shape draws nothing itself. What is seen is its background, filled
    // with the palette's Window colour.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, white(0.3));
    line->setPalette(palette);
    row->addWidget(line);
}

// Adds a control to the row, with its caption below it if there is one. The caption is also noted
// under the name, which is where caption() finds it.
void SlideshowOverlayControls::addCaptioned(QHBoxLayout* row, QWidget* control, const QString& name,
                                            const QString& captionText, double opacity)
{
    // The bare control goes straight into the row, so no empty label takes up height and caption()
    // answers with an empty string.
    if (captionText.isEmpty()) {
        row->addWidget(control);
        return;
    }
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    m_captions[name] = captionText;
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(control, 0, Qt::AlignCenter);
    column->addWidget(plainLabel(captionText, sizing.captionSize(), white(opacity), m_bar));
    // The column has no owner until the row takes it over here.
    row->addLayout(column);
}

// The name becomes the object name and the key for symbol and caption, so it must be unique among
// the controls of both rows. Callers that want a click handled differently pass an empty action,
// disconnect clicked and connect their own.
QAbstractButton* SlideshowOverlayControls::addButton(QHBoxLayout* row, const QString& name, const QString& symbol,
                                                     bool disabled, std::function<void()> action,
                                                     const QString& captionText)
{
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    auto* control = new SlideshowControlButton(symbol, std::move(action), disabled, sizing.iconSize(), m_viewModel,
                                               m_scheduler, m_bar);
    control->setObjectName(name);
    m_symbols[name] = symbol;
    addCaptioned(row, control, name, captionText);
    return control;
}

// Returns a tool button with an empty menu, which the caller fills. The two opacities let a caller
// dim the symbol and the caption separately, as the transition and filter menus do for "none".
QToolButton* SlideshowOverlayControls::addMenu(QHBoxLayout* row, const QString& name, const QString& symbol,
                                               double symbolOpacity, const QString& help, const QString& captionText,
                                               double captionOpacity)
{
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    auto* control = new QToolButton(m_bar);
    control->setObjectName(name);
    control->setToolTip(help);
    control->setAutoRaise(true);
    control->setFocusPolicy(Qt::NoFocus);
    control->setIcon(ScreenSymbols::icon(symbol, sizing.iconSize(), white(symbolOpacity)));
    control->setIconSize(QSize(static_cast<int>(sizing.iconSize()), static_cast<int>(sizing.iconSize())));
    // The menu opens on the press itself. The style sheet below removes the small arrow, so the
    // button looks like the plain ones.
    control->setPopupMode(QToolButton::InstantPopup);
    control->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                          "QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* items = new QMenu(control);
    control->setMenu(items);
    connect(items, &QMenu::aboutToHide, this, [this] {
        // Catches up on a rebuild that was put off while the menu was open. It waits for the next
        // turn of the event loop, because the menu is still closing here and a rebuild would
        // retire it in the middle of that.
        if (m_rebuildPending)
            QTimer::singleShot(0, this, [this] {
                // Another rebuild may have run in the meantime and cleared the flag. Otherwise
                // scheduleRebuild checks again, as a different menu may have opened by now.
                if (m_rebuildPending)
                    scheduleRebuild();
            });
    });
    watchHover(control);
    m_symbols[name] = symbol;
    addCaptioned(row, control, name, captionText, captionOpacity);
    return control;
}

// Adds the controls from left to right. Standard mode brings stepping, interval, order, scaling,
// transition and zoom; a collage in flow layout brings columns, cycling and scrolling. Optional
// groups bring their own divider, so leaving one out leaves no stray line behind.
void SlideshowOverlayControls::buildBar()
{
    auto& model = m_viewModel;
    const auto& settings = model.settings();
    const SlideshowControlSizing sizing{settings.controlSize};
    const bool standard = model.displayMode() == SlideshowDisplayMode::standard;
    m_bar = new Panel(std::clamp(settings.controlOpacity * 0.8, 0.0, 1.0), sizing.cornerRadius(), this);
    m_bar->setProperty("controlsPanel", true);
    m_bar->installEventFilter(this);
    auto* row = new QHBoxLayout(m_bar);
    row->setSpacing(static_cast<int>(sizing.itemSpacing()));
    row->setContentsMargins(static_cast<int>(sizing.horizontalPadding()), static_cast<int>(sizing.verticalPadding()),
                            static_cast<int>(sizing.horizontalPadding()), static_cast<int>(sizing.verticalPadding()));
    // Turns a command into a click handler. The routing is looked at when the click comes, and the
    // view model goes along to say which slideshow it concerns. Without routing the click has no
    // effect.
    const auto send = [this](RoutedCommand command) {
        return [this, command] {
            if (m_routing)
                m_routing->route(command, m_viewModel);
        };
    };
    // The fixed width keeps the buttons on both sides in place when the text grows, say from "9s"
    // to "10s".
    const auto value = [&](const QString& text, double width, const QString& name) {
        auto* label = plainLabel(text, sizing.textSize(), Qt::white, m_bar, true);
        label->setObjectName(name);
        label->setFixedWidth(static_cast<int>(width));
        return label;
    };
    // Sets related controls closer together, 8 apart rather than the bar's own spacing. The inner
    // layout is handed to the row once it is filled.
    const auto group = [&](auto&& fill) {
        auto* inner = new QHBoxLayout;
        inner->setSpacing(8);
        fill(inner);
        row->addLayout(inner);
    };

    // A single slideshow has no other to be linked with. This test also ensures the routing is not
    // null, which addScopeGroup relies on.
    if (m_routing && m_routing->activeSlideshowCount() >= 2)
        addScopeGroup(row);
    if (standard)
        addButton(row, QStringLiteral("Previous"), QStringLiteral("chevron.left.circle.fill"), false,
                  send(RoutedCommand::previousImage));
    // The symbol shows what a click will do, not the present state: a paused slideshow gets the
    // play symbol.
    addButton(row, QStringLiteral("PlayPause"),
              model.isPaused() ? QStringLiteral("play.circle.fill") : QStringLiteral("pause.circle.fill"), false,
              send(RoutedCommand::togglePlayPause));
    if (standard) {
        addButton(row, QStringLiteral("Next"), QStringLiteral("chevron.right.circle.fill"), false,
                  send(RoutedCommand::nextImage));
        addDivider(row);
        group([&](QHBoxLayout* inner) {
            // The interval buttons are disabled at the ends of the range from 1 to 60 seconds. At
            // 60 the label reads "60s" and IntervalUp is off.
            addButton(inner, QStringLiteral("IntervalDown"), QStringLiteral("minus.circle"), model.slideDuration() <= 1,
                      send(RoutedCommand::decreaseInterval));
            // Whole seconds are shown: a duration of 2.5 reads "2s".
            inner->addWidget(value(QStringLiteral("%1s").arg(static_cast<int>(model.slideDuration())),
                                   sizing.menuButtonSize(), QStringLiteral("Interval")));
            addButton(inner, QStringLiteral("IntervalUp"), QStringLiteral("plus.circle"), model.slideDuration() >= 60,
                      send(RoutedCommand::increaseInterval));
        });
        addDivider(row);
        // Sequential and both date orders share one symbol, and the caption tells them apart.
        addButton(row, QStringLiteral("Order"),
                  model.sortMode() == SortMode::random ? QStringLiteral("shuffle.circle")
                                                       : QStringLiteral("arrow.up.arrow.down.circle"),
                  false, send(RoutedCommand::toggleSortMode), sortCaption(model.sortMode()));
        addDivider(row);
        addButton(row, QStringLiteral("Scaling"), scalingSymbol(settings.imageScaling), false,
                  send(RoutedCommand::cycleImageScaling), scalingCaption(settings.imageScaling));
        addDivider(row);
        const TransitionStyle style = settings.transitionStyle;
        // With no transition chosen the symbol is dimmed to 0.35 and the caption to 0.5, so the
        // menu looks switched off but still opens.
        const bool none = style == TransitionStyle::none;
        auto* transition = addMenu(row, QStringLiteral("Transition"), QStringLiteral("sparkles"), none ? 0.35 : 1.0,
                                   QStringLiteral("Transition: %1").arg(QString::fromUtf8(displayName(style))),
                                   QString::fromUtf8(displayName(style)), none ? 0.5 : 0.7);
        for (const TransitionStyle candidate : allCases<TransitionStyle>()) {
            QAction* item = transition->menu()->addAction(
                ScreenSymbols::icon(candidate == style ? QStringLiteral("checkmark") : transitionSymbol(candidate), 16,
                                    Qt::black),
                QString::fromUtf8(displayName(candidate)));
            // The candidate is copied into the handler, because the loop variable is gone by the
            // time an item is chosen.
            connect(item, &QAction::triggered, this, [this, candidate] {
                if (m_routing)
                    m_routing->setTransitionStyle(candidate, m_viewModel);
                m_analytics->trackProperties({{"action", "set_transition_style"},
                                                              {"style", std::string(enumText(candidate))},
                                                              {"surface", "slideshow_overlay"}});
                // Menu items are plain actions, so keeping the controls up is asked for here.
                reveal();
            });
        }
        addDivider(row);
        group([&](QHBoxLayout* inner) {
            // ZoomOut stops at the minimum given to these controls, ZoomIn at 5.0, which reads
            // "500%". ResetZoom is off at exactly 1.0.
            addButton(inner, QStringLiteral("ZoomOut"), QStringLiteral("minus.magnifyingglass"),
                      model.zoomLevel() <= m_minimumZoomLevel, send(RoutedCommand::zoomOut));
            inner->addWidget(value(QStringLiteral("%1%").arg(static_cast<int>(model.zoomLevel() * 100)),
                                   sizing.wideControlSize(), QStringLiteral("Zoom")));
            addButton(inner, QStringLiteral("ZoomIn"), QStringLiteral("plus.magnifyingglass"), model.zoomLevel() >= 5.0,
                      send(RoutedCommand::zoomIn));
            addButton(inner, QStringLiteral("ResetZoom"), QStringLiteral("1.magnifyingglass"), model.zoomLevel() == 1.0,
                      send(RoutedCommand::resetZoom));
        });
        addDivider(row);
    }
    addButton(row, QStringLiteral("FullScreen"),
              model.isFullScreen() ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                   : QStringLiteral("arrow.up.left.and.arrow.down.right"),
              false, send(RoutedCommand::toggleFullScreen));
    const ImageItem* current = model.currentItem();
    if (standard && current && current->mediaType == MediaType::video) {
        addDivider(row);
        addButton(row, QStringLiteral("Open"), QStringLiteral("play.rectangle"), false, [this] {
            // Asked again at the click, since the item seen while building may be gone by then.
            if (!m_viewModel.currentItem())
                return;
            auto info = note::addressedTo(m_viewModel.id());
            info[note::surfaceKey] = "slideshow_button";
            // The view pauses what plays and opens the player.
            m_notifications.post(note::openInExternalPlayer, info);
        }, QStringLiteral("Open"));
    }
    if (!standard && model.collageLayout() == CollageLayout::flow) {
        // The handlers below capture store by reference. It refers to the settings object itself
        // and not to a local, so it still holds when they run after buildBar has returned.
        auto& store = m_collageSettings;
        addDivider(row);
        const int columns = model.collageFlowColumns();
        // The routing answers for this slideshow; the stored orientation counts only when there is
        // no routing.
        const bool horizontal = (m_routing ? m_routing->flowOrientation(model) : store.flowOrientation())
            == FlowOrientation::horizontal;
        // The buttons and the label are created under m_bar and move to this widget when they
        // enter its layout. Grouping them lets one caption stand below all three.
        auto* counter = new QWidget(m_bar);
        auto* line = new QHBoxLayout(counter);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // A click moves an adjustment within -6 to 6, not the count itself: at 6, another step up
        // stays at 6. The disabled states do follow the count shown, so minus is off at 1 or 2 and
        // plus from 8 on.
        addButton(line, QStringLiteral("FewerColumns"), QStringLiteral("minus.circle"), columns == 1 || columns == 2,
                  [&store] { store.setFlowColumnAdjustment(std::clamp(store.flowColumnAdjustment() - 1, -6, 6)); });
        // A count of 0 or less is shown as a dash, and both buttons stay enabled.
        line->addWidget(value(columns > 0 ? QString::number(columns) : QStringLiteral("\u2014"), sizing.menuButtonSize(),
                              QStringLiteral("Columns")));
        addButton(line, QStringLiteral("MoreColumns"), QStringLiteral("plus.circle"), columns >= 8,
                  [&store] { store.setFlowColumnAdjustment(std::clamp(store.flowColumnAdjustment() + 1, -6, 6)); });
        addCaptioned(row, counter, QStringLiteral("ColumnCount"),
                     horizontal ? QStringLiteral("Rows") : QStringLiteral("Columns"));
        // The filled symbol marks cycling as on. The click flips the value stored at that moment,
        // not the one seen while building.
        auto* cycle = addButton(row, QStringLiteral("Cycle"),
                                store.flowAutoCycleTiles() ? QStringLiteral("arrow.triangle.2.circlepath.circle.fill")
                                                           : QStringLiteral("arrow.triangle.2.circlepath.circle"),
                                false, [&store] { store.setFlowAutoCycleTiles(!store.flowAutoCycleTiles()); },
                                QStringLiteral("Cycle"));
        cycle->setToolTip(store.flowAutoCycleTiles() ? QStringLiteral("Stop automatic tile cycling")
                                                     : QStringLiteral("Start automatic tile cycling"));
        if (store.flowInfiniteScroll())
            addScrollMenu(row);
    }
    addDivider(row);
    addFilterMenu(row);
    addDivider(row);
    addLayoutMenu(row);
    addDivider(row);
    addButton(row, QStringLiteral("Help"), QStringLiteral("gearshape"), false, [this] { m_onShowHelp(); });
    // Returning needs a target, and either of the two original lists is enough.
    if (model.isFolderSubselection() && (!model.originalMainSelection().empty() || !model.originalMainFolder().empty())) {
        addDivider(row);
        auto* back = addButton(row, QStringLiteral("Return"), QStringLiteral("arrow.uturn.backward.circle"), false, {},
                               QStringLiteral("Return"));
        // Clears the button's own click handling, so the click sends the command and does nothing
        // else.
        disconnect(back, &QAbstractButton::clicked, nullptr, nullptr);
        connect(back, &QAbstractButton::clicked, this, send(RoutedCommand::returnToSelection));
    }
    if (standard && model.canReturnToCollage()) {
        addDivider(row);
        auto* collage = addButton(row, QStringLiteral("Collage"), QStringLiteral("square.grid.2x2"), false, {},
                                  QStringLiteral("Collage"));
        // Handled like the return button: the command is the one thing left on the click.
        disconnect(collage, &QAbstractButton::clicked, nullptr, nullptr);
        connect(collage, &QAbstractButton::clicked, this, send(RoutedCommand::toggleCollageMode));
    }
    // With the limit on and two screens, one running slideshow still gets the control and two do
    // not. Without routing, this slideshow counts as the one running.
    const int screens = static_cast<int>(QGuiApplication::screens().size());
    const int running = m_routing ? m_routing->activeSlideshowCount() : 1;
    if (!settings.limitSlideshowsToMonitorCount || running < screens) {
        addDivider(row);
        addNewSlideshowControl(row);
    }
}

// ---- Scope

QColor SlideshowOverlayControls::scopeColour(ControlScope scope)
{
    // Used for the scope in force; the other buttons get a faint white. The grey after the switch
    // is for a value outside the enum.
    switch (scope) {
    case ControlScope::focusedOnly: return QColor(0, 122, 255);
    case ControlScope::all: return QColor(52, 199, 89);
    case ControlScope::mirrored: return QColor(175, 82, 222);
    }
    return Qt::gray;
}

// The routing must not be null; buildBar checks that before the call. The group ends with a
// divider of its own, because it stands first in the bar.
void SlideshowOverlayControls::addScopeGroup(QHBoxLayout* row)
{
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    // Scope symbols are drawn slightly smaller than the other icons: an icon size of 20 gives 17.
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
        auto* control = new ScopeButton(QString::fromUtf8(symbol), scope == current ? scopeColour(scope) : white(0.1),
                                        symbolSize, buttons);
        control->setObjectName(QString::fromUtf8(name));
        control->setToolTip(QString::fromUtf8(help));
        control->setCheckable(true);
        // The checked state tells code that asks which scope holds. Painting ignores it and goes
        // by the background colour.
        control->setChecked(scope == current);
        m_symbols[control->objectName()] = QString::fromUtf8(symbol);
        // The scope is copied under its own name, because a structured binding cannot be captured
        // directly before C++20.
        connect(control, &QAbstractButton::clicked, this, [this, scope = scope] { selectControlScope(scope); });
        watchHover(control);
        line->addWidget(control);
    }
    addCaptioned(row, buttons, QStringLiteral("Scope"), scopeCaption(current));
    addDivider(row);
}

// Choosing the scope already in force leaves the routing alone but still keeps the controls up.
// The id passed along names the slideshow in which the choice was made.
void SlideshowOverlayControls::selectControlScope(ControlScope scope)
{
    if (m_routing && m_routing->controlScope() != scope)
        m_routing->setControlScope(scope, m_viewModel.id());
    reveal();
}

// ---- Scroll menu

QString SlideshowOverlayControls::pointerPauseLabel(const QString& label, double seconds)
{
    // Written as a negation so that NaN ends here too, along with zero and negative values: the
    // label stays bare.
    if (!(seconds > 0))
        return label;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // With one decimal, 2.5 gives "2.5" and 2 gives "2.0". The ending to compare with is cut from
    // a formatted 0.0, so it has the locale's own decimal sign, and dropping two characters leaves
    // "2" with a comma as well.
    QString number = locale.toString(seconds, 'f', 1);
    // At most one fraction digit, none when it is zero.
    const QString zero = locale.toString(0.0, 'f', 1).right(2);
    if (number.endsWith(zero))
        number.chop(2);
    // Both places are filled in one pass, so a percent sign with a digit inside the label is not
    // taken for a placeholder.
    return QStringLiteral("%1 (%2s)").arg(label, number);
}

// Lists the scroll settings of the flow layout. The entries write to the settings store, except
// that orientation goes through the routing when there is one. Texts and checkmarks are those of
// the moment of building; a later change shows after the next rebuild.
void SlideshowOverlayControls::addScrollMenu(QHBoxLayout* row)
{
    auto& store = m_collageSettings;
    const bool horizontal =
        (m_routing ? m_routing->flowOrientation(m_viewModel) : store.flowOrientation()) == FlowOrientation::horizontal;
    QString label;
    // Being paused takes precedence over direction. Otherwise the arrow follows the movement: left
    // or down normally, right or up when reversed, so a reversed horizontal flow shows the right
    // arrow.
    if (store.flowScrollPaused())
        label = QStringLiteral("pause.circle");
    else if (store.flowScrollReversed())
        label = horizontal ? QStringLiteral("arrow.right.circle") : QStringLiteral("arrow.up.circle");
    else
        label = horizontal ? QStringLiteral("arrow.left.circle") : QStringLiteral("arrow.down.circle");
    auto* control = addMenu(row, QStringLiteral("Scroll"), label, 1.0, QString(), QStringLiteral("Scroll"));
    QMenu* items = control->menu();
    // Adds an entry whose action is followed by reveal. The connection keeps its own copy of the
    // action, so it works after this method has returned.
    const auto item = [&](const QString& symbol, const QString& text, std::function<void()> action) {
        QAction* entry = items->addAction(ScreenSymbols::icon(symbol, 16, Qt::black), text);
        connect(entry, &QAction::triggered, this, [this, action = std::move(action)] {
            action();
            reveal();
        });
    };
    // The checkmark takes the place of the entry's own symbol, as an entry has room for one icon.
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
    // The two direction entries set a fixed value, unlike the reversing entry above, which flips
    // it. Choosing the direction that already holds changes nothing.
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
        // Compared with the orientation worked out above, which may come from the routing. Reading
        // the store here could mark the wrong entry for this slideshow.
        const bool chosen = (orientation == FlowOrientation::horizontal) == horizontal;
        item(mark(chosen, symbol), QString::fromUtf8(text), [this, orientation = orientation] {
            if (m_routing)
                m_routing->setFlowOrientation(orientation, m_viewModel);
            else
                m_collageSettings.setFlowOrientation(orientation);
        });
    }
    items->addSeparator();
    items->addSection(QStringLiteral("Speed"));
    // The stored speed is turned into its preset label, and the entry with the same label gets the
    // checkmark. Choosing works by label too, so labels must differ from one another.
    const QString speed = CollageSlideshowSettings::scrollSpeedPresetLabel(store.flowScrollSpeed());
    for (const auto& preset : CollageSlideshowSettings::scrollSpeedPresets())
        item(mark(preset.label == speed, "speedometer"), preset.label,
             [&store, label = preset.label] { store.setScrollSpeedPreset(label); });
    items->addSeparator();
    items->addSection(QStringLiteral("Pause on Mouse Move"));
    // Works like the speed entries. The seconds appear in the visible text alone; comparing and
    // storing use the bare label.
    const QString pause = CollageSlideshowSettings::pointerPausePresetLabel(store.flowScrollPointerPause());
    for (const auto& preset : CollageSlideshowSettings::pointerPausePresets())
        item(mark(preset.label == pause, "cursorarrow.motionlines"), pointerPauseLabel(preset.label, preset.value),
             [&store, label = preset.label] { store.setPointerPausePreset(label); });
}

// ---- Filter and layout menus

void SlideshowOverlayControls::addFilterMenu(QHBoxLayout* row)
{
    // The filter is read from the store and not from the view model, so the menu shows whatever
    // was stored last when the bar was built.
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

void SlideshowOverlayControls::chooseImageFilter(ImageFilter filter)
{
    // Stored before the routing is told, because addFilterMenu reads the stored value: a rebuild
    // set off by the routing then already marks the new filter.
    storeImageFilter(filter, *m_store, m_notifications);
    if (m_routing)
        m_routing->setImageFilter(filter);
    m_analytics->trackProperties(
        {{"action", "set_image_filter"}, {"filter", std::string(enumText(filter))}, {"surface", "slideshow_overlay"}});
    reveal();
}

void SlideshowOverlayControls::addLayoutMenu(QHBoxLayout* row)
{
    const auto& model = m_viewModel;
    const bool standard = model.displayMode() == SlideshowDisplayMode::standard;
    // The caption names the collage layout in use, or "Standard" outside collage mode.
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
    for (const CollageLayoutRow& entry : collageLayoutRows) {
        // Rows without a menu text are layouts that this menu does not offer.
        if (entry.menuEntry.empty())
            continue;
        // Two rows may share a layout and differ in weight; the checkmark then goes to the one
        // whose weight is stored. A row without a weight matches by layout alone. In standard mode
        // none of the rows is marked.
        const bool chosen = !standard && model.collageLayout() == entry.layout
            && (!entry.menuWeight || *entry.menuWeight == weight);
        QAction* item = items->addAction(
            ScreenSymbols::icon(chosen ? QStringLiteral("checkmark") : QStringLiteral("square.grid.2x2"), 16, Qt::black),
            QString::fromUtf8(entry.menuEntry));
        connect(item, &QAction::triggered, this,
                [this, layout = entry.layout, weightMode = entry.menuWeight] { chooseCollageLayout(layout, weightMode); });
    }
}

// The collage layout is passed along unchanged while collage mode is switched off.
void SlideshowOverlayControls::chooseStandardLayout()
{
    if (m_routing)
        m_routing->setDisplayMode(false, m_viewModel.collageLayout(), m_viewModel);
    reveal();
}

// The weight is stored first, so it is in place when the routing switches the display. An entry
// without a weight leaves the stored one as it was.
void SlideshowOverlayControls::chooseCollageLayout(CollageLayout layout, std::optional<FlowWeightMode> weightMode)
{
    if (weightMode)
        m_collageSettings.setFlowWeightMode(*weightMode);
    if (m_routing)
        m_routing->setDisplayMode(true, layout, m_viewModel);
    reveal();
}

// ---- New slideshow

void SlideshowOverlayControls::addNewSlideshowControl(QHBoxLayout* row)
{
    // Outside a tag or folder slideshow there is one possible source, so a plain button is enough.
    // Inside one, a menu offers the choice between the same source and the whole original
    // selection.
    const auto& model = m_viewModel;
    if (!model.currentSlideshowTag() && !model.isFolderSubselection()) {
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
    // If the slideshow has a tag and is a folder subselection as well, the tag decides the
    // wording.
    const bool tagged = model.currentSlideshowTag().has_value();
    QAction* same = items->addAction(ScreenSymbols::icon(tagged ? QStringLiteral("tag") : QStringLiteral("folder"), 16,
                                                         Qt::black),
                                     tagged ? QStringLiteral("Same Tag") : QStringLiteral("Same Folder"));
    connect(same, &QAction::triggered, this, [this] { startSameSourceSlideshow(); });
    QAction* all = items->addAction(ScreenSymbols::icon(QStringLiteral("photo.on.rectangle.angled"), 16, Qt::black),
                                    QStringLiteral("All Selected"));
    // Disabled when both original lists are empty, a case in which startAllSelectedSlideshow would
    // return without doing anything.
    all->setEnabled(!model.originalMainSelection().empty() || !model.originalMainFolder().empty());
    connect(all, &QAction::triggered, this, [this] { startAllSelectedSlideshow(); });
}

// The present images serve as both lists. Tag, subselection and original lists keep their
// defaults, so the new slideshow does not count as a part of something larger.
void SlideshowOverlayControls::startNewSlideshow()
{
    if (!m_routing)
        return;
    SlideshowViewModel::StartRequest request;
    request.images = m_viewModel.images();
    request.folderImages = m_viewModel.images();
    m_routing->startSlideshow(std::move(request));
}

// Takes over the tag, the subselection flag and the original lists along with the images. With
// them the new slideshow can offer its own return button and the same choice of sources; buildBar
// hides the return button if they are missing.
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

void SlideshowOverlayControls::startAllSelectedSlideshow()
{
    const auto& selection = m_viewModel.originalMainSelection();
    const auto& folder = m_viewModel.originalMainFolder();
    // Checked again although the menu entry is disabled in that case, since the lists may have
    // changed after the menu was built.
    if (!m_routing || (selection.empty() && folder.empty()))
        return;
    SlideshowViewModel::StartRequest request;
    // Each list stands in for the other when that one is empty. A selection of 3 in a folder of 10
    // gives 3 images and 10 folder images; without a selection both are the 10, and without a
    // folder list both are the 3.
    request.images = selection.empty() ? folder : selection;
    request.folderImages = folder.empty() ? selection : folder;
    m_routing->startSlideshow(std::move(request));
}

} // namespace engine
