/*
 * Keeps an animated-image player in step with the slideshow's view model. A model change pushes
 * scaling, zoom, pan and wheel handling to the player in one pass, and wheel movement comes back
 * through callbacks to the shared interaction object, which changes the model. The GIF and WebP
 * classes differ only in the player they create.
 */
#include "DisplayEngine/MediaViews/SlideshowAnimatedItemView.h"

#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <QMouseEvent>

namespace engine {

SlideshowAnimatedItemView::SlideshowAnimatedItemView(AnimatedImageView* player, ImageItem item,
                                                     SlideshowViewModel& viewModel,
                                                     std::shared_ptr<SlideshowGestureState> gestureState,
                                                     double minimumZoomLevel, TagManager* tagManager,
                                                     ItemViewServices services, QWidget* parent)
    : SlideshowItemView(std::move(item), viewModel, std::move(gestureState), minimumZoomLevel, tagManager,
                        std::move(services), parent)
    , m_player(player)
{
    // From here the player belongs to this view through Qt's parent-child ownership and is deleted
    // with it.
    m_player->setParent(this);
    // Clicks and drags are the item view's; the player only draws and takes the wheel.
    m_player->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Scaling, zoom and filter are set before the URL, so the player has them when it learns what
    // to load. Called from a constructor, this runs this class's version even if a subclass
    // overrides it.
    viewModelChanged();
    m_player->setImageFilter(imageFilter());
    m_player->setUrl(m_item.url);
    m_player->show();
}

QSizeF SlideshowAnimatedItemView::animatedContentOffset() const
{
    // The displayed offset rather than the model's, so the pan follows a smart zoom while it
    // eases.
    const QSizeF zoomOffset = const_cast<SlideshowAnimatedItemView*>(this)->interaction().displayedZoomOffset();
    if (viewModel().settings().imageScaling != ImageScalingMode::fillScreen)
        return zoomOffset;
    const QSizeF extra = const_cast<SlideshowAnimatedItemView*>(this)->interaction().gestureState().imageOffset;
    return QSizeF(extra.width() + zoomOffset.width(), extra.height() + zoomOffset.height());
}

void SlideshowAnimatedItemView::decodeAhead()
{
    m_player->setAnimating(false);
    // Set by hand because Qt holds back the resize event of a hidden widget until it is shown; the
    // load below needs the final size.
    m_player->setGeometry(rect());
    m_player->loadAtSize();
}

void SlideshowAnimatedItemView::play() { m_player->setAnimating(true); }

void SlideshowAnimatedItemView::viewModelChanged()
{
    const auto& settings = viewModel().settings();
    m_player->setContentMode(contentModeFor(settings.imageScaling));
    // During a smart zoom this is the eased level, while the wheel test below reads the model's
    // level, which is already at its target.
    m_player->setZoomLevel(interaction().displayedZoomLevel());
    m_player->setOffset(animatedContentOffset());
    // Built afresh at each change, so dropping back to zoom 1 also removes the pan callback. The
    // callbacks may hold `this` because the player is its child.
    ScrollHandling handling;
    // Plain scrolling pans only while zoomed in; otherwise it travels on unhandled.
    if (viewModel().zoomLevel() > 1.0)
        handling.onScroll = [this](double x, double y) { interaction().handleScrollPan(x, y); };
    handling.onZoom = [this](double step) { interaction().handleScrollZoom(step); };
    handling.scrollToZoomEnabled = settings.enableScrollToZoom;
    handling.scrollZoomSensitivity = settings.scrollZoomSensitivity;
    m_player->setScrollHandling(std::move(handling));
}

void SlideshowAnimatedItemView::imageFilterChanged()
{
    m_player->setImageFilter(imageFilter());
}

void SlideshowAnimatedItemView::resizeEvent(QResizeEvent* event)
{
    SlideshowItemView::resizeEvent(event);
    m_player->setGeometry(rect());
}

void SlideshowAnimatedItemView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press of the second click also counts as a press for the click that ends it.
    mousePressEvent(event);
    // Comes after the press has been recorded. The zoom itself is skipped while a drag or pinch is
    // under way or an earlier zoom is settling.
    interaction().handleImageDoubleClick();
}

// The player is created without a parent, since this view does not exist yet as a widget; the base
// constructor adopts it.
SlideshowGIFView::SlideshowGIFView(ImageItem item, SlideshowViewModel& viewModel,
                                   std::shared_ptr<SlideshowGestureState> gestureState, double minimumZoomLevel,
                                   TagManager* tagManager, const ItemViewServices& services, QWidget* parent)
    : SlideshowAnimatedItemView(new AnimatedGIFView(services.scheduler, services.decodes), std::move(item), viewModel,
                                std::move(gestureState), minimumZoomLevel, tagManager, services, parent)
{
}

SlideshowWebPView::SlideshowWebPView(ImageItem item, SlideshowViewModel& viewModel,
                                     std::shared_ptr<SlideshowGestureState> gestureState, double minimumZoomLevel,
                                     TagManager* tagManager, const ItemViewServices& services, QWidget* parent)
    : SlideshowAnimatedItemView(new AnimatedWebPView(services.scheduler, services.decodes), std::move(item), viewModel,
                                std::move(gestureState), minimumZoomLevel, tagManager, services, parent)
{
}

} // namespace engine
