/*
 * Lays a top row of capsules and a control bar over the slideshow, and fades the two together.
 * Changes in the view model, the routing and the collage settings lead to scheduleRebuild, which
 * replaces both rows outright, or waits while a menu is open. Visibility takes a separate path:
 * setShown records a fade and applyPresence turns its current value into widget visibility and
 * opacity. Each rebuild also refills the symbol and caption maps, so a pointer to a control is
 * good only until the next one.
 */
#include "DisplayEngine/OverlayControls/SlideshowOverlayControls.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/SlideshowControlSizing.h"
#include "DisplayEngine/OverlayControls/OverlayWidgets.h"
#include "DisplayEngine/OverlayControls/SlideshowControlButton.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "DisplayEngine/Screen/ScreenSymbols.h"
#include "DisplayEngine/Screen/SlideshowInfoLabel.h"
#include "DisplayEngine/Screen/SlideshowViewRouting.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Resources compiled into a static library must be registered by name.
static void registerOverlayControlIcons()
{
    // The static initialiser runs once, however many overlays are made. The function stays outside
    // the namespace because Q_INIT_RESOURCE does not work inside one.
    static const bool registered = [] {
        Q_INIT_RESOURCE(OverlayControlIcons);
        return true;
    }();
    (void)registered;
}

namespace engine {

using overlay::Panel;
using overlay::plainLabel;
using overlay::white;

SlideshowOverlayControls::SlideshowOverlayControls(SlideshowViewModel& viewModel, SlideshowViewRouting* routing,
                                                   CollageSlideshowSettingsStore& collageSettings,
                                                   double minimumZoomLevel, const ViewServices& services,
                                                   std::function<void()> onCloseSlideshow,
                                                   std::function<void()> onShowHelp, QWidget* parent)
    : SlideshowControls(parent)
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
    registerOverlayControlIcons();
    setAttribute(Qt::WA_TranslucentBackground);
    // Visibility is carried by setShown, so a change of showControls alone does not replace the
    // widgets.
    connect(&m_viewModel, &SlideshowViewModel::changed, this, [this](SlideshowViewModel::Field field) {
        if (field != SlideshowViewModel::Field::showControls)
            scheduleRebuild();
    });
    // Progress moves on during a transition; rebuilding at each step would keep replacing the
    // controls under the pointer.
    connect(&m_viewModel, &SlideshowViewModel::transitionChanged, this, [this](TransitionField field) {
        if (field != TransitionField::transitionProgress && field != TransitionField::kenBurnsProgress)
            scheduleRebuild();
    });
    if (m_routing)
        connect(m_routing, &SlideshowViewRouting::changed, this, &SlideshowOverlayControls::scheduleRebuild);
    connect(&m_collageSettings, &CollageSlideshowSettingsStore::changed, this,
            &SlideshowOverlayControls::scheduleRebuild);
    // Set directly, not through setShown, so the first state applies without a fade: with no
    // record, presence() is plainly 1 or 0.
    m_shown = m_viewModel.showControls();
    rebuild();
    applyPresence();
}

SlideshowControlsFactory SlideshowOverlayControls::factory()
{
    // The new controls belong to the parent passed in; without one, the caller has to delete them.
    return [](SlideshowViewModel& viewModel, SlideshowViewRouting* routing,
              CollageSlideshowSettingsStore& collageSettings, double minimumZoomLevel, const ViewServices& services,
              std::function<void()> onCloseSlideshow, std::function<void()> onShowHelp,
              QWidget* parent) -> SlideshowControls* {
        return new SlideshowOverlayControls(viewModel, routing, collageSettings, minimumZoomLevel, services,
                                            std::move(onCloseSlideshow), std::move(onShowHelp), parent);
    };
}

// ---- Showing and hiding

double SlideshowOverlayControls::presence() const
{
    if (!m_presence)
        return m_shown ? 1 : 0;
    return m_presence->valueAt(m_frames.now());
}

void SlideshowOverlayControls::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    // Taken before m_shown changes, because presence() falls back on that flag while there is no
    // record. A fade reversed at 0.4 carries on from 0.4, and still lasts the full fadeSeconds.
    const double from = presence();
    m_shown = shown;
    m_presence = AnimationRecord{m_frames.now(),
                                 fadeSeconds, AnimationCurve::easeInOut, from, shown ? 1.0 : 0.0};
    m_frames.run(*m_presence, [this] { applyPresence(); });
    // Only shown controls take the pointer, from the moment they start to come in.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    applyPresence();
}

void SlideshowOverlayControls::applyPresence()
{
    // At 0 the widget is hidden without an effect, at 0.4 it is visible through the effect, and at
    // 1 it is visible and drawn directly.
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
        // QWidget owns the installed effect and deletes it here, so m_fade is only cleared;
        // deleting it as well would free it twice.
        setGraphicsEffect(nullptr);
        m_fade = nullptr;
    }
}

// ---- Building

void SlideshowOverlayControls::setCurrentImageTags(std::vector<Tag> tags)
{
    // The tags are kept for later rebuilds as well. There is no check for equal tags, so every
    // call asks for a rebuild.
    m_currentImageTags = std::move(tags);
    scheduleRebuild();
}

void SlideshowOverlayControls::setMinimumZoomLevel(double level)
{
    if (level == m_minimumZoomLevel)
        return;
    m_minimumZoomLevel = level;
    scheduleRebuild();
}

// Despite the name, the rebuild happens within this call unless a menu is open. Requests made
// while one is open collapse into a single flag, which the menu's aboutToHide handler picks up.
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

// Searches all descendants, so it finds menu buttons too. Retired rows have lost their parent and
// cannot match, even before they are deleted. Returns null for an unknown name.
QAbstractButton* SlideshowOverlayControls::button(const QString& name) const
{
    for (auto* candidate : findChildren<QAbstractButton*>()) {
        if (candidate->objectName() == name)
            return candidate;
    }
    return nullptr;
}

// The name is that of the tool button, not of the menu it carries.
QMenu* SlideshowOverlayControls::menu(const QString& name) const
{
    for (auto* candidate : findChildren<QToolButton*>()) {
        if (candidate->objectName() == name && candidate->menu())
            return candidate->menu();
    }
    return nullptr;
}

QString SlideshowOverlayControls::symbol(const QString& name) const
{
    const auto found = m_symbols.find(name);
    return found == m_symbols.end() ? QString() : found->second;
}

// Only controls given a caption have an entry; for the others the result is an empty string.
QString SlideshowOverlayControls::caption(const QString& name) const
{
    const auto found = m_captions.find(name);
    return found == m_captions.end() ? QString() : found->second;
}

void SlideshowOverlayControls::reveal() { m_viewModel.revealControls(); }

// Meant for plain widgets such as the menu buttons; SlideshowControlButton restarts the timer from
// its own enterEvent.
void SlideshowOverlayControls::watchHover(QWidget* control) { control->installEventFilter(this); }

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
        // Labels let a press pass on to the panel around them, so it ends here. Buttons accept
        // their own presses, which therefore do not arrive as panel clicks.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SlideshowOverlayControls::rebuild()
{
    // Cleared first, so a deferred rebuild still queued from a closing menu finds nothing left to
    // do.
    m_rebuildPending = false;
    // Retired rather than deleted: a menu of the old bar may be finishing its signal.
    for (QWidget* old : {m_topRow, m_bar}) {
        if (old) {
            old->hide();
            // Detaching takes the old row out of findChildren at once, so lookups by name reach
            // only the new controls while deletion is still pending.
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    m_topRow = nullptr;
    m_bar = nullptr;
    // The label is a child of the old top row and goes with it; only the pointer needs clearing.
    m_infoCapsule = nullptr;
    m_symbols.clear();
    m_captions.clear();
    // A widget refuses a second layout while it still has one. Deleting the layout leaves the
    // widgets themselves alone.
    delete layout();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    buildInfoRow();
    outer->addWidget(m_topRow);
    outer->addStretch();
    buildBar();
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    outer->addWidget(m_bar, 0, Qt::AlignHCenter);
    outer->addSpacing(static_cast<int>(sizing.barInset()));
}

void SlideshowOverlayControls::buildInfoRow()
{
    const auto& model = m_viewModel;
    const auto& settings = model.settings();
    const bool standard = model.displayMode() == SlideshowDisplayMode::standard;
    // A controlOpacity of 0.5 gives capsules of 0.4; the clamp keeps a setting out of range
    // between 0 and 1.
    const double opacity = std::clamp(settings.controlOpacity * 0.8, 0.0, 1.0);
    m_topRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_topRow);
    row->setContentsMargins(11, 11, 11, 11);
    row->setAlignment(Qt::AlignTop);
    // Wraps a widget in a rounded panel and hands it over to that panel, which is why the contents
    // below are created without a parent. The property is what eventFilter looks for when it
    // swallows presses.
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
    // Left out when the permanent label is on, as the name would appear twice. The check for a
    // current item also guards the dereference below; m_infoCapsule stays null when any condition
    // fails.
    if (standard && settings.showImageInfo && !settings.alwaysShowImageInfo && current) {
        // The same name and chips as the permanent label, inside this row's capsule.
        m_infoCapsule = new SlideshowInfoLabel(m_topRow);
        std::vector<Tag> tags;
        // Chips appear only when the slideshow has no current tag. They are copied, since
        // m_currentImageTags must survive for the next rebuild.
        if (!model.currentSlideshowTag())
            tags = m_currentImageTags;
        m_infoCapsule->setContent(SlideshowInfoLabel::infoText(*current, settings.fileDisplayFormat,
                                                               model.realFilenameCache()),
                                  std::move(tags), settings.controlOpacity, false);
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
        // The percentage is cut off, not rounded: a zoom of 1.256 reads 125%. At exactly 1.0 there
        // is no capsule at all.
        auto* percent = plainLabel(QStringLiteral("%1%").arg(static_cast<int>(model.zoomLevel() * 100)), 14, Qt::white, content);
        percent->setObjectName(QStringLiteral("ZoomPercent"));
        line->addWidget(percent);
        // A zoom of 0.5 shows 50% without the hint; only an enlarged photo gets it.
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
    // Must follow the disconnect, which drops every handler of the signal, including the
    // constructor's that would call revealControls.
    connect(close, &QAbstractButton::clicked, this, [this] { m_onCloseSlideshow(); });
    // Entered by hand, because this button does not go through addButton.
    m_symbols[QStringLiteral("Close")] = QStringLiteral("xmark.circle.fill");
    row->addWidget(capsule(close));
}

void SlideshowOverlayControls::addDivider(QHBoxLayout* row)
{
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    auto* line = new QFrame(m_bar);
    line->setFixedSize(1, static_cast<int>(sizing.buttonSize()));
    // A child widget does not paint its palette's Window colour by itself; without this the line
    // would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, white(0.3));
    line->setPalette(palette);
    row->addWidget(line);
}

void SlideshowOverlayControls::addCaptioned(QHBoxLayout* row, QWidget* control, const QString& name,
                                            const QString& captionText, double opacity)
{
    // Without a caption the control goes straight into the row and gets no entry in m_captions.
    if (captionText.isEmpty()) {
        row->addWidget(control);
        return;
    }
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    m_captions[name] = captionText;
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(control, 0, Qt::AlignCenter);
    // The label belongs to the bar, so it is retired along with the control above it.
    column->addWidget(plainLabel(captionText, sizing.captionSize(), white(opacity), m_bar));
    row->addLayout(column);
}

// Needs m_bar to exist, since the bar owns the new control. The returned pointer lasts until the
// next rebuild.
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

// Returns the button with an empty menu attached; the caller fills it through menu(). As with
// addButton, the bar must already exist.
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
    control->setPopupMode(QToolButton::InstantPopup);
    control->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                          "QToolButton::menu-indicator { image: none; width: 0; }"));
    // Being a child of the button, the menu is found by the search in scheduleRebuild and retired
    // with the bar.
    auto* items = new QMenu(control);
    control->setMenu(items);
    // The menu still counts as visible during aboutToHide, so rebuilding right here would only be
    // put off again. The zero timer waits for the event loop, by which time the menu has closed,
    // and using this as context drops the call if the overlay is gone.
    connect(items, &QMenu::aboutToHide, this, [this] {
        if (m_rebuildPending)
            QTimer::singleShot(0, this, [this] {
                // Checked again because another change may have rebuilt in the meantime. Going
                // through scheduleRebuild lets a second menu, opened since, postpone it once more.
                if (m_rebuildPending)
                    scheduleRebuild();
            });
    });
    watchHover(control);
    m_symbols[name] = symbol;
    addCaptioned(row, control, name, captionText, captionOpacity);
    return control;
}

} // namespace engine
