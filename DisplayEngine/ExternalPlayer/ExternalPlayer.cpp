/*
 * Gives each player choice its label and, for VLC alone, the program name to start.
 */
#include "DisplayEngine/ExternalPlayer/ExternalPlayer.h"

namespace engine {

std::string_view displayName(ExternalPlayer player)
{
    switch (player) {
    case ExternalPlayer::systemDefault: return "System Default";
    case ExternalPlayer::vlc: return "VLC";
    case ExternalPlayer::iina: return "IINA";
    case ExternalPlayer::quicktime: return "QuickTime Player";
    case ExternalPlayer::custom: return "Other...";
    }
    return "System Default";
}

std::optional<std::string_view> executableName(ExternalPlayer player)
{
    // Without a program name, IINA and QuickTime Player are not listed by detectPlayers.
    if (player == ExternalPlayer::vlc)
        return "vlc";
    return std::nullopt;
}

} // namespace engine
