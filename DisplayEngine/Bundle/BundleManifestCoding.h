#pragma once

#include "DisplayEngine/Bundle/BundleManifest.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

// Value readers shared by the decoders; `value` is null when the member is missing.
std::optional<bool> jsonBool(const nlohmann::json* value);
std::optional<std::int64_t> jsonInteger(const nlohmann::json* value);
std::optional<double> jsonDouble(const nlohmann::json* value);
std::int64_t countUnknownMembers(const nlohmann::json& object, const std::vector<std::string_view>& knownKeys);

} // namespace engine
