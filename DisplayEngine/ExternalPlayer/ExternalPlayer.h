#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <optional>
#include <string_view>

namespace engine {

enum class ExternalPlayer { systemDefault, vlc, iina, quicktime, custom };

template <>
struct EnumTexts<ExternalPlayer> {
    static constexpr EnumTextTable<ExternalPlayer, 5> table{{
        {ExternalPlayer::systemDefault, "system_default"},
        {ExternalPlayer::vlc, "vlc"},
        {ExternalPlayer::iina, "iina"},
        {ExternalPlayer::quicktime, "quicktime"},
        {ExternalPlayer::custom, "custom"},
    }};
};

std::string_view displayName(ExternalPlayer player);
// The program a known player is started as, looked up on the PATH; none for the system
// default and a custom player, and none for players that do not exist on this system.
std::optional<std::string_view> executableName(ExternalPlayer player);

} // namespace engine
