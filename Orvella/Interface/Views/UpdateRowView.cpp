/*
 * Shows the progress of an update as a banner that comes and goes with the controller's state.
 * content() turns a state into texts and flags, or into nothing when the row should be hidden, and
 * refresh puts the result into widgets that the constructor made once. The buttons only call the
 * controller; the banner changes when stateChanged runs refresh. Visibility joins two conditions,
 * what the window allows and whether there is content, so both setVisible and refresh work it out.
 */
#include "Orvella/Interface/Views/UpdateRowView.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/ElidedLabel.h"
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"
#include "Orvella/Interface/Views/ShownText.h"
#include "Orvella/Interface/Views/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvella {

namespace {
constexpr double bannerRadius = 3;
constexpr int detailLines = 2;
} // namespace

// Depends on nothing but the state, so hasContent and refresh cannot disagree about the same one.
// The two flags after the progress say whether the bar runs without a known amount and whether the
// buttons show.
std::optional<UpdateRowView::Content> UpdateRowView::content(const UpdateRowState& state)
{
    using Kind = UpdateRowState::Kind;
    const QString update = QStringLiteral("UPDATE AVAILABLE");
    switch (state.kind) {
    case Kind::available:
        return Content{update, QStringLiteral("Version ") + shownText(state.version), shownText(state.notes), std::nullopt, false,
                       true, QStringLiteral("Install and restart")};
    case Kind::downloading:
        // With no progress reported yet the bar is marked indeterminate; once a fraction is known,
        // that is shown instead.
        return Content{update, QStringLiteral("Downloading version ") + shownText(state.version) + QStringLiteral("…"), {},
                       state.progress, !state.progress.has_value(), false, {}};
    case Kind::extracting:
        return Content{update, QStringLiteral("Preparing version ") + shownText(state.version) + QStringLiteral("…"), {},
                       std::nullopt, true, false, {}};
    case Kind::readyToInstall:
        return Content{update, QStringLiteral("Version ") + shownText(state.version) + QStringLiteral(" is ready"), {},
                       std::nullopt, false, true, QStringLiteral("Restart now")};
    case Kind::failed:
        // A failure has neither a bar nor buttons, only its message as the headline.
        return Content{QStringLiteral("UPDATE"), shownText(state.message), {}, std::nullopt, false, false, {}};
    case Kind::hidden:
        break;
    }
    return std::nullopt;
}

// The controller is kept by reference and must outlive the row. The closing refresh is needed
// because stateChanged tells only of later changes.
UpdateRowView::UpdateRowView(UpdateRowController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    // 18 points under the banner part it from the buttons below.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 18);
    m_banner = new QWidget(this);
    outer->addWidget(m_banner);
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(16);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    QFont eyebrowFont = Theme::labelFont();
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    m_eyebrow = themedLabel({}, eyebrowFont, Theme::textMuted(), m_banner);
    column->addWidget(m_eyebrow);
    // A failed update says why in a sentence of its own, which is read whole, however long.
    m_headline = wrappingLabel({}, Theme::cardTitleFont(), Theme::textPrimary(), m_banner);
    column->addWidget(m_headline);
    // Release notes come from the feed: plain text, cut to two lines.
    m_detail = new ElidedLabel({}, Qt::ElideRight, Theme::captionFont(), Theme::textMuted(), m_banner);
    m_detail->setMaximumLines(detailLines);
    column->addWidget(m_detail);
    m_progress = new QProgressBar(m_banner);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    m_progress->setFixedHeight(6);
    column->addSpacing(2);
    column->addWidget(m_progress);
    row->addLayout(column, 1);
    row->addSpacing(12);

    m_actions = new QWidget(m_banner);
    auto* actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    // Keeps the buttons at their own width, so the text column takes the rest.
    m_actions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_action = new QPushButton(m_actions);
    OrvellaButtonStyle::apply(*m_action, false);
    actions->addWidget(m_action, 0, Qt::AlignTrailing);
    m_notNow = new QPushButton(QStringLiteral("Not now"), m_actions);
    m_notNow->setFlat(true);
    m_notNow->setFont(Theme::captionFont());
    m_notNow->setCursor(Qt::PointingHandCursor);
    m_notNow->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                .arg(Theme::textMuted().name()));
    actions->addWidget(m_notNow, 0, Qt::AlignTrailing);
    row->addWidget(m_actions, 0, Qt::AlignTop);

    connect(m_action, &QPushButton::clicked, this, [this] { m_controller.install(); });
    connect(m_notNow, &QPushButton::clicked, this, [this] { m_controller.dismiss(); });
    connect(&m_controller, &UpdateRowController::stateChanged, this, &UpdateRowView::refresh);
    refresh();
}

// Finds the greatest height the row needs at this width by filling a probe with long texts and
// measuring it twice, once as an available update and once as a failure. Neither is taller at
// every width, so the larger counts.
int UpdateRowView::tallestHeight(int width)
{
    // Laid out for real, off the screen: a banner held by a hidden parent never shows.
    QWidget holder;
    const auto controller = UpdateRowController::inert();
    auto* probe = new UpdateRowView(*controller, &holder);
    std::string notes;
    // Adds a sentence of 52 characters until there are at least 2000, which takes 39 rounds and
    // gives 2028; the detail label still shows no more than detailLines of it.
    while (notes.size() < 2000)
        notes += "Notes long enough to fill both lines of the banner. ";
    const auto measured = [probe, width] {
        // No event loop runs between the change of text and the measuring, so the layout is
        // brought up to date by hand.
        probe->layout()->activate();
        return probe->hasHeightForWidth() ? probe->heightForWidth(width) : probe->sizeHint().height();
    };
    controller->updateFound("0.0.0", notes, true, [](UpdateChoice) {});
    const int update = measured();
    // A failure's reason, in the larger type of the headline, of two lines.
    controller->failureStep(notes.substr(0, std::size_t(width / 4)));
    return std::max(update, measured());
}

bool UpdateRowView::hasContent() const { return content(m_controller.state()).has_value(); }

// Stores the wish even when there is nothing to show, so that refresh can bring the row up later,
// once an update turns up.
void UpdateRowView::setVisible(bool visible)
{
    // The window's say (hidden while the wall is up) and the row's own both count.
    m_allowed = visible;
    QWidget::setVisible(visible && hasContent());
}

void UpdateRowView::refresh()
{
    const auto shown = content(m_controller.state());
    // Calls the base class on purpose: the row's own setVisible would overwrite m_allowed, and a
    // row hidden for lack of content could not come back by itself.
    QWidget::setVisible(m_allowed && shown.has_value());
    if (!shown)
        return;
    m_eyebrow->setText(shown->eyebrow);
    m_headline->setText(shown->headline);
    m_detail->setText(shown->detail);
    m_detail->setVisible(!shown->detail.isEmpty());
    m_progress->setVisible(shown->progress.has_value() || shown->isIndeterminate);
    if (shown->progress) {
        m_progress->setRange(0, 1000);
        // The bar counts in thousandths: 0.5 gives 500, and a fraction above 1 is held at 1000.
        m_progress->setValue(int(std::clamp(*shown->progress, 0.0, 1.0) * 1000));
    } else {
        // An empty range makes QProgressBar show a busy bar. States without a bar pass here too,
        // where it is hidden already.
        m_progress->setRange(0, 0);
    }
    m_actions->setVisible(shown->showsActions);
    m_action->setText(shown->actionTitle);
}

// Painted by the row and not by m_banner, whose geometry leaves out the bottom margin, so the gap
// below the banner stays clear.
void UpdateRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::surface());
    painter.drawRoundedRect(QRectF(m_banner->geometry()), bannerRadius, bannerRadius);
}

} // namespace orvella
