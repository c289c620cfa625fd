#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class ExternalPlayer { systemDefault, vlc, iina, quicktime, custom };

inline constexpr std::array<ExternalPlayer, 5> allExternalPlayers{
    ExternalPlayer::systemDefault, ExternalPlayer::vlc, ExternalPlayer::iina, ExternalPlayer::quicktime,
    ExternalPlayer::custom};

std::string_view rawValue(ExternalPlayer player);
// Exact, case-sensitive match of a stored raw value.
std::optional<ExternalPlayer> externalPlayerFromRawValue(std::string_view raw);
std::string_view displayName(ExternalPlayer player);
// The program a known player is started as, looked up on the PATH; none for the system
// default and a custom player, and none for players that do not exist on this system.
std::optional<std::string_view> executableName(ExternalPlayer player);

} // namespace engine
