/*
 * Turns Qt mouse, native gesture and context menu events into calls on the shared
 * SlideshowItemInteraction, which works on the view model. A press, its moves and its release form
 * one sequence that ends as a click report, with a pan in between when the photo is zoomed.
 * Changes come back as view model signals, easing frames and filter notifications, which end in
 * the virtual viewModelChanged and imageFilterChanged. A context menu action can open a tag sheet,
 * whose destruction closes the tag interaction.
 */
#include "DisplayEngine/MediaViews/SlideshowItemView.h"

#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>

#include <cmath>

namespace engine {

namespace {

// A press that moves this far becomes a pan.
constexpr double panDistance = 10.0;

} // namespace

// m_services is declared before m_interaction, so the scheduler handed to the interaction already
// exists, and it is destroyed after it.
SlideshowItemView::SlideshowItemView(ImageItem item, SlideshowViewModel& viewModel,
                                     std::shared_ptr<SlideshowGestureState> gestureState, double minimumZoomLevel,
                                     TagManager* tagManager, ItemViewServices services, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_services(std::move(services))
    , m_viewModel(viewModel)
    , m_interaction(viewModel, std::move(gestureState), minimumZoomLevel, m_services.scheduler)
    , m_tagManager(tagManager)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    m_imageFilter = storedImageFilter(*m_services.store);
    m_filterObservation = m_services.notifications.observe(imageFilterChangedNotification,
                                                           [this](const nlohmann::json&) {
                                                               // Stored before the virtual call, because overrides
                                                               // read imageFilter() to refresh what they derive
                                                               // from it.
                                                               m_imageFilter = storedImageFilter(*m_services.store);
                                                               imageFilterChanged();
                                                           });
    // Easing frames take the same route as real zoom changes, so a subclass override needs no
    // second hook for them.
    m_interaction.setAnimationFrameHandler([this] { viewModelChanged(); });
    connect(&m_viewModel, &SlideshowViewModel::changed, this, [this](SlideshowViewModel::Field field) {
        using Field = SlideshowViewModel::Field;
        if (field == Field::zoomLevel || field == Field::zoomOffset || field == Field::settings)
            viewModelChanged();
    });
}

// A sheet still open holds bindings that refer to m_interaction, so it must not outlive the view.
// Disconnecting first keeps its destroyed signal from ending the tag interaction while the view is
// being torn down.
SlideshowItemView::~SlideshowItemView()
{
    if (m_sheet) {
        disconnect(m_sheet, nullptr, this, nullptr);
        delete m_sheet.data();
    }
}

void SlideshowItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_interaction.setSize(QSizeF(size()));
}

void SlideshowItemView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_panning = false;
    // Measured on the screen: a window dragged along with the pointer leaves it still within.
    m_pressPosition = event->globalPosition();
    event->accept();
}

void SlideshowItemView::mouseMoveEvent(QMouseEvent* event)
{
    // Only a zoomed photo pans; any other drag is passed on, so a titled window moves with it.
    if (!m_pressed || !(m_viewModel.zoomLevel() > 1.0)) {
        event->ignore();
        return;
    }
    const QPointF translation = event->globalPosition() - m_pressPosition;
    // Once past the distance the drag stays a pan, even if the pointer returns. A move of (6, 8)
    // measures exactly 10 and starts one; (6, 7) measures about 9.2 and does not.
    if (!m_panning && std::hypot(translation.x(), translation.y()) >= panDistance)
        m_panning = true;
    if (m_panning)
        m_interaction.handleDragChanged(translation);
}

void SlideshowItemView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    const QPointF translation = event->globalPosition() - m_pressPosition;
    if (m_panning)
        m_interaction.handleDragEnded();
    m_panning = false;
    // Reported after a pan too, so the translation goes along to show how far the pointer moved.
    m_interaction.handleClick(translation, event->position(), event->modifiers().testFlag(Qt::AltModifier));
}

bool SlideshowItemView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture: m_pinchScale = 1.0; break;
        case Qt::ZoomNativeGesture:
            // Each event carries only its own change, while the interaction wants the scale since
            // the pinch began: two steps of 0.1 give 1.1, then 1.21. Without the reset at the
            // beginning, a new pinch would continue from the last one's scale.
            m_pinchScale *= 1.0 + gesture->value();
            m_interaction.handleMagnificationChanged(m_pinchScale);
            break;
        case Qt::EndNativeGesture:
            // Other gestures, such as rotation, end with this event as well, so it is passed on
            // only while a zoom is under way.
            if (m_interaction.gestureState().isZooming)
                m_interaction.handleMagnificationEnded();
            break;
        default: break;
        }
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void SlideshowItemView::contextMenuEvent(QContextMenuEvent* event)
{
    auto& interaction = m_interaction;
    auto accessory = m_services.host->contextMenuAccessory(
        m_item, &m_viewModel,
        {[&interaction] { return interaction.showNewTagForImage(); },
         [&interaction](std::optional<ImageItem> value) { interaction.showNewTagForImage() = std::move(value); }},
        {[&interaction] { return interaction.showTagManagementFromContext(); },
         [&interaction](bool value) { interaction.showTagManagementFromContext() = value; }},
        [this] {
            // Goes first, since presentRequestedSheet ends the tag interaction at once when there
            // is no sheet to show.
            m_interaction.handleContextMenuAction();
            presentRequestedSheet();
        },
        [this] { m_viewModel.removeCurrentItem(); });
    // Without the host's items the menu is empty, so none is shown.
    auto* menu = qobject_cast<QMenu*>(accessory.get());
    if (!menu)
        return;
    // Blocks until the menu closes; the local accessory owns the menu for that long.
    menu->exec(event->globalPos());
}

// Opens the sheet asked for through the menu's bindings; a new tag request wins if both are set.
// The sheet is shown without blocking, so cleanup waits for its destroyed signal.
void SlideshowItemView::presentRequestedSheet()
{
    auto& interaction = m_interaction;
    AccessoryView sheet;
    if (interaction.showNewTagForImage()) {
        // Copied now, because the request may be reset before the sheet calls back with a tag.
        const std::string path = interaction.showNewTagForImage()->url.string();
        QPointer<TagManager> tags = m_tagManager;
        sheet = m_services.host->newTagSheetAccessory(
            {[&interaction] { return interaction.showNewTagForImage().has_value(); },
             [&interaction](bool presented) {
                 if (!presented)
                     interaction.showNewTagForImage().reset();
             }},
            [tags, path](const QUuid& tagId) {
                if (tags)
                    tags->assignTag(tagId, path);
            });
    } else if (interaction.showTagManagementFromContext()) {
        sheet = m_services.host->overlayAccessory();
    }
    auto* widget = qobject_cast<QWidget*>(sheet.get());
    // Also reached when nothing was requested; the requests are cleared so that the next menu
    // action does not find them still set.
    if (!widget) {
        interaction.showNewTagForImage().reset();
        interaction.showTagManagementFromContext() = false;
        interaction.endTagInteraction();
        return;
    }
    // From here the widget deletes itself on close, so the accessory must give up ownership or it
    // would be deleted on return.
    sheet.release();
    widget->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = widget;
    // The sheet's end resumes a slideshow that its opening paused.
    connect(widget, &QObject::destroyed, this, [this] {
        m_interaction.showNewTagForImage().reset();
        m_interaction.showTagManagementFromContext() = false;
        m_interaction.endTagInteraction();
    });
    widget->show();
}

} // namespace engine
