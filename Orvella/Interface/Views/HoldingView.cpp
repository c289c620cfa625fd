/*
 * Lays out the waiting screen once, in the constructor: a short accent rule, an optional logo, a
 * name and the holding line in one centred column. The static helpers displayName and shownLogo
 * both go through brandingShows, so the logo and the customer's name follow the same condition.
 * Nothing is updated afterwards; other content needs a new view.
 */
#include "Orvella/Interface/Views/HoldingView.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/DecorativeImage.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace orvella {

namespace {
bool brandingShows(const CustomerBranding& branding)
{
    return branding.showOnHoldingScreen && branding.hasContent();
}

QLabel* textLabel(const std::string& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}
} // namespace

std::string HoldingView::displayName(const BrandProfile& brand, const CustomerBranding& branding)
{
    return brandingShows(branding) ? branding.resolvedName(brand.name) : brand.name;
}

std::optional<QImage> HoldingView::shownLogo(const CustomerBranding& branding, const std::optional<QImage>& logo)
{
    // A null image counts as no logo, so the constructor never scales or shows an empty picture.
    return brandingShows(branding) && logo && !logo->isNull() ? logo : std::nullopt;
}

HoldingView::HoldingView(BrandProfile brand, CustomerBranding branding, std::optional<QImage> logo, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Theme::background());
    setPalette(ground);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(spacing);
    column->setContentsMargins(sideMargin, 0, sideMargin, 0);
    // This stretch and the equal one at the end share the spare height, which keeps the column
    // vertically centred.
    column->addStretch(1);

    auto* rule = new QWidget(this);
    rule->setFixedSize(ruleSize);
    rule->setAutoFillBackground(true);
    QPalette ruleColour = rule->palette();
    ruleColour.setColor(QPalette::Window, brand.accent);
    rule->setPalette(ruleColour);
    column->addWidget(rule, 0, Qt::AlignHCenter);

    const std::string name = displayName(brand, branding);
    if (const auto image = shownLogo(branding, logo)) {
        m_logo = new DecorativeImage(this);
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels, then marked with the ratio so that it lays out in logical ones.
        // At ratio 2 the box is 1040 by 240: a square logo becomes 240 by 240 pixels and takes 120
        // by 120 on screen. Small logos are enlarged too.
        QImage fitted = image->scaled(logoBox * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        fitted.setDevicePixelRatio(ratio);
        m_logo->setPixmap(QPixmap::fromImage(fitted));
        m_logo->setAlignment(Qt::AlignCenter);
        m_logo->setContentsMargins(0, 0, 0, 8);
        column->addWidget(m_logo, 0, Qt::AlignHCenter);
    }

    m_name = textLabel(name, Theme::systemFont(58, QFont::Normal, Theme::Design::serif), Theme::textPrimary(), this);
    m_name->setWordWrap(true);
    column->addWidget(m_name);
    m_holdingLine = textLabel(brand.holdingLine, Theme::systemFont(17), Theme::textSecondary(), this);
    column->addWidget(m_holdingLine);
    column->addStretch(1);

    setAccessibleName(QString::fromStdString(name + ". " + brand.holdingLine));
}

} // namespace orvella
