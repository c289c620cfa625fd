/*
 * Paints a centred column on a plain ground: a short rule, a logo if there is one, a name, a
 * waiting line and, if given, a problem text. layout() works out the boxes afresh from the
 * widget's current size, and both paintEvent() and drawnArea() take them from there, so the
 * reported area follows what is painted. Text is measured with the same fonts it is drawn in;
 * changing one without the other would make lines overlap or clip.
 */
#include "Player/Views/PlayerHoldingView.h"

#include "Player/HoldingPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

namespace player {

namespace {
const QColor background = QColor::fromRgb(HoldingPicture::ground);
const QColor nameColour(236, 230, 220);
const QColor mutedColour(154, 146, 135);
const QColor ruleColour(200, 161, 90);
constexpr int spacing = 18;
constexpr int sideInset = 60;
constexpr QSize ruleSize(56, 2);
constexpr QSize logoBounds(520, 120);
constexpr int logoGap = 8;

QFont nameFont()
{
    QFont font(QStringLiteral("serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(58);
    return font;
}

QFont waitingFont()
{
    QFont font;
    font.setPixelSize(17);
    return font;
}
} // namespace

PlayerHoldingView::PlayerHoldingView(std::optional<engine::OpenedBundleBranding> branding, QImage logo, QWidget* parent,
                                     QString problem)
    : QWidget(parent), m_branding(std::move(branding)), m_logo(std::move(logo)), m_problem(std::move(problem))
{
    // Painted text is invisible to screen readers, so the same words go into the accessible name.
    // The members are read here because the parameters have been moved from.
    QString label = displayName() + QStringLiteral(". ") + QString::fromUtf8(waitingLine);
    if (!m_problem.isEmpty())
        label += QStringLiteral(". ") + m_problem;
    setAccessibleName(label);
}

// One gate for both name and logo: when it fails, the product name shows and a logo passed in is
// ignored.
bool PlayerHoldingView::brandingShows() const { return m_branding && m_branding->holding() && m_branding->hasContent(); }

QString PlayerHoldingView::displayName() const
{
    if (brandingShows())
        return QString::fromStdString(m_branding->displayName(productName));
    return QString::fromUtf8(productName);
}

QImage PlayerHoldingView::shownLogo() const { return brandingShows() ? m_logo : QImage(); }

QSize PlayerHoldingView::logoSize(QSize image)
{
    if (image.isEmpty())
        return {};
    // Fits the logo inside the bounds, enlarging small ones too: 2600 x 300 and 260 x 30 both
    // become 520 x 60.
    return image.scaled(logoBounds, Qt::KeepAspectRatio);
}

PlayerHoldingView::Layout PlayerHoldingView::layout() const
{
    Layout placed;
    // At least 1, so that a window narrower than the two insets still gives a valid box to wrap
    // in.
    const int columnWidth = std::max(1, width() - 2 * sideInset);
    const QSize logoShown = logoSize(shownLogo().size());
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics waitingMetrics(waitingFont());
    // The huge height leaves room for however many lines the name wraps to; the flags match those
    // in paintEvent() so that it wraps alike there.
    const QRect nameBox = nameMetrics.boundingRect(QRect(0, 0, columnWidth, 100000),
                                                   Qt::AlignHCenter | Qt::TextWordWrap, displayName());
    const int waitingHeight = waitingMetrics.height();
    const QRect problemBox = m_problem.isEmpty() ? QRect()
        : waitingMetrics.boundingRect(QRect(0, 0, columnWidth, 100000), Qt::AlignHCenter | Qt::TextWordWrap, m_problem);

    int total = ruleSize.height() + spacing + nameBox.height() + spacing + waitingHeight;
    if (!m_problem.isEmpty())
        total += spacing + problemBox.height();
    if (!logoShown.isEmpty())
        total += logoShown.height() + logoGap + spacing;
    // Must add up the same parts as the steps below, or the column sits off centre. At height 1080
    // with a 68 high name, a 20 high waiting line and nothing else, total is 2 + 18 + 68 + 18 + 20
    // = 126 and y is 477, leaving 477 below as well.
    int y = (height() - total) / 2;

    placed.rule = QRect(QPoint((width() - ruleSize.width()) / 2, y), ruleSize);
    y += ruleSize.height() + spacing;
    if (!logoShown.isEmpty()) {
        placed.logo = QRect(QPoint((width() - logoShown.width()) / 2, y), logoShown);
        y += logoShown.height() + logoGap + spacing;
    }
    placed.name = QRect(sideInset, y, columnWidth, nameBox.height());
    y += nameBox.height() + spacing;
    placed.waiting = QRect(sideInset, y, columnWidth, waitingHeight);
    if (!m_problem.isEmpty()) {
        y += waitingHeight + spacing;
        placed.problem = QRect(sideInset, y, columnWidth, problemBox.height());
    }
    return placed;
}

QRect PlayerHoldingView::drawnArea() const
{
    const Layout placed = layout();
    // Glyphs may reach a little past their boxes.
    constexpr int overhang = 8;
    // A null box adds nothing to the union, so an absent logo or problem does not stretch it.
    return (placed.rule | placed.logo | placed.name | placed.waiting | placed.problem)
               .adjusted(-overhang, -overhang, overhang, overhang)
        & rect();
}

void PlayerHoldingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The logo is scaled from its full image as it is drawn, which would look jagged without this.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), background);

    const Layout placed = layout();
    painter.fillRect(placed.rule, ruleColour);
    if (!placed.logo.isEmpty())
        painter.drawImage(placed.logo, shownLogo());
    painter.setFont(nameFont());
    painter.setPen(nameColour);
    painter.drawText(placed.name, Qt::AlignHCenter | Qt::TextWordWrap, displayName());
    painter.setFont(waitingFont());
    painter.setPen(mutedColour);
    painter.drawText(placed.waiting, Qt::AlignHCenter, QString::fromUtf8(waitingLine));
    if (!m_problem.isEmpty()) {
        // Only the pen changes: the problem was measured in the waiting font, which is still set.
        painter.setPen(nameColour);
        painter.drawText(placed.problem, Qt::AlignHCenter | Qt::TextWordWrap, m_problem);
    }
}

} // namespace player
