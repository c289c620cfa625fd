/*
 * Fills a slideshow window with either moving photos or a collage wall, under a stack of label,
 * controls, cards, notices and logo. Work arrives from three sides: fields the view model reports
 * as changed, notifications filtered by an addressing rule, and pointer events. Commands that may
 * concern other screens go to the routing object, and the model's change reports then bring this
 * view up to date. Cards and sheets are driven by flags: a flag is set first, then updateCards or
 * presentSheets brings the widgets in line. The gesture state is shared with the photo layers, so
 * both sides see the same zoom and drag bookkeeping.
 */
#include "DisplayEngine/Screen/SlideshowView.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Collage/Views/CollageWallView.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/ExternalPlayer/ExternalPlayerLauncher.h"
#include "DisplayEngine/MediaViews/SlideshowItemView.h"
#include "DisplayEngine/Screen/BrandOverlayView.h"
#include "DisplayEngine/Screen/SlideshowCards.h"
#include "DisplayEngine/Screen/SlideshowControls.h"
#include "DisplayEngine/Screen/SlideshowCursorController.h"
#include "DisplayEngine/Screen/SlideshowInfoLabel.h"
#include "DisplayEngine/Screen/SlideshowInputMonitor.h"
#include "DisplayEngine/Screen/SlideshowNoticeView.h"
#include "DisplayEngine/Screen/SlideshowPhotoLayers.h"
#include "DisplayEngine/Screen/SlideshowViewRouting.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace engine {

namespace note = slideshow_notification;
using Field = SlideshowViewModel::Field;

namespace {

// The wall's role is the manager's to say (it moves with the scope, the leader and which screens
// show walls); given again whenever the manager changed.
void giveWallItsRole(QWidget* host, const SlideshowViewModel& viewModel, const SlideshowViewRouting* routing)
{
    // The cast gives null both for a missing host and for a host of another class, so this can be
    // called in standard mode too, where it does nothing.
    if (auto* wall = qobject_cast<CollageWallView*>(host); wall && routing)
        wall->setRole(routing->collageRole(viewModel.id()));
}

// A moment as the collage wall counts time: seconds on the same monotonic clock.
double secondsOnWallClock(platform::MonotonicTime moment)
{
    // Fractions are kept: a moment 1500 milliseconds after the clock's epoch becomes 1.5.
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

// Whether `moment` lies less than `seconds` before `now`; the distant past never does.
bool isWithin(platform::MonotonicTime moment, double seconds, platform::MonotonicTime now)
{
    // The limit is worked out from `now`, not as `now - moment`: zoomEndTime may hold the smallest
    // time point, and subtracting that would overflow. The comparison is strict: with 0.5 seconds
    // and `now` at 10.0, a moment at 9.6 counts and one at 9.5 does not.
    return moment > now - platform::toDuration(platform::Seconds(seconds));
}

QString scopeSymbol(ControlScope scope)
{
    switch (scope) {
    case ControlScope::focusedOnly:
        return QStringLiteral("1.square");
    case ControlScope::all:
        return QStringLiteral("arrow.triangle.2.circlepath");
    case ControlScope::mirrored:
        return QStringLiteral("rectangle.on.rectangle");
    }
    // A scope without a case above gets an empty symbol name.
    return {};
}
} // namespace

// The order of the body matters. The label, notices, tip and logo are made before the first
// updateContent, which raises them without a null check, and the connections and subscriptions
// come after it, so that no report or command meets a half-built stack.
SlideshowView::SlideshowView(SlideshowViewModel& viewModel, SlideshowViewRouting* routing,
                             CollageSlideshowSettingsStore& collageSettings, ViewServices services,
                             QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_routing(routing)
    , m_collageSettings(collageSettings)
    , m_services(std::move(services))
    , m_tagManager(m_services.tags)
    , m_userPreferences(m_services.preferences)
    , m_cursorController(std::make_unique<SlideshowCursorController>(m_services.scheduler, m_services.kiosk,
                                                                      m_services.application))
    , m_gestureState(std::make_shared<SlideshowGestureState>())
    , m_brandOverlay(m_services.brandOverlay)
{
    // Without tracking, Qt reports movements over this widget only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // It fills itself with its opaque ground, so the window's own ground under it is skipped.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // These copies are what viewModelChanged compares with, since a report names a field but not
    // its former value. Taken here, they keep the first report of an unchanged value from
    // resetting gestures or restarting the pointer's hiding.
    m_showControls = m_viewModel.showControls();
    m_currentIndex = m_viewModel.currentIndex();
    m_zoomLevel = m_viewModel.zoomLevel();
    m_imageScaling = static_cast<int>(m_viewModel.settings().imageScaling);

    m_infoLabel = new SlideshowInfoLabel(this);
    m_scopeNotice = new SlideshowNoticeView(m_services.scheduler, this);
    m_filterNotice = new SlideshowNoticeView(m_services.scheduler, this);
    m_multiMonitorTip = new MultiMonitorTipOverlay(m_services.scheduler, m_services.layerBands,
                                                   [this] { m_showMultiMonitorTip = false; }, this);
    m_logo = new BrandOverlayView(m_brandOverlay, m_viewModel.settings().transitionDuration, m_services.logos,
                                  m_services.scheduler, this);
    updateContent();

    connect(&m_viewModel, &SlideshowViewModel::changed, this,
            [this](SlideshowViewModel::Field field) { viewModelChanged(static_cast<int>(field)); });
    connect(&m_tagManager, &TagManager::tagsChanged, this, [this] { updateInfoLabel(); });
    if (m_routing)
        connect(m_routing, &SlideshowViewRouting::changed, this, [this] {
            // The manager's signal does not say what changed, so all that depends on it is read
            // again. updateWallOrientation skips an unchanged orientation by itself.
            updateNotices();
            updateWallOrientation();
            giveWallItsRole(m_collageHost, m_viewModel, m_routing);
        });
    if (m_services.application)
        connect(m_services.application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        applicationDidBecomeActive();
                });
    subscribe();
    updateInfoLabel();
    updateNotices();
    // Every movement the window system reports over this view, whichever layer takes it: the
    // collage tiles accept theirs, so it never reaches this view's own handler.
    if (m_services.application)
        m_services.application->installEventFilter(this);
}

SlideshowView::~SlideshowView()
{
    // Taken off before the members go, so that no event is filtered through a view that is being
    // destroyed.
    if (m_services.application)
        m_services.application->removeEventFilter(this);
    m_cursorController->stop();
    // The sheets are children of the window, not of this view, so they would outlive it with
    // callbacks that point here. Each is disconnected before it is deleted, so that its closing
    // cannot run the dismissal code on a view being destroyed.
    for (QDialog* sheet : {m_newTagSheet.data(), m_tagManagementSheet.data(), m_keyBindingsSheet.data()}) {
        if (sheet) {
            disconnect(sheet, nullptr, this, nullptr);
            delete sheet;
        }
    }
}

// ---- Addressing

bool SlideshowView::isAddressedToThisSlideshow(const nlohmann::json& userInfo) const
{
    // The widest rule that still reads the notification. A flag for all wins, then a notification
    // without an id suits everyone, then the manager's scope `all` overrides the id. Only after
    // these must the id match: a note naming screen B reaches screen A under scope `all`, but not
    // under `focusedOnly`.
    if (note::boolValue(userInfo, note::applyToAllKey) == true)
        return true;
    const auto id = note::slideshowId(userInfo);
    if (!id)
        return true;
    if (m_routing && m_routing->controlScope() == ControlScope::all)
        return true;
    return *id == m_viewModel.id();
}

// Picks the one view that acts on a command: the one whose id is given or, without an id, the one
// the manager calls focused. With neither an id nor a manager no view obeys. The flag for all is
// not read here, as the manager itself spreads a routed command over the screens.
bool SlideshowView::isCommandForThisSlideshow(const nlohmann::json& userInfo) const
{
    if (const auto id = note::slideshowId(userInfo))
        return *id == m_viewModel.id();
    return m_routing && m_routing->focusedSlideshowId() == m_viewModel.id();
}

// Like the command rule, but the flag for all opens it to each window. It differs from
// isAddressedToThisSlideshow in that a missing id means the focused slideshow here, not everyone,
// and the control scope plays no part.
bool SlideshowView::isForThisWindow(const nlohmann::json& userInfo) const
{
    if (note::boolValue(userInfo, note::applyToAllKey) == true)
        return true;
    return isCommandForThisSlideshow(userInfo);
}

// Turns the rule stored with each subscription into the matching test, so that the table in
// subscribe needs no code of its own per entry.
bool SlideshowView::isFor(Addressing addressing, const nlohmann::json& userInfo) const
{
    switch (addressing) {
    case Addressing::everyView:
        return true;
    case Addressing::addressed:
        return isAddressedToThisSlideshow(userInfo);
    case Addressing::command:
        return isCommandForThisSlideshow(userInfo);
    case Addressing::window:
        return isForThisWindow(userInfo);
    }
    return false;
}

// ---- Subscriptions

void SlideshowView::subscribe()
{
    struct Obeyed {
        const char* name;
        Request request;
        Addressing addressing;
    };
    using enum Addressing;
    // Static, because the observers below keep references to the entries long after subscribe has
    // returned; a local array would leave them dangling.
    static constexpr Obeyed obeyed[] = {
        {note::escapeKey, OwnCommand::close, window},
        {note::previousImage, RoutedCommand::previousImage, command},
        {note::nextImage, RoutedCommand::nextImage, command},
        {note::collageScrollDirection, OwnCommand::setCollageScrollDirection, command},
        {note::playPause, RoutedCommand::togglePlayPause, command},
        {note::toggleSortMode, RoutedCommand::toggleSortMode, command},
        {note::toggleCrossFade, RoutedCommand::toggleCrossFade, command},
        {note::zoomIn, RoutedCommand::zoomIn, command},
        {note::zoomOut, RoutedCommand::zoomOut, command},
        {note::resetZoom, RoutedCommand::resetZoom, command},
        // One view cycles the filter; the others follow the stored value. Were every addressed
        // view to cycle it, three screens would step it three times.
        {note::cycleImageFilter, OwnCommand::cycleImageFilter, command},
        {note::showHelp, OwnCommand::showShortcuts, window},
        {note::moveToTrash, OwnCommand::moveToTrash, window},
        {note::increaseInterval, OwnCommand::increaseInterval, addressed},
        {note::decreaseInterval, OwnCommand::decreaseInterval, addressed},
        {note::showNewTagForImage, OwnCommand::showNewTag, everyView},
        {note::showTagManagement, OwnCommand::showTagManagement, everyView},
        {note::secondSlideshowStarted, OwnCommand::showMultiMonitorTip, everyView},
        {note::openInExternalPlayer, OwnCommand::openInExternalPlayer, window},
    };
    for (const Obeyed& entry : obeyed) {
        // The returned observations are kept in m_observations, alongside the view whose `this`
        // the callbacks hold.
        m_observations.push_back(m_services.notifications.observe(
            entry.name,
            [this, &entry](const nlohmann::json& userInfo) { obey(entry.request, entry.addressing, userInfo); }));
    }
}

// Runs a task once after a delay. Spent timers are dropped at the next call and not when they
// fire, so m_tasks holds the pending ones plus those that ended since the last call.
void SlideshowView::schedule(double seconds, std::function<void()> task)
{
    std::erase_if(m_tasks, [](const auto& timer) { return !timer->isActive(); });
    m_tasks.push_back(m_services.scheduler.schedule(platform::Seconds(seconds), platform::Repeat::once,
                                                              std::move(task)));
}

// ---- Model changes

void SlideshowView::viewModelChanged(int changedField)
{
    // The field travels as an int and is cast back here. A report can come without a real change,
    // so cases whose effect must not be repeated compare with a stored copy first, while those
    // that merely refresh a label do not.
    switch (static_cast<Field>(changedField)) {
    case Field::showControls: {
        const bool shown = m_viewModel.showControls();
        if (m_controls)
            m_controls->setShown(shown);
        // Only the step from hidden to shown restarts the pointer's hiding; repeated reports while
        // the controls stay up leave it alone.
        if (shown != m_showControls) {
            m_showControls = shown;
            if (shown)
                startPointerHiding();
        }
        break;
    }
    case Field::flowOrientation:
        updateWallOrientation();
        break;
    case Field::collageLayout:
    case Field::collagePoolGeneration:
        // In standard mode a new layout or pool changes nothing on screen. The wall is compared
        // with its identity once the mode turns to collage.
        if (m_viewModel.displayMode() == SlideshowDisplayMode::collage)
            updateContent();
        break;
    case Field::displayMode:
        updateContent();
        updateInfoLabel();
        if (m_viewModel.displayMode() == SlideshowDisplayMode::collage)
            maybeShowCollageIntro();
        break;
    case Field::currentIndex:
        // The index can be reported again for the same photo, and clearing the gestures then would
        // throw away a drag or zoom in progress.
        if (m_viewModel.currentIndex() != m_currentIndex) {
            m_currentIndex = m_viewModel.currentIndex();
            resetGestureStateForNewItem();
        }
        updateInfoLabel();
        break;
    case Field::settings: {
        const int scaling = static_cast<int>(m_viewModel.settings().imageScaling);
        // An offset dragged under one scaling has no meaning under another, so the photo starts
        // centred again. Other settings leave the drag as it is.
        if (scaling != m_imageScaling) {
            m_imageScaling = scaling;
            m_gestureState->imageOffset = {0, 0};
            m_gestureState->lastDragValue = {0, 0};
        }
        updateInfoLabel();
        update();
        break;
    }
    case Field::zoomLevel:
        if (m_viewModel.zoomLevel() != m_zoomLevel) {
            m_zoomLevel = m_viewModel.zoomLevel();
            zoomLevelChanged(m_zoomLevel);
        }
        break;
    case Field::images:
    case Field::currentImageRealFilename:
        updateInfoLabel();
        break;
    default:
        break;
    }
}

// Brings the content and its stacking in line with the display mode. It can be called at any time:
// content that still fits is kept, and only the mouse transparency, the stacking, the control bar
// and the geometry are set again. At most one of m_photoLayers and m_collageHost exists
// afterwards, since each branch removes the other's widget before building its own.
void SlideshowView::updateContent()
{
    const bool collage = m_viewModel.displayMode() == SlideshowDisplayMode::collage;
    // A wall is one layout of one pool: a new layout or pool generation makes a new wall, the
    // old one saving itself in the view model as it goes.
    const std::pair<int, int> wallIdentity{static_cast<int>(m_viewModel.collageLayout()),
                                           m_viewModel.collagePoolGeneration()};
    // For example, going from layout 1 with pool generation 4 to generation 5 makes the pairs
    // differ and replaces the wall, while a call with the same pair keeps it along with its tiles
    // and scroll.
    if (collage && (!m_collageHost || wallIdentity != m_wallIdentity)) {
        delete m_photoLayers;
        m_photoLayers = nullptr;
        // The old wall must go before the new one is made: it saves itself in the view model as it
        // is hidden, and the new wall may take that saved state back.
        retireCollageWall();
        CollageCoordinator* coordinator = m_routing ? m_routing->collageCoordinator() : nullptr;
        const CollageRole role = m_routing ? m_routing->collageRole(m_viewModel.id()) : CollageRole::independent;
        auto wall = CollageWallView::forViewModel(
            m_viewModel, coordinator, role, m_collageSettings, m_services.scheduler,
            {m_services.imageLoader, m_services.tags, m_services.undecodable, m_services.notifications, m_services.store,
             m_services.host,
             isKiosk() ? CollageWallView::PointerInput::ignored : CollageWallView::PointerInput::taken,
             m_services.heartbeats, m_services.wallsShown, m_services.random, m_services.application},
            this);
        wall->setFileNameFormat(m_viewModel.settings().fileDisplayFormat);
        // The wall asks the shared input monitor, which handlePointerMoved feeds, whether the
        // pointer really moved in the last given seconds.
        wall->setGenuinePointerMoves(
            [this](double seconds) {
                return m_services.inputMonitor.hadGenuineMouseMove(seconds, m_services.scheduler.monotonicClock().now());
            });
        // Kiosk mode is asked for at the click, not when the wall is built, so the answer is the
        // one that holds at that moment.
        wall->setOnDrillIn([this](const ImageItem& item) {
            if (!isKiosk())
                m_viewModel.showItemFromCollage(item.id);
        });
        wall->setContextMenu([this](const ImageItem& item) -> AccessoryView {
            if (isKiosk())
                return nullptr;
            // The two braced pairs are bindings, each a getter and a setter over one of this
            // view's sheet flags. The removal callback copies the id, because the item is only a
            // reference that need not last until the menu entry is chosen.
            return m_services.host->contextMenuAccessory(
                item, &m_viewModel,
                {[this] { return m_showNewTagForImage; }, [this](std::optional<ImageItem> value) { m_showNewTagForImage = std::move(value); }},
                {[this] { return m_showTagManagementFromContext; }, [this](bool value) { m_showTagManagementFromContext = value; }},
                [] {}, [this, id = item.id] { m_viewModel.removeItems(id); });
        });
        // A replacement wall inherits the last pointer moment, so that a scroll held for the
        // pointer is still held after the exchange.
        if (m_collageInteractionAt)
            wall->wall().setExternalInteractionAt(secondsOnWallClock(*m_collageInteractionAt));
        // From here the wall belongs to this view as its Qt parent, and retireCollageWall deletes
        // it by hand when it is replaced.
        m_collageHost = wall.release();
        m_wallIdentity = wallIdentity;
        // The stored orientation was the old wall's. Left in place, it would make
        // updateWallOrientation skip the new wall whenever the value is the same.
        m_wallOrientation.reset();
        updateWallOrientation();
        // Sized before it shows: a wall lays itself out, or takes back its saved self, for the
        // size it has when it appears.
        m_collageHost->setGeometry(rect());
        m_collageHost->show();
    } else if (!collage && !m_photoLayers) {
        // Reached only when no photo layers exist. Standard mode with its layers in place falls
        // through to the stacking below.
        retireCollageWall();
        m_photoLayers = new SlideshowPhotoLayers(m_viewModel, m_gestureState, &m_tagManager, m_services.itemViews(),
                                                 m_services.lookAhead, m_services.layerBands, m_services.heartbeats,
                                                 this);
        m_photoLayers->setGeometry(rect());
        m_photoLayers->show();
    }
    QWidget* content = collage ? m_collageHost : static_cast<QWidget*>(m_photoLayers);
    if (!content)
        return;
    // Nothing the pointer does reaches the photos or tiles in kiosk mode.
    content->setAttribute(Qt::WA_TransparentForMouseEvents, isKiosk());
    // New content is created on top of its siblings, so it is sent to the bottom, and the label,
    // the bar and then, in updateCards, the notices, tip and logo are raised over it in that
    // order.
    content->lower();
    m_infoLabel->raise();
    // The bar exists only for a host outside kiosk mode, and takes the pointer only while shown.
    if (!isKiosk() && !m_controls && m_services.controls) {
        m_controls = m_services.controls(m_viewModel, m_routing, m_collageSettings, minimumZoomLevel(), m_services,
                                         [this] { closeSlideshow(); }, [this] { showHelp(); }, this);
    } else if (isKiosk() && m_controls) {
        delete m_controls;
        m_controls = nullptr;
    }
    if (m_controls) {
        m_controls->setShown(m_viewModel.showControls());
        m_controls->raise();
    }
    updateCards();
    layoutChildren();
}

// Without a wall or a manager there is nothing to set, and the stored value stays empty, so the
// first call with both always reaches the wall.
void SlideshowView::updateWallOrientation()
{
    auto* wall = qobject_cast<CollageWallView*>(m_collageHost);
    if (!wall || !m_routing)
        return;
    // A new orientation lays the wall out afresh: only when it really changed.
    const auto orientation = m_routing->flowOrientationOverride(m_viewModel);
    if (m_wallOrientation && *m_wallOrientation == orientation)
        return;
    m_wallOrientation = orientation;
    wall->wall().setOrientationOverride(orientation);
}

// Does nothing without a wall, so updateContent can call it on both of its paths.
void SlideshowView::retireCollageWall()
{
    if (!m_collageHost)
        return;
    // Hidden first: a wall saves itself when it leaves the screen.
    m_collageHost->hide();
    delete m_collageHost;
    m_collageHost = nullptr;
}

// Tags are kept by the file's path and not by the item's id, which is why the url is turned into a
// string. Without a current item the list is empty.
std::vector<Tag> SlideshowView::currentImageTags() const
{
    const ImageItem* item = m_viewModel.currentItem();
    if (!item)
        return {};
    return m_tagManager.tagsForImage(item->url.string());
}

// The label gives way only to a logo that is enabled and sits in the top left corner; a disabled
// logo has no say, whatever its corner.
bool SlideshowView::infoLabelAtBottom() const
{
    return m_brandOverlay.enabled && m_brandOverlay.corner == OverlayCorner::topLeft;
}

// The lowest zoom offered to the control bar: 1.0 when the settings forbid shrinking the photo
// below its normal size, otherwise a quarter of it.
double SlideshowView::minimumZoomLevel() const { return m_viewModel.settings().preventZoomOutPast1x ? 1.0 : 0.25; }

// Shows the label only in standard mode, with a current item and both info settings on. The bar's
// tags and zoom limit are refreshed here as well, ahead of the early return, because the bar needs
// them even while the label is hidden.
void SlideshowView::updateInfoLabel()
{
    const auto& settings = m_viewModel.settings();
    const ImageItem* item = m_viewModel.currentItem();
    const bool shown = m_viewModel.displayMode() == SlideshowDisplayMode::standard && settings.showImageInfo
        && settings.alwaysShowImageInfo && item;
    m_infoLabel->setVisible(shown);
    if (m_controls) {
        m_controls->setCurrentImageTags(currentImageTags());
        m_controls->setMinimumZoomLevel(minimumZoomLevel());
    }
    if (!shown)
        return;
    std::vector<Tag> tags;
    // When the slideshow itself runs on a tag, the photo's tags are left out of the label; the bar
    // still gets them.
    if (!m_viewModel.currentSlideshowTag())
        tags = currentImageTags();
    m_infoLabel->setContent(SlideshowInfoLabel::infoText(*item, settings.fileDisplayFormat, m_viewModel.realFilenameCache()),
                            std::move(tags), settings.controlOpacity, infoLabelAtBottom());
}

// Reads both messages afresh from the manager at each of its changes. Without a manager the
// notices never receive a message from here.
void SlideshowView::updateNotices()
{
    if (!m_routing)
        return;
    m_scopeNotice->setMessage(m_routing->scopeChangeMessage(), scopeSymbol(m_routing->controlScope()));
    m_filterNotice->setMessage(m_routing->filterChangeMessage(), QStringLiteral("camera.filters"));
}

// Every child covers the whole view. The null test is needed because the bar, the cards and one of
// the two content widgets may be absent at any time.
void SlideshowView::layoutChildren()
{
    for (QWidget* child : {static_cast<QWidget*>(m_photoLayers), m_collageHost, static_cast<QWidget*>(m_infoLabel),
                           static_cast<QWidget*>(m_controls),
                           static_cast<QWidget*>(m_shortcutCard), static_cast<QWidget*>(m_collageIntro),
                           static_cast<QWidget*>(m_multiMonitorTip),
                           static_cast<QWidget*>(m_scopeNotice), static_cast<QWidget*>(m_filterNotice),
                           static_cast<QWidget*>(m_logo)}) {
        if (child)
            child->setGeometry(rect());
    }
}

void SlideshowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The view is marked as painting itself opaquely, so Qt does not clear it beforehand: the
    // whole rectangle must be filled here, or old pixels would remain.
    painter.fillRect(rect(), m_viewModel.settings().backgroundQColor());
}

void SlideshowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// ---- Appearing, pointer and taps

void SlideshowView::revealControls() { m_viewModel.revealControls(); }

// Starts or renews the countdown to a hidden pointer. hideEvent and an opened sheet stop it, and
// this brings it back.
void SlideshowView::startPointerHiding()
{
    if (isKiosk())
        return;
    m_cursorController->handleActivity();
}

// The controls and the pointer's hiding start again at each showing, while the shortcut card is
// offered only at the first, guarded by m_hasAppeared.
void SlideshowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    revealControls();
    startPointerHiding();
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        if (!isKiosk() && m_userPreferences && m_userPreferences->shouldShowShortcutCardOnStart())
            schedule(shortcutCardDelaySeconds, [this] {
                m_showHotkeyOverlay = true;
                updateCards();
            });
    }
    if (m_viewModel.displayMode() == SlideshowDisplayMode::collage)
        maybeShowCollageIntro();
}

void SlideshowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_cursorController->stop();
}

// Sees the events of the whole application and merely watches: the result is the base class's, so
// none is held back from its receiver. The widget test comes before the cast because Qt also sends
// mouse moves to QWindow objects, which are no widgets.
bool SlideshowView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        // A movement travels up from the layer under the pointer; count it once.
        const auto* move = static_cast<QMouseEvent*>(event);
        // The same movement may pass through a tile, then the wall, then this view, each time with
        // the same time stamp and position. The first pass is counted and the others match the
        // stored pair.
        const bool seen = move->timestamp() == m_lastMoveTimestamp && move->globalPosition() == m_lastMovePosition;
        // isAncestorOf holds only within one window, so movements over a sheet, which is a window
        // of its own, do not count as movements over the slideshow.
        if ((target == this || isAncestorOf(target)) && !seen) {
            m_lastMoveTimestamp = move->timestamp();
            m_lastMovePosition = move->globalPosition();
            handlePointerMoved(true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SlideshowView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // With a window per screen, the window under the pointer takes the keys; kiosk windows
    // take none, and their first one keeps the keyboard for the program.
    if (!isKiosk() && m_routing && m_routing->activeSlideshowCount() >= 2)
        window()->activateWindow();
}

// Spreads one real movement to all that wait for it: the monitor the wall asks, the pointer's
// hiding, the control bar and the wall's scroll. Controls already up only have their countdown
// restarted; hidden ones are revealed.
void SlideshowView::handlePointerMoved(bool moved)
{
    if (!moved || isKiosk())
        return;
    m_services.inputMonitor.noteGenuineMouseMove(m_services.scheduler.monotonicClock().now());
    m_cursorController->handleActivity();
    if (m_viewModel.showControls())
        m_viewModel.restartControlHideTimer();
    else
        revealControls();
    // A moving pointer reports many times a second, so the wall is told at most once per gap. With
    // a gap of one second, movements at 0, 0.4 and 1.2 pass on 0 and 1.2. A pointer pause of 0
    // turns this off altogether.
    if (m_viewModel.displayMode() == SlideshowDisplayMode::collage
        && m_collageSettings.flowScrollPointerPause() > 0
        && !(m_collageInteractionAt && isWithin(*m_collageInteractionAt, collagePointerGapSeconds + 1e-9, now()))) {
        m_collageInteractionAt = now();
        // The wall holds its scroll for the pointer-pause time from this moment.
        if (auto* wall = qobject_cast<CollageWallView*>(m_collageHost))
            wall->wall().setExternalInteractionAt(secondsOnWallClock(*m_collageInteractionAt));
    }
}

// Only a left press can begin a tap. A press of another button in the meantime clears m_pressed,
// so the left release that follows is no tap.
void SlideshowView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Measured on the screen: a window dragged along with the pointer leaves it still within.
    m_pressPosition = event->globalPosition();
}

void SlideshowView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // The distance is measured on the screen, but the place is given in the view's own
    // coordinates, which the tap zones are reckoned in.
    handleTapEnded(event->globalPosition() - m_pressPosition, event->position());
}

// Each axis is tested by itself and strictly. With a slop of 10, a release 9 right and 9 up is
// still a tap, while one 10 to the right is a drag.
void SlideshowView::handleTapEnded(QPointF translation, QPointF location)
{
    if (std::abs(translation.x()) < tapSlop && std::abs(translation.y()) < tapSlop)
        handleTap(location, QSizeF(size()));
}

// Turns a tap at either side of an unzoomed photo into a step. Taps are ignored in the collage,
// during a zoom, and for the cooldown after a tap or a zoom's end, so that the last touch of a
// zoom or a double click does not step as well.
void SlideshowView::handleTap(QPointF location, QSizeF size)
{
    if (m_viewModel.displayMode() != SlideshowDisplayMode::standard)
        return;
    if (m_viewModel.zoomLevel() != 1.0)
        return;
    auto& gesture = *m_gestureState;
    if (gesture.hasNavigated || isWithin(gesture.zoomEndTime, tapCooldownSeconds, now()))
        return;
    if (gesture.isZooming)
        return;
    // The zones are fractions of the width. Were previousZone 0.3 on a view 1000 wide, a tap at
    // 299 would go back and one at 300 would not. Without a manager neither zone answers.
    if (m_routing && location.x() < previousZone * size.width()) {
        m_routing->route(RoutedCommand::previousImage, m_viewModel);
        // Set after the routing and not before: a step that changes the current index runs
        // resetGestureStateForNewItem, which would clear the flag again and with it the cooldown.
        gesture.hasNavigated = true;
        revealControls();
    } else if (m_routing && location.x() > nextZone * size.width()) {
        m_routing->route(RoutedCommand::nextImage, m_viewModel);
        gesture.hasNavigated = true;
        revealControls();
    }
    // Ends the cooldown by lifting the flag that makes handleTap return early.
    schedule(tapCooldownSeconds, [this] { m_gestureState->hasNavigated = false; });
}

// ---- Gesture bookkeeping

void SlideshowView::resetGestureStateForNewItem()
{
    auto& gesture = *m_gestureState;
    gesture.imageOffset = {0, 0};
    gesture.lastDragValue = {0, 0};
    gesture.hasNavigated = false;
    gesture.lastZoomLevel = 1.0;
    gesture.isZooming = false;
    gesture.isDragging = false;
    gesture.zoomEndTime = platform::MonotonicTime::min();
}

// Away from 1.0 the model's offset becomes the base of the next drag, so that the photo does not
// jump when it begins. Back at 1.0 the offsets are cleared here and in the model, and the tap
// cooldown begins, as handleTap answers again from this level on.
void SlideshowView::zoomLevelChanged(double zoom)
{
    auto& gesture = *m_gestureState;
    if (zoom != 1.0) {
        gesture.lastDragValue = m_viewModel.zoomOffset();
        return;
    }
    gesture.imageOffset = {0, 0};
    gesture.lastDragValue = {0, 0};
    m_viewModel.setZoomOffset({0, 0});
    gesture.zoomEndTime = now();
}

// ---- Commands

void SlideshowView::obey(Request request, Addressing addressing, const nlohmann::json& userInfo)
{
    if (!isFor(addressing, userInfo))
        return;
    if (const auto* routed = std::get_if<RoutedCommand>(&request)) {
        route(*routed);
        return;
    }
    // The request holds one of two kinds, and the routed kind has returned above, so this std::get
    // cannot throw.
    switch (std::get<OwnCommand>(request)) {
    case OwnCommand::close:
        closeSlideshow();
        return;
    case OwnCommand::setCollageScrollDirection:
        // The value stays optional: a notification without the key changes nothing, instead of
        // counting as `false`.
        setCollageScrollDirection(note::boolValue(userInfo, note::reversedKey));
        return;
    case OwnCommand::cycleImageFilter:
        cycleImageFilter();
        return;
    case OwnCommand::showShortcuts:
        if (!isKiosk())
            showHelp();
        return;
    case OwnCommand::moveToTrash:
        if (!isKiosk())
            moveCurrentItemToTrash();
        return;
    case OwnCommand::increaseInterval:
        m_viewModel.increaseInterval();
        revealControls();
        return;
    case OwnCommand::decreaseInterval:
        m_viewModel.decreaseInterval();
        revealControls();
        return;
    case OwnCommand::showNewTag:
        showNewTag(userInfo);
        return;
    case OwnCommand::showTagManagement:
        m_showTagManagementFromContext = true;
        presentSheets();
        return;
    case OwnCommand::showMultiMonitorTip:
        if (!isKiosk()) {
            m_showMultiMonitorTip = true;
            m_multiMonitorTip->present();
        }
        return;
    case OwnCommand::openInExternalPlayer:
        if (!isKiosk())
            openInExternalPlayer(userInfo);
        return;
    }
}

// Hands a command to the manager, with this view's model as its origin, then does this view's own
// bookkeeping. Without a manager the command has no effect. Zooming and the cross-fade leave the
// controls as they are; other commands reveal them.
void SlideshowView::route(RoutedCommand command)
{
    if (!m_routing)
        return;
    m_routing->route(command, m_viewModel);
    switch (command) {
    case RoutedCommand::zoomIn:
    case RoutedCommand::zoomOut:
        // Starts the tap cooldown, and reads the level after the routing so that the next pinch
        // builds on the new zoom.
        m_gestureState->zoomEndTime = now();
        m_gestureState->lastZoomLevel = m_viewModel.zoomLevel();
        return;
    case RoutedCommand::resetZoom:
        // Must follow the routing: a return to 1.0 goes through zoomLevelChanged, which starts the
        // tap cooldown. This takes it back, so that a tap right after the command is answered.
        m_gestureState->zoomEndTime = platform::MonotonicTime::min();
        m_gestureState->lastZoomLevel = 1.0;
        return;
    case RoutedCommand::toggleCrossFade:
        return;
    default:
        revealControls();
        return;
    }
}

void SlideshowView::closeSlideshow()
{
    // The session is ended before the window closes, while the view and its model are both still
    // in place.
    m_viewModel.endSession(SlideshowViewModel::Ending::completed);
    // This view's own window, whichever window has the focus.
    if (QWidget* own = window(); own && own != this)
        own->close();
}

// Acts only on a flow collage with endless scrolling and a given direction. The direction is
// written to the settings store and not to the wall.
void SlideshowView::setCollageScrollDirection(std::optional<bool> reversed)
{
    auto& store = m_collageSettings;
    if (m_viewModel.displayMode() != SlideshowDisplayMode::collage || m_viewModel.collageLayout() != CollageLayout::flow
        || !store.flowInfiniteScroll() || !reversed)
        return;
    store.setFlowScrollReversed(*reversed);
    revealControls();
}

void SlideshowView::cycleImageFilter()
{
    // Steps on from the stored filter and not from one kept in this view, so the cycle goes on
    // from the same place whichever screen takes the key. The new value is stored before the
    // manager hears of it.
    const ImageFilter filter = next(storedImageFilter(*m_services.store));
    storeImageFilter(filter, *m_services.store, m_services.notifications);
    if (m_routing)
        m_routing->setImageFilter(filter);
    m_services.analytics->trackProperties({{"action", "set_image_filter"},
                                           {"filter", std::string(enumText(filter))},
                                           {"surface", "slideshow_hotkey"}});
}

// Pauses a running slideshow while the sheet is up. The flag records that the pause came from
// here, so resumeAfterSheet lifts only that one, and a slideshow that was paused already stays
// paused.
void SlideshowView::showHelp()
{
    if (!m_viewModel.isPaused()) {
        m_pausedForTagInteraction = true;
        m_viewModel.setPausedForContextMenu(true);
        m_viewModel.togglePause();
    }
    m_showingKeyBindingsModal = true;
    presentSheets();
    revealControls();
}

void SlideshowView::moveCurrentItemToTrash()
{
    const ImageItem* current = m_viewModel.currentItem();
    if (!current)
        return;
    // Copied, because the pointer leads into the model's list, which may change during the calls
    // below.
    const ImageItem item = *current;
    // The slideshow is paused first so that it cannot step on while the host works, since
    // removeCurrentItem takes whichever item is current by then. If the host reports failure, only
    // a pause made here is undone.
    const bool wasPaused = m_viewModel.isPaused();
    if (!wasPaused)
        m_viewModel.togglePause();
    if (m_services.host->moveToTrash(item))
        m_viewModel.removeCurrentItem();
    else if (!wasPaused)
        m_viewModel.togglePause();
}

// A notification without an item, or with one that cannot be decoded, opens no sheet.
void SlideshowView::showNewTag(const nlohmann::json& userInfo)
{
    const auto* value = userInfo.is_object() && userInfo.contains(note::imageItemKey) ? &userInfo[note::imageItemKey]
                                                                                       : nullptr;
    if (!value)
        return;
    if (auto item = note::decodeImageItem(*value)) {
        m_showNewTagForImage = std::move(item);
        presentSheets();
    }
}

void SlideshowView::openInExternalPlayer(const nlohmann::json& userInfo)
{
    const ImageItem* current = m_viewModel.currentItem();
    if (!current || current->mediaType != MediaType::video)
        return;
    // Copied before the pausing below, so the item handed to the player does not depend on the
    // model's list.
    const ImageItem item = *current;
    // Only what was playing is paused, and only that resumes: a toggle would start the
    // screens that were paused already.
    if (m_routing) {
        // Ids are added to the list, never replaced. If one launch pauses A and B and a second,
        // made before the return, pauses C, all three resume together.
        for (const QUuid& id : m_routing->pausePlayingSlideshows(m_viewModel)) {
            if (std::find(m_awaitingExternalReturn.begin(), m_awaitingExternalReturn.end(), id)
                == m_awaitingExternalReturn.end())
                m_awaitingExternalReturn.push_back(id);
        }
    }
    // Set before the launch, so that the flag is already there when the application becomes active
    // again.
    m_awaitingExternalLaunch = true;
    const std::string surface = note::stringValue(userInfo, note::surfaceKey).value_or("slideshow_button");
    (m_launcher ? *m_launcher : m_services.externalPlayer).open(item.url, surface, item);
}

// Other activations, with no launch before them, are ignored. Flag and list are both emptied
// before anything resumes, so a further activation during the call finds nothing to do, and each
// slideshow is resumed once.
void SlideshowView::applicationDidBecomeActive()
{
    if (!m_awaitingExternalLaunch)
        return;
    m_awaitingExternalLaunch = false;
    const auto ids = std::exchange(m_awaitingExternalReturn, {});
    if (m_routing && !ids.empty())
        m_routing->resumeSlideshows(ids);
}

// ---- Cards

void SlideshowView::confirmShortcutCard()
{
    m_showHotkeyOverlay = false;
    updateCards();
    if (m_userPreferences) {
        m_userPreferences->setHasSeenShortcutCard(true);
        m_userPreferences->noteShortcutCardDismissed();
    }
}

// Without the request not to show it again, nothing is stored, and only this view's own session
// flag keeps the intro away.
void SlideshowView::dismissCollageIntro(bool dontShowAgain)
{
    m_showCollageIntro = false;
    updateCards();
    if (dontShowAgain && m_userPreferences)
        m_userPreferences->setHasSeenCollageIntro(true);
}

void SlideshowView::maybeShowCollageIntro()
{
    if (isKiosk() || (m_userPreferences && m_userPreferences->hasSeenCollageIntro()) || m_collageIntroShownThisSession
        || m_showCollageIntro)
        return;
    // Set when the intro is scheduled and not when it appears, so leaving the collage and coming
    // back within the delay does not schedule a second one. The mode is tested again at the end of
    // the delay, as it may have changed.
    m_collageIntroShownThisSession = true;
    schedule(collageIntroDelaySeconds, [this] {
        if (m_viewModel.displayMode() == SlideshowDisplayMode::collage) {
            m_showCollageIntro = true;
            updateCards();
        }
    });
}

// Compares each flag with its widget and builds or removes only where they differ, so repeated
// calls change nothing but the stacking.
void SlideshowView::updateCards()
{
    if (m_showHotkeyOverlay && !m_shortcutCard) {
        m_shortcutCard = new SlideshowHotkeyOverlay(m_viewModel.settings(), [this] { confirmShortcutCard(); },
                                                    m_services.scheduler, m_services.layerBands, this);
        m_shortcutCard->setGeometry(rect());
        m_shortcutCard->show();
    } else if (!m_showHotkeyOverlay && m_shortcutCard) {
        // Hidden at once but deleted later, because this often runs inside the card's own
        // callback, and a direct delete would destroy the card under the code still running in it.
        m_shortcutCard->hide();
        m_shortcutCard->deleteLater();
        m_shortcutCard = nullptr;
    }
    if (m_showCollageIntro && !m_collageIntro) {
        m_collageIntro = new CollageIntroOverlay([this](bool dontShowAgain) { dismissCollageIntro(dontShowAgain); },
                                                 m_services.scheduler, m_services.layerBands, this);
        m_collageIntro->setGeometry(rect());
        m_collageIntro->show();
    } else if (!m_showCollageIntro && m_collageIntro) {
        m_collageIntro->hide();
        m_collageIntro->deleteLater();
        m_collageIntro = nullptr;
    }
    // Notices, tip and logo stay above the cards.
    for (QWidget* layer : {static_cast<QWidget*>(m_scopeNotice), static_cast<QWidget*>(m_filterNotice),
                           static_cast<QWidget*>(m_multiMonitorTip), static_cast<QWidget*>(m_logo)})
        layer->raise();
}

// ---- Sheets

bool SlideshowView::isAnySheetPresented() const
{
    // Goes by the flags and not by the dialogs, since a dialog being dismissed can still exist
    // after its flag is cleared.
    return m_showNewTagForImage.has_value() || m_showTagManagementFromContext || m_showingKeyBindingsModal;
}

// Wraps an accessory in a dialog over the window and opens it without blocking. The dialog takes
// ownership either way: the layout adopts a widget, and any other object is made its child, so
// that it lives as long as the sheet.
QDialog* SlideshowView::makeSheet(QObject* accessory, std::function<void()> onDismiss)
{
    auto* sheet = new QDialog(window());
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    if (auto* content = qobject_cast<QWidget*>(accessory))
        layout->addWidget(content);
    else if (accessory)
        accessory->setParent(sheet);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, sheet);
    // The Close button has Qt's reject role, so it arrives as `rejected`. The button, the escape
    // key and a call to reject all end in the one `finished` handler below.
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog deletes itself once closed, and the guarded pointers that presentSheets tests
    // then become null, which lets the sheet be opened again.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, onDismiss = std::move(onDismiss)] {
        // The flag is cleared first. Otherwise presentSheets would still count this sheet as shown
        // and leave the pointer's hiding stopped.
        onDismiss();
        resumeAfterSheet();
        presentSheets();
    });
    sheet->open();
    return sheet;
}

// Opens each sheet whose flag is set and which is not open yet, so it can be called after any
// change of a flag. It does not close sheets: that goes through reject, whose handler clears the
// flag and comes back here.
void SlideshowView::presentSheets()
{
    auto host = m_services.host;
    if (m_showNewTagForImage && !m_newTagSheet) {
        // Copied, since the item is cleared on dismissal while the tag callback still needs the
        // path.
        const std::string path = m_showNewTagForImage->url.string();
        // Lets the accessory close its own sheet: writing `false` rejects the dialog, and the
        // usual dismissal does the rest. Writing `true` does nothing. The sheet is looked up at
        // the time of writing, because it is made only after the binding.
        Binding<bool> presented{[this] { return m_showNewTagForImage.has_value(); },
                                [this](bool value) {
                                    if (QDialog* sheet = m_newTagSheet; !value && sheet)
                                        sheet->reject();
                                }};
        auto accessory = host->newTagSheetAccessory(presented, [this, path](const QUuid& tagId) {
            m_tagManager.assignTag(tagId, path);
        });
        m_newTagSheet = makeSheet(accessory.release(), [this] { m_showNewTagForImage.reset(); });
    }
    if (m_showTagManagementFromContext && !m_tagManagementSheet) {
        m_tagManagementSheet = makeSheet(host->overlayAccessory().release(), [this] { m_showTagManagementFromContext = false; });
    }
    if (m_showingKeyBindingsModal && !m_keyBindingsSheet) {
        Binding<SlideshowSettings> settings{[this] { return m_viewModel.settings(); },
                                            [this](SlideshowSettings value) { m_viewModel.setSettings(std::move(value)); }};
        m_keyBindingsSheet = makeSheet(host->settingsAccessory(settings).release(), [this] { m_showingKeyBindingsModal = false; });
    }
    const bool presented = isAnySheetPresented();
    // Only the first sheet to open and the last to close touch the pointer. With two sheets up,
    // closing one leaves it visible.
    if (presented != m_sheetWasPresented) {
        m_sheetWasPresented = presented;
        if (presented)
            m_cursorController->stop();
        else
            startPointerHiding();
    }
}

// Rejects the sheets instead of deleting them, so each runs its dismissal: the flag is cleared and
// a slideshow paused for it goes on.
void SlideshowView::dismissSheets()
{
    for (QDialog* sheet : {m_newTagSheet.data(), m_tagManagementSheet.data(), m_keyBindingsSheet.data()}) {
        if (sheet)
            sheet->reject();
    }
}

// Undoes the pause showHelp made, taking the mark off the model before toggling. The flag is
// cleared afterwards, so a second sheet closing later does not toggle the slideshow again.
void SlideshowView::resumeAfterSheet()
{
    if (m_pausedForTagInteraction) {
        m_viewModel.setPausedForContextMenu(false);
        m_viewModel.togglePause();
    }
    m_pausedForTagInteraction = false;
}

} // namespace engine
