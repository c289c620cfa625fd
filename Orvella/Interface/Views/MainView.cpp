/*
 * Builds the control window and keeps it in step with its model. The constructor lays out a
 * header, a scrolling middle and a bottom bar, then connects the model's signals and fills the
 * widgets once. Button clicks are passed to the model, whose signals lead back to refresh; that
 * copies the state into the widgets and then opens or closes the settings sheet. Previews have
 * their own path through refreshThumbnails, and the export sheet opens on its own signal. The
 * builders must run before the first refresh, since it uses the widgets they store.
 */
#include "Orvella/Interface/Views/MainView.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/DecorativeImage.h"
#include "Orvella/Interface/Views/ExportBundleSheet.h"
#include "Orvella/Interface/Views/ImageDrawing.h"
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"
#include "Orvella/Interface/Views/PresetCard.h"
#include "Orvella/Interface/Views/SectionLabel.h"
#include "Orvella/Interface/Views/Sheet.h"
#include "Orvella/Interface/Views/ShownText.h"
#include "Orvella/Interface/Views/SurfacePanel.h"
#include "Orvella/Interface/Views/ElidedLabel.h"
#include "Orvella/Interface/Views/ThemedLabel.h"
#include "Orvella/Interface/Views/ToggleSwitch.h"
#include "Orvella/Interface/Views/UpdateRowView.h"
#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/Wall/DisplayPreset.h"
#include "Orvella/Model/Export/ExportBundleViewModel.h"
#include "Orvella/Model/MainViewModel.h"

#include <QDialog>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvella {

namespace {

// The layouts and sizeHint both use this: sizeHint takes it off twice to get the width the
// sections really have, so 900 becomes 832.
constexpr int sidePadding = 34;
constexpr QSize thumbnailSize{88, 60};
constexpr int scanFadeMilliseconds = 350;

// One photo of the strip: filling its frame, cropped, with slightly rounded corners.
class ThumbnailView final : public QWidget {
public:
    ThumbnailView(QImage image, int position, QWidget* parent) : QWidget(parent), m_image(std::move(image))
    {
        setFixedSize(thumbnailSize);
        setAccessibleName(QStringLiteral("Photo %1").arg(position));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 3, 3);
        // The rounding comes from this clip alone, so it has to be set before drawFilling, which
        // covers the whole rectangle.
        painter.setClipPath(shape);
        drawFilling(painter, m_image, rect());
    }

private:
    QImage m_image;
};

// Appends a titled column to `sections` and returns it for the caller to fill. The column has no
// parent until addLayout hands it to the outer layout, which then owns it.
QVBoxLayout* section(const QString& title, QWidget* parent, QVBoxLayout& sections)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    column->addWidget(new SectionLabel(title, parent));
    sections.addLayout(column);
    return column;
}

} // namespace

MainView::MainView(MainViewModel& model, const BrandProfile& brand, Services services, QWidget* parent)
    : QWidget(parent), m_model(model), m_brand(brand), m_services(std::move(services))
{
    setPalette(Theme::darkPalette(brand.accent));
    setGround(*this, Theme::background());
    setMinimumSize(minimumWindowSize);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_header = buildHeader();
    root->addWidget(m_header);
    root->addWidget(hairlineDivider(this));
    root->addWidget(buildSections(), 1);
    root->addWidget(hairlineDivider(this));
    m_bottomBar = buildBottomBar();
    root->addWidget(m_bottomBar);

    connect(&m_model, &MainViewModel::changed, this, &MainView::refresh);
    connect(&m_model, &MainViewModel::thumbnailsChanged, this, &MainView::refreshThumbnails);
    // The playback state has its own signal, and refresh reads that state to choose between Start
    // and Stop, so listening to the model's `changed` alone would not cover it.
    connect(&m_model.playback(), &PlaybackController::stateChanged, this, &MainView::refresh);
    connect(&m_model, &MainViewModel::exportRequested, this, &MainView::openExportSheet);
    // Thumbnails go first because refresh ends in presentSheets, which may already open a sheet if
    // the model asks for one; by then the window behind it is filled.
    refreshThumbnails();
    refresh();
}

MainView::~MainView()
{
    // The sheets' models must not outlive their observers.
    delete m_exportSheet;
    delete m_settingsSheet;
}

QSize MainView::headerLogoSize(QSize image)
{
    // An image without area gets no size, which also keeps the divisions below from dividing by
    // zero.
    if (image.width() <= 0 || image.height() <= 0)
        return {0, 0};
    // The smaller ratio keeps the logo within 260 by 40. An image of 1000 by 200 gets 0.2 and
    // becomes 200 by 40; one of 2000 by 100 gets 0.13 and becomes 260 by 13. A logo smaller than
    // the box is enlarged.
    const double scale = std::min(40.0 / image.height(), 260.0 / image.width());
    return {int(std::lround(image.width() * scale)), int(std::lround(image.height() * scale))};
}

// Asks for room for states that come later as well as for the present one, so that the window need
// not grow when photos, the scan row or the update banner appear. It starts from the present
// height of the sections and adds what is still hidden.
QSize MainView::sizeHint() const
{
    const int width = std::max(minimumWindowSize.width(), QWidget::sizeHint().width());
    // Wrapping text gets taller as it gets narrower, so a widget that can tell its height for a
    // width is asked for that; the plain hint serves for the rest.
    const auto height = [](const QWidget& widget, int atWidth) {
        return widget.hasHeightForWidth() ? widget.heightForWidth(atWidth) : widget.sizeHint().height();
    };
    const int sectionsWidth = width - 2 * sidePadding;
    int sections = height(*m_sectionsContent, width);
    // The strip of previews comes with the first scan's photos.
    const bool stripShown = !m_thumbnailStrip->isHidden();
    // The folder view as it will be with previews. While the strip is hidden this adds the
    // column's spacing of 12 and the strip's 64 (a top margin of 4 and a thumbnail of 60), 76 in
    // all. Once it is shown, only what its own hint lacks of 64 is added.
    const int folderView = height(*m_folderView, sectionsWidth) + (stripShown ? 0 : 12)
        + std::max(0, 4 + thumbnailSize.height() - (stripShown ? m_thumbnailStrip->sizeHint().height() : 0));
    // isHidden tells what was explicitly hidden, so this picks the right view even before the
    // window itself is on screen.
    const int photosNow = m_emptyState->isHidden() ? height(*m_folderView, sectionsWidth) : height(*m_emptyState, sectionsWidth);
    // Swaps the present view's height for the taller of the two. With 150 now and 180 for the
    // folder view, the sections gain 30. The difference is never negative, because the present
    // view is one of those compared.
    sections += std::max(folderView, height(*m_emptyState, sectionsWidth)) - photosNow;
    // Every launch scans, and the row showing it stays a moment after.
    if (m_scanRow->isHidden())
        sections += 12 + height(*m_scanRow, sectionsWidth);
    // Every launch looks for an update, and the banner may stay with what it found.
    int bottom = m_bottomBar->sizeHint().height();
    if (m_services.updateBanner && m_services.updateBanner->isHidden()) {
        // Zero means not measured yet. The measured height is kept in the member, so later calls
        // for the hint skip the measuring.
        if (m_bannerRoom == 0)
            m_bannerRoom = UpdateRowView::tallestHeight(width - 2 * sidePadding);
        bottom += m_bannerRoom;
    }
    // The two hairlines the constructor puts around the sections, counted as one pixel each. A
    // divider added there has to be counted here too.
    constexpr int dividers = 2;
    const int shown = m_header->sizeHint().height() + sections + bottom + dividers;
    return {width, std::max(minimumWindowSize.height(), shown)};
}

QWidget* MainView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(sidePadding, 18, sidePadding, 18);
    row->setSpacing(12);
    auto* accentBar = new QWidget(header);
    accentBar->setFixedSize(3, 20);
    setGround(*accentBar, m_brand.accent);
    row->addWidget(accentBar);
    m_headerLogo = new DecorativeImage(header);
    row->addWidget(m_headerLogo);
    m_headerName = new ElidedLabel({}, Qt::ElideRight, Theme::titleFont(), Theme::textPrimary(), header);
    // The name takes the spare width and shortens itself with an ellipsis when there is too
    // little, which leaves the status its place at the right end.
    m_headerName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_headerName, 1);
    m_wallStatus = themedLabel({}, Theme::captionFont(), Theme::textSecondary(), header);
    row->addWidget(m_wallStatus);
    return header;
}

QWidget* MainView::buildSections()
{
    QWidget* content = nullptr;
    // The scroll area hands back its inner widget through `content`. The sections are built on
    // that widget, and sizeHint measures it, since a scroll area's own hint does not give the full
    // height of what it holds.
    QScrollArea* scroll = verticalScrollArea(this, content);
    m_sectionsContent = content;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(sidePadding, 28, sidePadding, 34);
    sections->setSpacing(30);

    // Photos
    QVBoxLayout* photos = section(QStringLiteral("Photos"), content, *sections);
    // The empty state and the folder view share this column, and refresh shows one or the other
    // depending on whether the model has folders. Both are built up front, so sizeHint can measure
    // the one that is hidden.
    m_emptyState = new QWidget(content);
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(14);
    empty->addWidget(wrappingLabel(shownText(m_brand.onboardingHeadline), Theme::displayFont(), Theme::textPrimary(), m_emptyState));
    QLabel* body = wrappingLabel(shownText(m_brand.onboardingBody), Theme::bodyFont(), Theme::textSecondary(), m_emptyState);
    body->setMaximumWidth(460);
    empty->addWidget(body);
    empty->addSpacing(4);
    m_chooseFolder = OrvellaButtonStyle::makeButton(QStringLiteral("Choose folder"), true, m_emptyState);
    empty->addWidget(m_chooseFolder, 0, Qt::AlignLeading);
    photos->addWidget(m_emptyState);

    m_folderView = new QWidget(content);
    auto* folder = new QVBoxLayout(m_folderView);
    folder->setContentsMargins(0, 0, 0, 0);
    folder->setSpacing(12);
    auto* headline = new QHBoxLayout;
    m_photosHeadline = new ElidedLabel({}, Qt::ElideMiddle, Theme::displayFont(), Theme::textPrimary(), m_folderView);
    headline->addWidget(m_photosHeadline, 1, Qt::AlignBottom);
    headline->addSpacing(24);
    m_folderButtons = new QWidget(m_folderView);
    auto* folderButtons = new QHBoxLayout(m_folderButtons);
    folderButtons->setContentsMargins(0, 0, 0, 0);
    folderButtons->setSpacing(8);
    m_changeFolder = OrvellaButtonStyle::makeButton(QStringLiteral("Change folder"), false, m_folderButtons);
    m_addAnother = OrvellaButtonStyle::makeButton(QStringLiteral("Add another"), false, m_folderButtons);
    folderButtons->addWidget(m_changeFolder);
    folderButtons->addWidget(m_addAnother);
    headline->addWidget(m_folderButtons, 0, Qt::AlignBottom);
    folder->addLayout(headline);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(3);
    m_photosCount = themedLabel({}, Theme::bodyFont(), Theme::textPrimary(), m_folderView);
    counts->addWidget(m_photosCount);
    m_photosPath = new ElidedLabel({}, Qt::ElideMiddle, Theme::captionFont(), Theme::textMuted(), m_folderView);
    counts->addWidget(m_photosPath);
    folder->addLayout(counts);
    m_scanRow = new QWidget(m_folderView);
    auto* scan = new QVBoxLayout(m_scanRow);
    scan->setContentsMargins(0, 2, 0, 0);
    scan->setSpacing(6);
    auto* progress = new QProgressBar(m_scanRow);
    // An empty range turns the bar into a busy indicator without a percentage; the figures go in
    // the status line below it.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(300);
    progress->setFixedHeight(4);
    QPalette tint = progress->palette();
    tint.setColor(QPalette::Highlight, Theme::textSecondary());
    progress->setPalette(tint);
    scan->addWidget(progress);
    m_scanStatus = themedLabel({}, Theme::captionFont(), Theme::textSecondary(), m_scanRow);
    scan->addWidget(m_scanStatus);
    folder->addWidget(m_scanRow);
    m_scanRow->hide();
    m_scanOpacity = new QGraphicsOpacityEffect(m_scanRow);
    // Starts transparent to match the hidden row, so the first scan fades in from nothing. The row
    // takes ownership of the effect, and the animation changes the effect's opacity, not the row.
    m_scanOpacity->setOpacity(0);
    m_scanRow->setGraphicsEffect(m_scanOpacity);
    m_scanFade = new QPropertyAnimation(m_scanOpacity, "opacity", this);
    m_scanFade->setDuration(scanFadeMilliseconds);
    m_scanFade->setEasingCurve(QEasingCurve::InOutQuad);
    // The row keeps its place while it fades out, so nothing below jumps twice.
    connect(m_scanFade, &QPropertyAnimation::finished, this, [this] {
        // A fade in finishes here as well, and then the row has to stay. The flag holds the latest
        // wish, so only a completed fade out hides it.
        if (!m_scanRowShown)
            m_scanRow->hide();
    });
    // Its line is there before the first count, so the window's size hint counts it, measured
    // with a count in it: a window that opened a pixel short grows, and with no window manager
    // that resize can undo a move made a moment before.
    m_photosCount->setText(QStringLiteral("0"));
    m_photosCount->setMinimumHeight(m_photosCount->sizeHint().height());
    m_photosCount->clear();
    m_thumbnailStrip = new QWidget(m_folderView);
    m_thumbnailRow = new QHBoxLayout(m_thumbnailStrip);
    m_thumbnailRow->setContentsMargins(0, 4, 0, 0);
    m_thumbnailRow->setSpacing(8);
    m_photosMore = themedLabel({}, Theme::captionFont(), Theme::textMuted(), m_thumbnailStrip);
    m_photosMore->setContentsMargins(6, 0, 0, 0);
    // This label and the stretch after it must stay the last two items of the row:
    // refreshThumbnails removes everything before them and inserts the new previews there.
    m_thumbnailRow->addWidget(m_photosMore);
    m_thumbnailRow->addStretch(1);
    folder->addWidget(m_thumbnailStrip);
    photos->addWidget(m_folderView);
    m_folderNotice = wrappingLabel({}, Theme::captionFont(), m_brand.accent, content);
    photos->addWidget(m_folderNotice);
    m_settingsNotice = wrappingLabel({}, Theme::captionFont(), m_brand.accent, content);
    photos->addWidget(m_settingsNotice);

    // Choosing the first folder and changing it later are the same request, with false; only the
    // button for adding another passes true.
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] { m_model.chooseFolders(false); });
    connect(m_changeFolder, &QPushButton::clicked, this, [this] { m_model.chooseFolders(false); });
    connect(m_addAnother, &QPushButton::clicked, this, [this] { m_model.chooseFolders(true); });

    // Display style
    QVBoxLayout* styles = section(QStringLiteral("Display style"), content, *sections);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    const auto& presets = DisplayPreset::all();
    // Cards are stored in the order of the presets, and refresh pairs the two by index again, so
    // m_cards needs a place for each preset.
    for (std::size_t index = 0; index < presets.size(); ++index) {
        // The callback captures its own copy of the id, so it stays valid after this loop's
        // variables are gone.
        const std::string id(presets[index].id);
        m_cards[index] = new PresetCard(presets[index], false, {}, [this, id] { m_model.setSelectedPresetId(id); }, content);
        cards->addWidget(m_cards[index], 1, Qt::AlignTop);
    }
    styles->addLayout(cards);

    // Screens
    QVBoxLayout* screens = section(QStringLiteral("Screens"), content, *sections);
    auto* screensRow = new QHBoxLayout;
    screensRow->setSpacing(14);
    m_everyScreen = new ToggleSwitch(QStringLiteral("Use every screen that's connected"), content);
    screensRow->addWidget(m_everyScreen);
    m_screensLine = themedLabel({}, Theme::captionFont(), Theme::textMuted(), content);
    screensRow->addWidget(m_screensLine);
    screensRow->addStretch(1);
    screens->addLayout(screensRow);
    connect(m_everyScreen, &ToggleSwitch::switched, this, [this](bool on) { m_model.setUseEveryScreen(on); });

    sections->addStretch(1);
    return scroll;
}

QWidget* MainView::buildBottomBar()
{
    auto* bar = new QWidget(this);
    setGround(*bar, Theme::surface());
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(sidePadding, 20, sidePadding, 20);
    column->setSpacing(0);
    m_autoStartHint = themedLabel({}, Theme::captionFont(), Theme::textMuted(), bar);
    m_autoStartHint->setContentsMargins(0, 0, 0, 10);
    column->addWidget(m_autoStartHint);
    if (QWidget* banner = m_services.updateBanner) {
        // The banner is made elsewhere and may be absent. The bar becomes its parent here and so
        // deletes it with the window. Changing the parent hides a widget; refresh makes it visible
        // again while the wall is stopped.
        banner->setParent(bar);
        column->addWidget(banner);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_settings = OrvellaButtonStyle::makeButton(QStringLiteral("Settings…"), false, bar);
    m_export = OrvellaButtonStyle::makeButton(QStringLiteral("Export to a USB stick…"), false, bar);
    OrvellaButtonStyle::dimWhileDisabled(*m_export);
    buttons->addWidget(m_settings);
    buttons->addWidget(m_export);
    buttons->addStretch(1);
    m_startHint = themedLabel({}, Theme::captionFont(), Theme::textMuted(), bar);
    m_startHint->setContentsMargins(0, 0, 4, 0);
    buttons->addWidget(m_startHint);
    m_start = OrvellaButtonStyle::makeButton(QStringLiteral("Start"), true, bar);
    OrvellaButtonStyle::dimWhileDisabled(*m_start);
    // Start and Stop sit side by side in the layout, but refresh shows one at a time, so they
    // appear to share one place.
    m_stop = OrvellaButtonStyle::makeButton(QStringLiteral("Stop"), true, bar);
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    column->addLayout(buttons);
    m_productLine = themedLabel(shownText(m_brand.name), Theme::captionFont(), Theme::textMuted(), bar);
    m_productLine->setContentsMargins(0, 10, 0, 0);
    column->addWidget(m_productLine);

    connect(m_settings, &QPushButton::clicked, this, [this] { m_model.setShowingSettings(true); });
    connect(m_export, &QPushButton::clicked, this, [this] { m_model.beginExport(); });
    connect(m_start, &QPushButton::clicked, this, [this] { m_model.startWall(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_model.stopWall(); });
    return bar;
}

bool MainView::event(QEvent* event)
{
    // Runs whenever the window becomes active, also on return from another program, so the model
    // can look at its folders again. The event still goes on to QWidget, which does its own work
    // for it.
    if (event->type() == QEvent::WindowActivate)
        m_model.recheckFolders();
    return QWidget::event(event);
}

double MainView::startOpacity() const
{
    // The cast does not check the type, so the Start button must carry a QGraphicsOpacityEffect.
    // No effect is set on it here directly; buildBottomBar passes it to dimWhileDisabled, and this
    // method depends on that call.
    return static_cast<const QGraphicsOpacityEffect*>(m_start->graphicsEffect())->opacity();
}

// Sets each widget from the model's present state instead of tracking what changed, so it can be
// called repeatedly and in answer to different signals. Steps that would be costly or visible when
// repeated, the logo's scaling and the scan row's fade, compare with what they did last and skip
// the work.
void MainView::refresh()
{
    const MainViewModel& model = m_model;
    const bool branded = model.showsBrandingOnControlWindow();
    // Any state other than stopped counts as running: the folder buttons, the settings button,
    // Start and the update banner go, and Stop appears.
    const bool stopped = m_model.playback().state() == WallState::stopped;

    // Header
    const std::optional<QImage>& logo = model.logoImage();
    const bool showsLogo = branded && logo && !logo->isNull();
    m_headerLogo->setVisible(showsLogo);
    if (showsLogo) {
        const QSize frame = headerLogoSize(logo->size());
        const qreal ratio = devicePixelRatioF();
        // Identifies the scaled picture by source image, size and pixel ratio. The cache key
        // changes with the image's contents and the ratio can change on another screen; either
        // makes the comparison fail and the logo is scaled anew, while other refreshes reuse the
        // pixmap.
        const ScaledLogo wanted{logo->cacheKey(), frame, ratio};
        if (wanted != m_headerLogoScaled) {
            // The frame already has the logo's proportions, apart from rounding, so the image can
            // be stretched to it exactly. At ratio 2 a frame of 200 by 40 is filled with 400 by 80
            // pixels.
            QImage scaled = logo->scaled(frame * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            m_headerLogo->setPixmap(QPixmap::fromImage(scaled));
            m_headerLogo->setFixedSize(frame);
            m_headerLogoScaled = wanted;
        }
    }
    m_headerName->setText(shownText(branded ? model.branding().resolvedName(m_brand.name) : m_brand.name));
    m_wallStatus->setText(shownText(model.wallStatus()));
    m_wallStatus->setVisible(!model.wallStatus().empty());

    // Photos
    m_emptyState->setVisible(!model.hasFolders());
    m_folderView->setVisible(model.hasFolders());
    m_photosHeadline->setText(shownText(model.photosHeadline()));
    m_folderButtons->setVisible(stopped);
    m_addAnother->setVisible(m_brand.isFeatureEnabled(ShellFeatureFlag::addAnotherFolder));
    m_photosCount->setText(shownText(model.photosCount()));
    m_photosPath->setText(shownText(model.photosPath()));
    showScanRow(model.isScanning());
    m_scanStatus->setText(shownText(model.scanStatus()));
    m_photosMore->setText(shownText(model.photosMore()));
    m_photosMore->setVisible(!model.photosMore().empty());
    m_folderNotice->setText(shownText(model.folderNotice()));
    m_folderNotice->setVisible(!model.folderNotice().empty());
    m_settingsNotice->setText(shownText(model.settingsNotice()));
    m_settingsNotice->setVisible(!model.settingsNotice().empty());

    // Styles and screens
    const auto& presets = DisplayPreset::all();
    for (std::size_t index = 0; index < presets.size(); ++index)
        m_cards[index]->setSelected(model.selectedPresetId() == presets[index].id);
    m_everyScreen->setChecked(model.useEveryScreen());
    m_screensLine->setText(shownText(model.screensLine()));

    // Bottom bar
    const auto hint = model.autoStartHint();
    m_autoStartHint->setVisible(hint.has_value());
    // Without a hint the label is hidden and also emptied, so no old text remains in it.
    m_autoStartHint->setText(shownText(hint.value_or(std::string())));
    if (QWidget* banner = m_services.updateBanner)
        banner->setVisible(stopped);
    m_settings->setVisible(stopped);
    m_export->setEnabled(model.canBeginExport());
    m_startHint->setText(shownText(model.startHint()));
    m_startHint->setVisible(!model.startHint().empty());
    m_start->setVisible(stopped);
    m_stop->setVisible(!stopped);
    m_start->setEnabled(model.canStart());
    m_productLine->setVisible(branded);

    // Comes last, so that a sheet opens over a window that already shows the new state.
    presentSheets();
}

double MainView::scanRowOpacity() const { return m_scanOpacity->opacity(); }

void MainView::showScanRow(bool shown)
{
    // refresh calls this each time, mostly with an unchanged value. Returning here lets a running
    // fade go on instead of restarting it. m_scanRowShown is the state wanted, not the one seen:
    // during a fade out it is already false while the row is still visible.
    if (shown == m_scanRowShown)
        return;
    m_scanRowShown = shown;
    // A scan that ends mid-fade (or starts again) turns round from where the row stands.
    m_scanFade->stop();
    if (shown)
        m_scanRow->show();
    // The fade begins at the present opacity. If a scan ends when the row has reached 0.6, it goes
    // from 0.6 to 0 without a jump, and still takes the full 350 milliseconds.
    m_scanFade->setStartValue(m_scanOpacity->opacity());
    m_scanFade->setEndValue(shown ? 1.0 : 0.0);
    m_scanFade->start();
}

void MainView::refreshThumbnails()
{
    const QList<QImage>& thumbnails = m_model.thumbnails();
    // The two items left are the label and the stretch from buildSections. With five previews the
    // row holds seven items, so the first is taken five times.
    while (m_thumbnailRow->count() > 2) {
        QLayoutItem* item = m_thumbnailRow->takeAt(0);
        // takeAt gives the item to the caller but does not delete the widget it holds, so both are
        // deleted here, the widget first because it is reached through the item.
        delete item->widget();
        delete item;
    }
    // Each preview goes in at its own index, which keeps them in order ahead of the label and the
    // stretch. The position in the accessible name counts from 1.
    for (qsizetype index = 0; index < thumbnails.size(); ++index)
        m_thumbnailRow->insertWidget(int(index), new ThumbnailView(thumbnails[index], int(index) + 1, m_thumbnailStrip));
    m_thumbnailStrip->setVisible(!thumbnails.isEmpty());
    for (PresetCard* card : m_cards)
        card->setThumbnails(thumbnails);
}

// Brings the settings sheet in line with the model's flag: it opens one when the flag is set and
// none is open, and closes the open one when the flag is cleared. In the other cases it does
// nothing, so refresh can call it freely.
void MainView::presentSheets()
{
    if (m_model.isShowingSettings() && !m_settingsSheet && m_services.makeSettingsSheet) {
        QWidget* sheet = m_services.makeSettingsSheet();
        m_settingsSheet = presentSheet(this, sheet, [this] {
            // The pointer is cleared before the model is told. Should that call lead back here
            // through refresh, there is neither a flag nor a sheet left, and both branches are
            // skipped.
            m_settingsSheet = nullptr;
            m_model.setShowingSettings(false);
        });
    } else if (!m_model.isShowingSettings() && m_settingsSheet) {
        QDialog* sheet = m_settingsSheet;
        // Cleared before close for the same reason: anything that runs during the closing finds no
        // sheet to close a second time.
        m_settingsSheet = nullptr;
        sheet->close();
    }
}

void MainView::openExportSheet()
{
    // One export sheet at a time. Without a snapshot from the model, or without an environment to
    // export with, nothing opens.
    if (m_exportSheet || !m_model.exportSnapshot() || !m_services.exportEnvironment)
        return;
    // The export model lives as long as its sheet; a write it started finishes without it.
    auto* exportModel = new ExportBundleViewModel(*m_model.exportSnapshot(), m_services.exportEnvironment());
    auto* sheet = new ExportBundleSheet(*exportModel, m_services.folderChooser, m_brand.accent, [this] { closeExportSheet(); });
    // The sheet needs the model in its constructor, so the model is made first and only then
    // becomes the sheet's child, to be deleted along with it.
    exportModel->setParent(sheet);
    // However the sheet goes (its buttons, Escape, the window manager) the model hears of it.
    m_exportSheet = presentSheet(this, sheet, [this] { closeExportSheet(); });
}

// Reached from the sheet's own callback and from the one given to presentSheet, possibly both for
// one closing. The first call clears the pointer before closing, so a nested or later call returns
// at once and endExport runs once for each sheet.
void MainView::closeExportSheet()
{
    if (!m_exportSheet)
        return;
    QDialog* sheet = m_exportSheet;
    m_exportSheet = nullptr;
    sheet->close();
    m_model.endExport();
}

QStringList MainView::shownTexts() const { return visibleTexts(*this); }

} // namespace orvella
