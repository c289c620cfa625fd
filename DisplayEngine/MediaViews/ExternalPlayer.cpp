/*
 * Maps each video player choice to its stored text, its label and the program to start. Reading a
 * stored value back compares it with what rawValue gives, so the two directions cannot drift
 * apart.
 */
#include "DisplayEngine/MediaViews/ExternalPlayer.h"

namespace engine {

std::string_view rawValue(ExternalPlayer player)
{
    switch (player) {
    case ExternalPlayer::systemDefault: return "system_default";
    case ExternalPlayer::vlc: return "vlc";
    case ExternalPlayer::iina: return "iina";
    case ExternalPlayer::quicktime: return "quicktime";
    case ExternalPlayer::custom: return "custom";
    }
    return "system_default";
}

std::optional<ExternalPlayer> externalPlayerFromRawValue(std::string_view raw)
{
    // Only players listed in allExternalPlayers can be read back, so a new enumerator must be
    // added there too.
    for (const auto player : allExternalPlayers) {
        if (rawValue(player) == raw)
            return player;
    }
    // Unknown text gives nothing rather than the system default, leaving the fallback to the
    // caller.
    return std::nullopt;
}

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
    if (player == ExternalPlayer::vlc)
        return "vlc";
    return std::nullopt;
}

} // namespace engine
