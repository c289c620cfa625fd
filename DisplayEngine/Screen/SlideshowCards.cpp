#include "DisplayEngine/Screen/SlideshowCards.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace engine {

namespace {
constexpr const char* notSet = "Not Set";

QLabel* plainLabel(const QString& text, int points, bool bold, QWidget* parent)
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

QFrame* card(QWidget* parent, int width)
{
    auto* frame = new QFrame(parent);
    frame->setFixedWidth(width);
    frame->setAutoFillBackground(true);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

QPushButton* gotItButton(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("Got it!"), parent);
    button->setDefault(true);
    button->setMinimumHeight(36);
    return button;
}
} // namespace

QString SlideshowHotkeyOverlay::keyText(const SlideshowSettings& settings, std::string_view action)
{
    const auto found = settings.keyBindings.find(action);
    if (found == settings.keyBindings.end())
        return QString::fromUtf8(notSet);
    return QString::fromStdString(found->second.displayString());
}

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

QString SlideshowHotkeyOverlay::footerText(const SlideshowSettings& settings)
{
    return QStringLiteral("Press %1 anytime for full keyboard shortcuts").arg(keyText(settings, "Show Keyboard Shortcuts"));
}

SlideshowHotkeyOverlay::SlideshowHotkeyOverlay(const SlideshowSettings& settings, std::function<void()> onGotIt,
                                               QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    auto* frame = card(this, 420);
    outer->addWidget(frame, 0, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(20);
    layout->addWidget(plainLabel(QStringLiteral("Keyboard Shortcuts"), 18, true, frame));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(40);
    grid->setVerticalSpacing(12);
    int line = 0;
    for (const auto& [left, right] : rows(settings)) {
        int column = 0;
        for (const ShortcutRow& cell : {left, right}) {
            auto* box = new QVBoxLayout;
            box->setSpacing(6);
            box->addWidget(plainLabel(cell.key, 15, true, frame));
            box->addWidget(plainLabel(cell.description, 12, false, frame));
            grid->addLayout(box, line, column++);
        }
        ++line;
    }
    layout->addLayout(grid);
    layout->addWidget(plainLabel(footerText(settings), 13, false, frame));
    auto* button = gotItButton(frame);
    connect(button, &QPushButton::clicked, this, [onGotIt = std::move(onGotIt)] {
        if (onGotIt)
            onGotIt();
    });
    layout->addWidget(button);
}

MultiMonitorTipOverlay::MultiMonitorTipOverlay(std::function<void()> onHidden, QWidget* parent)
    : QWidget(parent), m_onHidden(std::move(onHidden))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 60, 0, 0);
    auto* frame = new QFrame(this);
    frame->setAutoFillBackground(true);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(20, 12, 20, 12);
    inner->addWidget(plainLabel(QStringLiteral("Tip: Use the Scope toggle to control all slideshows at once"), 14, false, frame));
    layout->addWidget(frame, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void MultiMonitorTipOverlay::present()
{
    show();
    raise();
    if (m_hide)
        return;
    m_hide = platform::Scheduler::current().schedule(platform::Seconds(visibleSeconds), platform::Repeat::once, [this] {
        m_hide.reset();
        hide();
        if (m_onHidden)
            m_onHidden();
    });
}

CollageIntroOverlay::CollageIntroOverlay(std::function<void(bool)> onDismiss, QWidget* parent)
    : QWidget(parent), m_onDismiss(std::move(onDismiss))
{
    auto* outer = new QVBoxLayout(this);
    auto* frame = card(this, 400);
    outer->addWidget(frame, 0, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(18);
    layout->addWidget(plainLabel(QStringLiteral("Collage Slideshow"), 18, true, frame));
    layout->addWidget(plainLabel(QStringLiteral("Many photos fill the screen at once and refresh on their own. You can "
                                                "still interact with any photo:"),
                                 13, false, frame));
    for (const auto& [title, detail] :
         {std::pair{"Click the left or right of a photo", "Show the previous or next photo in that spot"},
          std::pair{"Double-click a photo", "Open it full-screen as a Standard slideshow"}}) {
        layout->addWidget(plainLabel(QString::fromUtf8(title), 13, true, frame));
        layout->addWidget(plainLabel(QString::fromUtf8(detail), 12, false, frame));
    }
    m_dontShowAgain = new QCheckBox(QStringLiteral("Don't show this again"), frame);
    layout->addWidget(m_dontShowAgain, 0, Qt::AlignCenter);
    auto* button = gotItButton(frame);
    connect(button, &QPushButton::clicked, this, &CollageIntroOverlay::confirm);
    layout->addWidget(button);
}

void CollageIntroOverlay::confirm()
{
    if (m_onDismiss)
        m_onDismiss(m_dontShowAgain->isChecked());
}

} // namespace engine
