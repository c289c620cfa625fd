/*
 * Builds the form where a person picks a logo, a display name, the places the branding shows and
 * the look of the corner mark. Data runs in a circle: a control's signal reaches edit(), which
 * copies the branding last given, changes one value and emits the copy; the owner stores it and
 * calls setContents(), which redraws the controls from the result. The shared state is m_contents,
 * replaced in setContents() and read by edit(). The constructor therefore creates every control
 * first, connects them, and ends with a first setContents() call. Small helpers above it supply
 * the logo well, cards, labels and sliders.
 */
#include "Orvella/Interface/Views/BrandSettingsSection.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/FocusRing.h"
#include "Orvella/Interface/Views/BrandOverlayPreview.h"
#include "Orvella/Interface/Views/ImageDrawing.h"
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"
#include "Orvella/Interface/Views/SectionLabel.h"
#include "Orvella/Interface/Views/SurfacePanel.h"
#include "Orvella/Interface/Views/ElidedLabel.h"
#include "Orvella/Interface/Views/ThemedLabel.h"
#include "Orvella/Interface/Views/ToggleSwitch.h"
#include "Orvella/Model/Branding/BrandProfile.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace orvella {

namespace {

// One step of the fade slider as an opacity. The slider runs from 3 to 20, so it covers 0.15 to
// 1.0; position 12 stores 0.6 and reads "60%". Writing multiplies by this step and setContents
// divides by it, so both must use the same value.
constexpr double fadeStep = 0.05;

// The logo on a checkerboard, so a transparent background can be seen.
class LogoWell final : public QWidget {
public:
    static constexpr int side = 64;
    static constexpr double radius = 3;

    explicit LogoWell(QWidget* parent) : QWidget(parent) { setFixedSize(side, side); }

    // Passing nothing empties the well. The scaled copy isn't cleared here: scaledLogo compares
    // image keys and replaces it when another logo is next painted.
    void setLogo(std::optional<QImage> logo)
    {
        m_logo = std::move(logo);
        setAccessibleName(m_logo ? QStringLiteral("The chosen logo") : QStringLiteral("No logo"));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF bounds = rect();
        QPainterPath shape;
        shape.addRoundedRect(bounds, radius, radius);
        // The order of painting matters: ground, checkerboard and logo are laid over one another
        // inside the rounded clip, and the hairline comes last so that nothing covers it.
        painter.fillPath(shape, Theme::surfaceRaised());
        painter.setClipPath(shape);
        // Squares of 8 divide the 64 point side evenly, so the board has 8 columns and 8 rows with
        // none cut off.
        for (const QRectF& square : TransparencyChecker::filledSquares(bounds.size(), 8))
            painter.fillRect(square, Theme::background());
        if (m_logo && !m_logo->isNull()) {
            // Five points are kept free on each side, which leaves 64 - 10 = 54 for the logo.
            const QRectF target = fittedRect(m_logo->size(), bounds.adjusted(5, 5, -5, -5));
            painter.drawImage(target, scaledLogo(target.size()));
        }
        // The border is stroked without the clip, whose edge would otherwise cut into the line's
        // outer rim.
        painter.setClipping(false);
        QPainterPath border;
        border.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.strokePath(border, QPen(Theme::hairline(), 1));
    }

private:
    // A logo of a few thousand pixels drawn straight into 54 loses whole lines; made once at
    // the size shown, averaged over every pixel, it reads as the logo.
    const QImage& scaledLogo(QSizeF shown)
    {
        // m_logo must hold an image here; paintEvent checks that before it calls. The ratio turns
        // points into device pixels: 54 × 27 points at a ratio of 2 become 108 × 54 pixels. It is
        // read at each paint, so moving to a screen with another ratio makes a new copy.
        const qreal ratio = devicePixelRatioF();
        // A very long, thin logo can round to a height of 0, and scaling to that would give a null
        // image, so each side is at least 1 pixel.
        const QSize pixels = (shown * ratio).toSize().expandedTo({1, 1});
        // Copies of an unchanged QImage share their cache key, so being handed the same logo again
        // after each edit costs no new scaling.
        if (m_scaled.size() != pixels || m_scaledKey != m_logo->cacheKey()) {
            // The size asked for is already fitted, so it is taken exactly. Letting Qt keep the
            // proportions could return an image a pixel smaller than asked, and the size test
            // above would then fail at each paint.
            m_scaled = m_logo->scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaledKey = m_logo->cacheKey();
        }
        m_scaled.setDevicePixelRatio(ratio);
        return m_scaled;
    }

    std::optional<QImage> m_logo;
    QImage m_scaled;
    // The starting value is not relied on: the empty m_scaled has no size, so the first paint
    // makes a copy whatever the key.
    qint64 m_scaledKey = 0;
};

// Adding the card to the layout also makes the section its parent, so the parent it was created
// with lasts only until this call.
QWidget* titledSection(const QString& title, QWidget* card, QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionLabel(title, section));
    column->addWidget(card);
    return section;
}

// Hands back two things: the panel, which goes to titledSection, and through `column` its layout,
// which the caller fills. The panel owns the layout.
SurfacePanel* card(int spacing, QWidget* parent, QVBoxLayout*& column)
{
    auto* panel = new SurfacePanel(parent);
    column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(spacing);
    return panel;
}

QLabel* valueLabel(QWidget* parent)
{
    // The system fonts draw their digits at one width already.
    QLabel* label = themedLabel({}, Theme::captionFont(), Theme::textSecondary(), parent);
    // A fixed width keeps the slider beside it from changing length as the text goes from "5%" to
    // "100%".
    label->setFixedWidth(38);
    label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    return label;
}

QLabel* rowLabel(const QString& text, const QColor& colour, QWidget* parent)
{
    QLabel* label = themedLabel(text, Theme::captionFont(), colour, parent);
    // The same width for each title makes the controls in the rows below one another start at one
    // edge.
    label->setFixedWidth(52);
    return label;
}

QSlider* accentSlider(int minimum, int maximum, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    // Qt's default page step of 10 would take the size slider from 3 to 13 at one click in its
    // groove; here a page is one step too.
    slider->setPageStep(1);
    slider->setMinimumWidth(130);
    showFocusRingOn(*slider, 4);
    return slider;
}

} // namespace

CornerTile::CornerTile(OverlayCorner corner, QWidget* parent) : QAbstractButton(parent), m_corner(corner)
{
    setCheckable(true);
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // Indexed by the corner's numeric value, so the names must stand in the order of the enum's
    // values. The same holds for the slots of m_corners.
    static const char* const names[] = {"Top left", "Top right", "Bottom left", "Bottom right"};
    setAccessibleName(QString::fromLatin1(names[std::size_t(corner)]));
}

// This is how a tile becomes checked: nextCheckState is empty, so a click only emits clicked. The
// tile lights up once the owner has stored the corner and setContents comes round.
void CornerTile::setSelected(bool selected)
{
    setChecked(selected);
    update();
}

QRectF CornerTile::markRect() const
{
    const QSizeF mark(8, 6);
    const bool left = m_corner == OverlayCorner::topLeft || m_corner == OverlayCorner::bottomLeft;
    const bool top = m_corner == OverlayCorner::topLeft || m_corner == OverlayCorner::topRight;
    // The mark lies 5 points from the two edges of its corner. In a tile of 34, the bottom right
    // one starts at x = 34 - 5 - 8 = 21 and y = 34 - 5 - 6 = 23, and ends at 29 on both axes.
    return {QPointF(left ? 5 : side - 5 - mark.width(), top ? 5 : side - 5 - mark.height()), mark};
}

void CornerTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, 2, 2);
    painter.fillPath(shape, Theme::background());
    QPainterPath mark;
    mark.addRoundedRect(markRect(), 1, 1);
    painter.fillPath(mark, isChecked() ? Theme::accent(*this) : Theme::textSecondary());
    const double width = isChecked() ? 1.5 : 1;
    QPainterPath border;
    // The path moves in by half the line's width, so the thicker line of a chosen tile grows
    // inwards and isn't cut off at the tile's edge. Its radius is then 2 - 0.75 = 1.25, against
    // 1.5 for the others.
    border.addRoundedRect(bounds.adjusted(width / 2, width / 2, -width / 2, -width / 2), 2 - width / 2, 2 - width / 2);
    painter.strokePath(border, QPen(isChecked() ? Theme::accent(*this) : Theme::hairline(), width));
    if (showsFocus(*this))
        drawFocusRing(painter, bounds, 2, Theme::accent(*this));
}

QString BrandSettingsSection::displayNameHint(const QString& productName)
{
    return QStringLiteral("Shown on the waiting screen in place of ") + productName +
           QStringLiteral(". Leave it blank to keep the ") + productName + QStringLiteral(" name.");
}

QString BrandSettingsSection::sizeText(double sizePercent)
{
    // Cuts off the fraction, as setContents does for the slider, so 7.9 reads "7%" beside a slider
    // at 7. NaN and infinity have no integer value and read "0%".
    return QString::number(std::isfinite(sizePercent) ? qint64(std::trunc(sizePercent)) : 0) + QLatin1Char('%');
}

QString BrandSettingsSection::fadeText(double opacity)
{
    // Rounded, not cut off: 0.29 * 100 comes out just below 29 in binary floating point and would
    // otherwise read "28%".
    return QString::number(std::isfinite(opacity) ? qint64(std::round(opacity * 100)) : 0) + QLatin1Char('%');
}

QString BrandSettingsSection::marginText(double marginPercent)
{
    return sizeText(marginPercent);
}

// The brand is read only during construction; no reference to it is kept, so it need not outlive
// the section.
BrandSettingsSection::BrandSettingsSection(const BrandProfile& brand, QWidget* parent) : QWidget(parent)
{
    const QString product = QString::fromStdString(brand.name);
    auto* sections = new QVBoxLayout(this);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(26);

    // Logo
    QVBoxLayout* logoColumn = nullptr;
    SurfacePanel* logoCard = card(0, this, logoColumn);
    auto* logoRow = new QHBoxLayout;
    logoRow->setSpacing(14);
    auto* well = new LogoWell(logoCard);
    well->setLogo(std::nullopt);
    // Held as a plain QWidget because LogoWell is local to this source file and the header can't
    // name it. setContents casts it back, so nothing but a LogoWell may be stored here.
    m_logoWell = well;
    logoRow->addWidget(m_logoWell, 0, Qt::AlignTop);
    auto* logoText = new QVBoxLayout;
    logoText->setSpacing(8);
    // Shortening in the middle keeps both the start of a long file name and its extension in view.
    m_logoName = new ElidedLabel(QStringLiteral("No logo chosen"), Qt::ElideMiddle, Theme::bodyFont(),
                                 Theme::textPrimary(), logoCard);
    logoText->addWidget(m_logoName);
    m_logoLine = wrappingLabel({}, Theme::captionFont(), Theme::textMuted(), logoCard);
    logoText->addWidget(m_logoLine);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 0);
    buttons->setSpacing(8);
    m_choose = OrvellaButtonStyle::makeButton(QStringLiteral("Choose…"), false, logoCard);
    m_remove = OrvellaButtonStyle::makeButton(QStringLiteral("Remove"), false, logoCard);
    OrvellaButtonStyle::dimWhileDisabled(*m_remove);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    logoText->addLayout(buttons);
    logoRow->addLayout(logoText, 1);
    logoColumn->addLayout(logoRow);
    QLabel* formats = wrappingLabel(QStringLiteral("PNG, JPEG, GIF, BMP, TIFF or WebP. A transparent background looks best."),
                                    Theme::captionFont(), Theme::textMuted(), logoCard);
    formats->setContentsMargins(0, 10, 0, 0);
    logoColumn->addWidget(formats);
    sections->addWidget(titledSection(QStringLiteral("Logo"), logoCard, this));
    // Both buttons only pass the request on. The owner picks or removes the file and then reports
    // the result through setContents.
    connect(m_choose, &QAbstractButton::clicked, this, &BrandSettingsSection::chooseLogoRequested);
    connect(m_remove, &QAbstractButton::clicked, this, &BrandSettingsSection::removeLogoRequested);

    // Name
    QVBoxLayout* nameColumn = nullptr;
    SurfacePanel* nameCard = card(8, this, nameColumn);
    m_nameField = new QLineEdit(nameCard);
    m_nameField->setFont(Theme::bodyFont());
    m_nameField->setPlaceholderText(product);
    m_nameField->setAccessibleName(QStringLiteral("Name"));
    showFocusRingOn(*m_nameField, 4);
    nameColumn->addWidget(m_nameField);
    m_nameHint = wrappingLabel(displayNameHint(product), Theme::captionFont(), Theme::textMuted(), nameCard);
    nameColumn->addWidget(m_nameHint);
    sections->addWidget(titledSection(QStringLiteral("Name"), nameCard, this));
    // textEdited fires for a person's typing but not for setText, so refilling the field doesn't
    // come back as an edit. Each keystroke sends the raw text, and an emptied field sends an empty
    // string rather than no value.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit([&text](CustomerBranding& branding) { branding.displayName = text.toStdString(); });
    });
    // Once the person leaves the field it shows the name as it was stored.
    connect(m_nameField, &QLineEdit::editingFinished, this, [this] { setContents(m_contents); });

    // Where it appears
    QVBoxLayout* whereColumn = nullptr;
    SurfacePanel* whereCard = card(10, this, whereColumn);
    m_onHolding = new ToggleSwitch(QStringLiteral("On the waiting screen"), whereCard);
    m_onControlWindow = new ToggleSwitch(QStringLiteral("On this window"), whereCard);
    m_onSlideshow = new ToggleSwitch(QStringLiteral("On the slideshow itself"), whereCard);
    whereColumn->addWidget(m_onHolding);
    whereColumn->addWidget(m_onControlWindow);
    auto* overlaySwitch = new QVBoxLayout;
    overlaySwitch->setSpacing(4);
    overlaySwitch->addWidget(m_onSlideshow);
    m_chooseFirst = themedLabel(QStringLiteral("Choose a logo first"), Theme::captionFont(), Theme::textMuted(), whereCard);
    overlaySwitch->addWidget(m_chooseFirst);
    whereColumn->addLayout(overlaySwitch);
    sections->addWidget(titledSection(QStringLiteral("Where it appears"), whereCard, this));
    connect(m_onHolding, &ToggleSwitch::switched, this,
            [this](bool on) { edit([on](CustomerBranding& branding) { branding.showOnHoldingScreen = on; }); });
    connect(m_onControlWindow, &ToggleSwitch::switched, this,
            [this](bool on) { edit([on](CustomerBranding& branding) { branding.showOnControlWindow = on; }); });
    connect(m_onSlideshow, &ToggleSwitch::switched, this,
            [this](bool on) { edit([on](CustomerBranding& branding) { branding.overlay.enabled = on; }); });

    // On the slideshow
    QVBoxLayout* markColumn = nullptr;
    SurfacePanel* markCard = card(0, this, markColumn);
    // Holds everything that is disabled and dimmed while the mark is off. The note under it is a
    // child of the card instead, so it stays fully legible.
    m_overlayRow = new QWidget(markCard);
    auto* markRow = new QHBoxLayout(m_overlayRow);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(20);
    auto* controls = new QVBoxLayout;
    controls->setSpacing(14);
    auto* cornerGroup = new QVBoxLayout;
    cornerGroup->setSpacing(7);
    cornerGroup->addWidget(themedLabel(QStringLiteral("Corner"), Theme::captionFont(), Theme::textSecondary(), m_overlayRow));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    for (const OverlayCorner corner :
         {OverlayCorner::topLeft, OverlayCorner::topRight, OverlayCorner::bottomLeft, OverlayCorner::bottomRight}) {
        auto* tile = new CornerTile(corner, m_overlayRow);
        // The slot is the corner's numeric value, which must lie between 0 and 3; cornerTile()
        // looks tiles up the same way.
        m_corners[std::size_t(corner)] = tile;
        tiles->addWidget(tile);
        // The tile already chosen writes and saves again, like any other.
        connect(tile, &QAbstractButton::clicked, this,
                [this, corner] { edit([corner](CustomerBranding& branding) { branding.overlay.corner = corner; }); });
    }
    tiles->addStretch(1);
    cornerGroup->addLayout(tiles);
    controls->addLayout(cornerGroup);

    // The row has no parent until addLayout takes it over, so each result must be added to a
    // layout at once. The title doubles as the slider's name for screen readers.
    const auto sliderRow = [this](const QString& title, QSlider* slider, QLabel* value) {
        slider->setAccessibleName(title);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(rowLabel(title, Theme::textSecondary(), m_overlayRow));
        row->addWidget(slider, 1);
        row->addWidget(value);
        return row;
    };
    // Whole percent. Setting the range already moves the slider from 0 to 3, which goes unnoticed
    // because valueChanged is connected only further down.
    m_size = accentSlider(3, 15, m_overlayRow);
    m_sizeValue = valueLabel(m_overlayRow);
    controls->addLayout(sliderRow(QStringLiteral("Size"), m_size, m_sizeValue));
    m_fade = accentSlider(3, 20, m_overlayRow);
    m_fadeValue = valueLabel(m_overlayRow);
    controls->addLayout(sliderRow(QStringLiteral("Fade"), m_fade, m_fadeValue));
    auto* marginRow = new QHBoxLayout;
    marginRow->setSpacing(10);
    marginRow->addWidget(rowLabel(QStringLiteral("Margin"), Theme::textMuted(), m_overlayRow));
    m_margin = new QSpinBox(m_overlayRow);
    m_margin->setRange(1, 5);
    m_margin->setSuffix(QStringLiteral("%"));
    m_margin->setFont(Theme::captionFont());
    m_margin->setAccessibleName(QStringLiteral("Margin"));
    marginRow->addWidget(m_margin);
    marginRow->addWidget(themedLabel(QStringLiteral("advanced"), Theme::captionFont(), Theme::textMuted(), m_overlayRow));
    marginRow->addStretch(1);
    controls->addLayout(marginRow);
    markRow->addLayout(controls, 1);

    auto* previewColumn = new QVBoxLayout;
    previewColumn->setSpacing(6);
    m_preview = new BrandOverlayPreview(std::nullopt, {}, std::nullopt, m_overlayRow);
    previewColumn->addWidget(m_preview);
    previewColumn->addWidget(themedLabel(QStringLiteral("Live preview"), Theme::captionFont(), Theme::textMuted(), m_overlayRow));
    previewColumn->addStretch(1);
    markRow->addLayout(previewColumn);
    // The row owns the effect. setContents fetches it with graphicsEffect() and casts it without a
    // check, so replacing it with another kind of effect means changing that cast as well.
    m_overlayRow->setGraphicsEffect(new QGraphicsOpacityEffect(m_overlayRow));
    markColumn->addWidget(m_overlayRow);
    QLabel* markNote = wrappingLabel(QStringLiteral("A small mark in one corner of every screen, over the photographs."),
                                     Theme::captionFont(), Theme::textMuted(), markCard);
    markNote->setContentsMargins(0, 10, 0, 0);
    markColumn->addWidget(markNote);
    sections->addWidget(titledSection(QStringLiteral("On the slideshow"), markCard, this));
    sections->addStretch(1);

    // Only a person's moves write: setContents sets the controls with their signals blocked.
    connect(m_size, &QSlider::valueChanged, this,
            [this](int value) { edit([value](CustomerBranding& branding) { branding.overlay.sizePercent = value; }); });
    connect(m_fade, &QSlider::valueChanged, this, [this](int value) {
        edit([value](CustomerBranding& branding) { branding.overlay.opacity = value * fadeStep; });
    });
    connect(m_margin, &QSpinBox::valueChanged, this, [this](int value) {
        edit([value](CustomerBranding& branding) { branding.overlay.marginPercent = value; });
    });
    // Return also ends an edit while the box keeps the focus. setContents leaves a focused box
    // alone, so restoring the stored value waits until the focus has gone.
    connect(m_margin, &QSpinBox::editingFinished, this, [this] {
        if (!m_margin->hasFocus())
            setContents(m_contents);
    });

    // Has to stay last, since it reaches into the controls, tiles, preview and opacity effect
    // created above.
    setContents({CustomerBranding{}, std::nullopt, QStringLiteral("No logo chosen"), std::nullopt});
}

// Changes a copy and leaves m_contents as it was. The owner has to return the stored branding
// through setContents before the next edit; otherwise that edit starts from the old branding and
// drops this one.
void BrandSettingsSection::edit(const std::function<void(CustomerBranding&)>& change)
{
    CustomerBranding edited = m_contents.branding;
    change(edited);
    emit brandingEdited(edited);
}

void BrandSettingsSection::setContents(const Contents& contents)
{
    // Both editingFinished handlers pass m_contents itself. The assignment then changes nothing,
    // and the call serves to put the controls back to what is stored.
    m_contents = contents;
    const CustomerBranding& branding = contents.branding;
    const BrandOverlayConfig& overlay = branding.overlay;
    // Judged by the stored file, not by the image: a logo that has a file but no picture to show
    // can still be removed.
    const bool hasLogoFile = branding.logoFile.has_value();

    static_cast<LogoWell*>(m_logoWell)->setLogo(contents.logoImage);
    m_logoName->setText(branding.logoOriginalName ? QString::fromStdString(*branding.logoOriginalName)
                                                  : QStringLiteral("No logo chosen"));
    m_logoLine->setText(contents.logoLine);
    // Hidden when empty, so the layout gives it neither a line nor the spacing around it.
    m_logoLine->setVisible(!contents.logoLine.isEmpty());
    m_remove->setEnabled(hasLogoFile);

    // While someone types, the field keeps their text as long as it stores as the same name:
    // a trailing space or a cursor in the middle must survive the round trip.
    const QString stored = QString::fromStdString(branding.displayName.value_or(std::string()));
    CustomerBranding typed;
    typed.displayName = m_nameField->text().toStdString();
    const bool typingSameName =
        m_nameField->hasFocus() && typed.normalized().displayName.value_or(std::string()) == stored.toStdString();
    // Text that already matches is left alone because setText moves the cursor to the end and
    // clears the undo history. A focused field is still overwritten when its normalized text
    // differs from the stored name.
    if (!typingSameName && m_nameField->text() != stored) {
        const QSignalBlocker blocker(m_nameField);
        m_nameField->setText(stored);
    }

    m_onHolding->setChecked(branding.showOnHoldingScreen);
    m_onControlWindow->setChecked(branding.showOnControlWindow);
    m_onSlideshow->setChecked(overlay.enabled);
    m_onSlideshow->setEnabled(hasLogoFile);
    m_chooseFirst->setVisible(!hasLogoFile);

    // Disabling the row disables its children too, so tiles, sliders and margin box take no input
    // while the mark is off. The opacity only makes that visible.
    m_overlayRow->setEnabled(overlay.enabled);
    static_cast<QGraphicsOpacityEffect*>(m_overlayRow->graphicsEffect())->setOpacity(overlay.enabled ? 1 : 0.4);
    // The tiles belong to no button group; this loop is what keeps a single one chosen, by setting
    // or clearing each.
    for (CornerTile* tile : m_corners)
        tile->setSelected(tile->corner() == overlay.corner);
    {
        // A stored value the slider cannot hold is shown as it is and kept until moved.
        const QSignalBlocker sizeBlocker(m_size);
        const QSignalBlocker fadeBlocker(m_fade);
        const QSignalBlocker marginBlocker(m_margin);
        // A stored 20 stops at the slider's end of 15, and the blocked signal keeps that 15 from
        // being written back. A size that isn't finite shows at the minimum, 3.
        m_size->setValue(std::isfinite(overlay.sizePercent) ? int(std::trunc(overlay.sizePercent)) : 3);
        // The division can land just under a whole step, as 0.15 / 0.05 may give slightly less
        // than 3, so it is rounded. A stored 0.33 is 6.6 steps and shows at 7.
        m_fade->setValue(std::isfinite(overlay.opacity) ? int(std::lround(overlay.opacity / fadeStep)) : 3);
        // Setting a spin box rewrites its text: a margin being typed keeps what is typed until
        // it is committed, and leaving the box shows the stored value again.
        const int margin = std::isfinite(overlay.marginPercent) ? int(std::trunc(overlay.marginPercent)) : 1;
        if (!m_margin->hasFocus() && m_margin->value() != margin)
            m_margin->setValue(margin);
    }
    // The texts come from the stored values, not from the sliders, so a size of 20 reads "20%"
    // while its slider rests at 15.
    m_sizeValue->setText(sizeText(overlay.sizePercent));
    m_fadeValue->setText(fadeText(overlay.opacity));
    m_preview->setContents(contents.logoImage, overlay, contents.sample);
}

} // namespace orvella
