/*
 * Builds the cards laid over a slideshow (a shortcut list, a collage introduction and a
 * multi-monitor tip) and animates them from the scheduler's clock. The constructors fill a painted
 * frame with labels and rows from the helpers at the top, and the frame carries a
 * PhotoLayerEffect. From then on animation follows one path: a spring value is given a target,
 * m_frames runs applyMotion until that spring ends, and applyMotion hands the value of the moment
 * to the effect. The first two cards start when they are shown; the tip starts through present()
 * and hides itself.
 */
#include "DisplayEngine/Screen/SlideshowCards.h"

#include "DisplayEngine/Screen/ScreenSymbols.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr const char* notSet = "Not Set";

QLabel* cardLabel(const QString& text, int points, bool bold, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Outside text (a key name) is shown as text, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPointSize(points);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

const QColor accent(0, 122, 255);

// A rounded card on the system's control background, outlined blue to cyan, with a soft shadow.
class CardFrame final : public QFrame {
public:
    CardFrame(double radius, bool gradientOutline, QWidget* parent)
        : QFrame(parent), m_radius(radius), m_gradientOutline(gradientOutline)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The body leaves 10 free below and 6 at each side. The shadow, the same shape moved down
        // by 6, then ends 4 above the widget's bottom edge and is not cut off.
        const QRectF body = QRectF(rect()).adjusted(6, 2, -6, -10);
        QPainterPath shadow;
        shadow.addRoundedRect(body.translated(0, 6), m_radius, m_radius);
        painter.fillPath(shadow, QColor(0, 0, 0, 60));
        QPainterPath shape;
        shape.addRoundedRect(body, m_radius, m_radius);
        QColor background = palette().color(QPalette::Button);
        background.setAlphaF(0.95f);
        painter.fillPath(shape, background);
        if (m_gradientOutline) {
            QLinearGradient outline(body.topLeft(), body.bottomRight());
            outline.setColorAt(0, accent);
            outline.setColorAt(1, Qt::cyan);
            painter.strokePath(shape, QPen(QBrush(outline), 2));
        } else {
            QColor line = accent;
            line.setAlphaF(0.3f);
            painter.strokePath(shape, QPen(line, 1));
        }
    }

private:
    double m_radius;
    bool m_gradientOutline;
};


QLabel* symbolLabel(const QString& symbol, double points, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(ScreenSymbols::pixmap(symbol, points, colour));
    label->setFixedSize(static_cast<int>(points) + 2, static_cast<int>(points) + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A centred row of a symbol and texts; each text stays plain (key names come from settings).
QWidget* symbolRow(const QString& symbol, double symbolPoints, const QColor& symbolColour,
                   std::initializer_list<std::pair<QString, bool>> texts, int points, int spacing, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // No layout spacing: the texts are pieces of one sentence and carry their own spaces, as in
    // "Press " before a key. Only the symbol is set off, by `spacing`.
    layout->setSpacing(0);
    layout->addStretch();
    layout->addWidget(symbolLabel(symbol, symbolPoints, symbolColour, row));
    layout->addSpacing(spacing);
    for (const auto& [text, bold] : texts) {
        auto* label = cardLabel(text, points, bold, row);
        label->setWordWrap(false);
        layout->addWidget(label);
    }
    layout->addStretch();
    return row;
}

QPushButton* gotItButton(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("Got it!"), parent);
    button->setDefault(true);
    button->setMinimumHeight(36);
    return button;
}
} // namespace

SlideshowCard::SlideshowCard(int width, platform::Scheduler& scheduler, LayerBands& bands, QWidget* parent)
    : QWidget(parent), m_frames(scheduler), m_visibility(appearance, 0, scheduler.monotonicClock())
{
    auto* outer = new QVBoxLayout(this);
    m_frame = new CardFrame(16, true, this);
    m_frame->setFixedWidth(width);
    // Matches the strip CardFrame leaves around its body for the shadow, so that a layout set on
    // the frame stays inside the outline.
    m_frame->setContentsMargins(6, 2, 6, 10);
    outer->addWidget(m_frame, 0, Qt::AlignCenter);
    // Drawn through the photo layers' effect, which scales about the centre and fades.
    m_effect = new PhotoLayerEffect(bands, m_frame);
    m_frame->setGraphicsEffect(m_effect);
    // The spring stands at 0, so the card waits at scale 0.9 and opacity 0 and cannot flash at
    // full size before its first frame.
    applyMotion();
}

// Derives scale and opacity from one spring value. Halfway, at 0.5, the scale is 0.9 + 0.1 * 0.5 =
// 0.95 and the opacity 0.5. Should the spring pass its target, 1.05 gives a scale of 1.005, a
// slight overgrowth, while the opacity is held at 1.
PhotoLayerEffect::Motion SlideshowCard::motion() const
{
    const double shown = m_visibility.value();
    return {hiddenScale + (1 - hiddenScale) * shown, QSizeF(0, 0), 0, std::clamp(shown, 0.0, 1.0)};
}

// Only the first showing animates: nothing sets the target back to 0, so a card hidden and shown
// again returns early.
void SlideshowCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_visibility.target() == 1)
        return;
    m_visibility.animateTo(1);
    m_frames.run(m_visibility.end(), [this] { applyMotion(); });
    applyMotion();
}

void SlideshowCard::applyMotion()
{
    // The frame owns the effect and deletes it with itself, so the guarded pointer may be null
    // here.
    if (m_effect)
        m_effect->setMotion(motion());
}

QString SlideshowHotkeyOverlay::keyText(const SlideshowSettings& settings, std::string_view action)
{
    const auto found = settings.keyBindings.find(action);
    if (found == settings.keyBindings.end())
        return QString::fromUtf8(notSet);
    return QString::fromStdString(found->second.displayString());
}

// The action names are looked up as keys of keyBindings, so they must match letter for letter; a
// name that matches none shows "Not Set". A pair looks up each key by itself: with only the second
// bound, to X, the cell reads "Not Set  X".
std::vector<std::pair<SlideshowHotkeyOverlay::ShortcutRow, SlideshowHotkeyOverlay::ShortcutRow>>
SlideshowHotkeyOverlay::rows(const SlideshowSettings& settings)
{
    const auto key = [&](std::string_view action) { return keyText(settings, action); };
    const auto pair = [&](std::string_view first, std::string_view second) { return key(first) + "  " + key(second); };
    return {
        {{pair("Previous Image", "Next Image"), "Navigate photos"}, {key("Start/Stop"), "Play/Pause"}},
        {{pair("Zoom In", "Zoom Out"), "Zoom in/out"}, {key("Exit Slideshow"), "Exit slideshow"}},
        {{key("Toggle Random/Sequential"), "Toggle Shuffle / In order"}, {key("Toggle Cross-Fade"), "Toggle transitions on/off"}},
        {{key("Cycle Image Filter"), "Cycle photo filter"}, {key("Toggle Full-Screen"), "Toggle full-screen"}},
    };
}

// The card's constructor spells out the same sentence in three labels to set the key in bold, so a
// change of wording belongs in both places.
QString SlideshowHotkeyOverlay::footerText(const SlideshowSettings& settings)
{
    return QStringLiteral("Press %1 anytime for full keyboard shortcuts").arg(keyText(settings, "Show Keyboard Shortcuts"));
}

// Reads the key bindings while it builds, so a card already made keeps the keys it was made with
// when the settings change.
SlideshowHotkeyOverlay::SlideshowHotkeyOverlay(const SlideshowSettings& settings, std::function<void()> onGotIt,
                                               platform::Scheduler& scheduler, LayerBands& bands, QWidget* parent)
    : SlideshowCard(420, scheduler, bands, parent)
{
    QFrame* frame = this->frame();
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(20);
    layout->addWidget(symbolRow(QStringLiteral("keyboard"), 20, palette().color(QPalette::WindowText),
                                {{QStringLiteral("Keyboard Shortcuts"), true}}, 18, 8, frame));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(40);
    grid->setVerticalSpacing(12);
    int line = 0;
    for (const auto& [left, right] : rows(settings)) {
        int column = 0;
        for (const ShortcutRow& cell : {left, right}) {
            auto* box = new QVBoxLayout;
            box->setSpacing(6);
            auto* cap = cardLabel(cell.key, 15, true, frame);
            QFont mono = cap->font();
            mono.setStyleHint(QFont::Monospace);
            mono.setFamily(QStringLiteral("monospace"));
            cap->setFont(mono);
            cap->setObjectName(QStringLiteral("KeyCap"));
            cap->setStyleSheet(QStringLiteral("QLabel#KeyCap { background: palette(base); border-radius: 6px; "
                                              "padding: 6px 12px; }"));
            box->addWidget(cap, 0, Qt::AlignCenter);
            box->addWidget(cardLabel(cell.description, 12, false, frame));
            grid->addLayout(box, line, column++);
        }
        ++line;
    }
    layout->addLayout(grid);
    layout->addWidget(symbolRow(QStringLiteral("questionmark.circle"), 13, palette().color(QPalette::PlaceholderText),
                                {{QStringLiteral("Press "), false},
                                 {keyText(settings, "Show Keyboard Shortcuts"), true},
                                 {QStringLiteral(" anytime for full keyboard shortcuts"), false}},
                                13, 6, frame));
    auto* button = gotItButton(frame);
    // The click only reports: closing the card is left to the callback, which may be empty.
    connect(button, &QPushButton::clicked, this, [onGotIt = std::move(onGotIt)] {
        if (onGotIt)
            onGotIt();
    });
    layout->addWidget(button);
}

MultiMonitorTipOverlay::MultiMonitorTipOverlay(platform::Scheduler& scheduler, LayerBands& bands,
                                               std::function<void()> onHidden, QWidget* parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_onHidden(std::move(onHidden))
    , m_frames(scheduler)
    , m_slide(spring, 0, scheduler.monotonicClock())
    , m_opacity(spring, 0, scheduler.monotonicClock())
{
    // Placed by hand, not by a layout: it slides from above its resting place.
    m_frame = new CardFrame(12, false, this);
    auto* inner = new QVBoxLayout(m_frame);
    // Counted from the widget's edge, the shadow strip of 6, 2, 6 and 10 included, which leaves 20
    // at the sides and 12 above and below within the outline.
    inner->setContentsMargins(26, 14, 26, 22);
    inner->addWidget(symbolRow(QStringLiteral("rectangle.on.rectangle"), 16, accent,
                               {{QStringLiteral("Tip: Use the "), false},
                                {QStringLiteral("Scope"), true},
                                {QStringLiteral(" toggle to control all slideshows at once"), false}},
                               14, 8, m_frame));
    m_effect = new PhotoLayerEffect(bands, m_frame);
    m_frame->setGraphicsEffect(m_effect);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden explicitly, so that showing the parent does not bring it up too, and present() finds
    // isHidden() true the first time.
    hide();
}

// Centres the card at its preferred size, cut to the overlay's width but not in height. In an
// overlay 1000 wide, a card preferring 400 by 60 rests at x 300, y 60.
QRect MultiMonitorTipOverlay::restingGeometry() const
{
    const QSize size = m_frame->sizeHint().boundedTo(QSize(width(), m_frame->sizeHint().height()));
    return QRect(QPoint((width() - size.width()) / 2, topMargin), size);
}

// m_hide is set while the first timer runs, so it tells a tip still in its 4 seconds, which is
// merely raised, from one that is hidden or fading out, which starts a new showing.
void MultiMonitorTipOverlay::present()
{
    if (m_hide) {
        raise();
        return;
    }
    // From nothing it slides in; caught while fading out it only fades back in.
    if (isHidden())
        m_slide.restart(0, 1);
    m_opacity.animateTo(1);
    m_frames.run(std::max(m_slide.end(), m_opacity.end()), [this] { applyMotion(); });
    show();
    raise();
    applyMotion();
    m_hide = m_scheduler.schedule(platform::Seconds(visibleSeconds), platform::Repeat::once, [this] {
        // Cleared before the fade starts, so that a present() during the fade is taken for a new
        // showing with a timer of its own.
        m_hide.reset();
        if (m_onHidden)
            m_onHidden();
        m_opacity.animateTo(0);
        m_frames.run(m_opacity.end(), [this] {
            applyMotion();
            // This runs for the frames of the fade; only one at or past the spring's end hides the
            // tip.
            if (m_scheduler.monotonicClock().now() >= m_opacity.end())
                hide();
        });
    });
}

void MultiMonitorTipOverlay::applyMotion()
{
    const QRect resting = restingGeometry();
    // Off the top edge when the slide starts, at rest when it ends.
    const double slid = m_slide.value();
    // At 0 the card is lifted by its resting top plus its height: resting at y 60 and 60 high it
    // moves up 120, its bottom edge at 0, just out of sight. At 0.5 it is 60 up, at 1 in place.
    m_frame->setGeometry(resting.translated(0, static_cast<int>(std::lround(-(1 - slid) * (resting.y() + resting.height())))));
    if (m_effect)
        m_effect->setMotion({1, QSizeF(0, 0), 0, std::clamp(m_opacity.value(), 0.0, 1.0)});
}

void MultiMonitorTipOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout holds the frame, so a new width has to be centred again here, at whatever point
    // the slide has reached.
    applyMotion();
}

CollageIntroOverlay::CollageIntroOverlay(std::function<void(bool)> onDismiss, platform::Scheduler& scheduler,
                                         LayerBands& bands, QWidget* parent)
    : SlideshowCard(400, scheduler, bands, parent), m_onDismiss(std::move(onDismiss))
{
    QFrame* frame = this->frame();
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(18);
    layout->addWidget(symbolRow(QStringLiteral("square.grid.2x2.fill"), 20, palette().color(QPalette::WindowText),
                                {{QStringLiteral("Collage Slideshow"), true}}, 18, 8, frame));
    layout->addWidget(cardLabel(QStringLiteral("Many photos fill the screen at once and refresh on their own. You can "
                                                "still interact with any photo:"),
                                 13, false, frame));
    for (const auto& [symbol, title, detail] :
         {std::tuple{"rectangle.lefthalf.filled", "Click the left or right of a photo",
                     "Show the previous or next photo in that spot"},
          std::tuple{"arrow.up.left.and.arrow.down.right", "Double-click a photo",
                     "Open it full-screen as a Standard slideshow"}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->setContentsMargins(24, 0, 24, 0);
        auto* mark = symbolLabel(QString::fromUtf8(symbol), 18, accent, frame);
        // Widens the 20 that symbolLabel fixed; the symbol stays centred in it, and the texts of
        // both rows start at the same left edge.
        mark->setFixedWidth(28);
        row->addWidget(mark);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* heading = cardLabel(QString::fromUtf8(title), 13, true, frame);
        heading->setAlignment(Qt::AlignLeft);
        auto* line = cardLabel(QString::fromUtf8(detail), 12, false, frame);
        line->setAlignment(Qt::AlignLeft);
        texts->addWidget(heading);
        texts->addWidget(line);
        row->addLayout(texts, 1);
        layout->addLayout(row);
    }
    m_dontShowAgain = new QCheckBox(QStringLiteral("Don't show this again"), frame);
    layout->addWidget(m_dontShowAgain, 0, Qt::AlignCenter);
    auto* button = gotItButton(frame);
    connect(button, &QPushButton::clicked, this, &CollageIntroOverlay::confirm);
    layout->addWidget(button);
}

// Reads the box at the moment of confirming and passes its state on; the card does not hide
// itself.
void CollageIntroOverlay::confirm()
{
    if (m_onDismiss)
        m_onDismiss(m_dontShowAgain->isChecked());
}

} // namespace engine
