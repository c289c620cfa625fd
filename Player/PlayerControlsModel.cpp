/*
 * Stores the strip's state, emitting changed() only after a differing value is in place, and works
 * out the strip's visibility from the time passed in.
 */
#include "Player/PlayerControlsModel.h"

namespace player {

void PlayerControlsModel::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    emit changed();
}

void PlayerControlsModel::setStyle(PlayerStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    emit changed();
}

void PlayerControlsModel::setHasShow(bool hasShow)
{
    if (m_hasShow == hasShow)
        return;
    m_hasShow = hasShow;
    emit changed();
}

bool ControlsVisibility::wantsShown(platform::TimePoint now) const
{
    // Comes before pointerOnStrip: a pointer on the strip that has never moved shows nothing.
    if (!lastMovement)
        return false;
    if (pointerOnStrip)
        return true;
    // At 2.9 s of rest this is true, at exactly 3 s false.
    return now - *lastMovement < platform::toDuration(platform::Seconds(restSeconds));
}

} // namespace player
