/*
 * Turns key presses into the player's requests. Once started, the filter passes each key press to
 * the key handler, which emits at most one signal and reports whether the key was used. A used key
 * goes no further; any other continues to its window.
 */
#include "Player/PlayerKeyRouter.h"

#include <QKeyEvent>

#include <array>
#include <optional>
#include <utility>

namespace player {

namespace {
// The main-row digits by position, so that Shift (or a layout that puts symbols there) still
// chooses a style; keypad digits are other keys.
constexpr std::array<std::pair<std::uint32_t, PlayerStyle>, 3> styleScanCodes{{
    {10, PlayerStyle::photoWall},
    {11, PlayerStyle::memoryTable},
    {12, PlayerStyle::classic},
}};
constexpr std::array<std::pair<int, PlayerStyle>, 3> styleKeys{{
    {Qt::Key_1, PlayerStyle::photoWall},
    {Qt::Key_2, PlayerStyle::memoryTable},
    {Qt::Key_3, PlayerStyle::classic},
}};
} // namespace

PlayerKeyRouter::~PlayerKeyRouter() { stop(); }

void PlayerKeyRouter::start()
{
    if (m_started || !m_events)
        return;
    m_events->installEventFilter(this);
    m_started = true;
}

void PlayerKeyRouter::stop()
{
    // The guarded pointer is null once the watched object is destroyed; then only the flag needs
    // clearing.
    if (m_started && m_events)
        m_events->removeEventFilter(this);
    m_started = false;
}

bool PlayerKeyRouter::handle(int key, Qt::KeyboardModifiers modifiers, std::uint32_t nativeScanCode)
{
    // Tested before the modifier check below, which would otherwise turn Ctrl+Q away.
    if (key == Qt::Key_Escape || (key == Qt::Key_Q && (modifiers & Qt::ControlModifier))) {
        emit exitRequested();
        return true;
    }
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key) {
    case Qt::Key_Space:
        emit togglePauseRequested();
        return true;
    case Qt::Key_Left:
        emit previousRequested();
        return true;
    case Qt::Key_Right:
        emit nextRequested();
        return true;
    default:
        break;
    }
    // Keypad digits share their key values with the main row, so only this modifier keeps them out
    // of styleKeys. Keypad arrows were already handled above.
    if (modifiers & Qt::KeypadModifier)
        return false;
    std::optional<PlayerStyle> style;
    for (const auto& [candidate, candidateStyle] : styleKeys) {
        if (candidate == key)
            style = candidateStyle;
    }
    // Runs second so that position wins over the symbol: scan code 10 gives photoWall even when
    // the layout reports Key_3. The default 0 matches no entry, leaving the key's own choice.
    for (const auto& [code, candidateStyle] : styleScanCodes) {
        if (nativeScanCode == code)
            style = candidateStyle;
    }
    if (!style)
        return false;
    emit styleRequested(*style);
    return true;
}

bool PlayerKeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    return handle(key->key(), key->modifiers(), key->nativeScanCode());
}

} // namespace player
