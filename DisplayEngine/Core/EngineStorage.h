#pragma once

#include "Platform/KeyValueStore.h"
#include "Platform/StorageLocations.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Where the engine keeps its files: a folder named appName under the data home (for
// Application Support) or the cache home (for Caches).
class EngineStorage {
public:
    EngineStorage() = delete;

    static constexpr std::string_view defaultAppName = "Mistle";

    static std::string appName();
    // An empty name, or one that is not a single folder name (a "/" or ".."), stores the
    // default instead: the name must not lead out of the storage folder.
    static void setAppName(const std::string& name);

    static std::optional<std::string> defaultsSuiteName();
    static void setDefaultsSuiteName(std::optional<std::string> name);
    // The named suite when the name is set, not empty and the suite opens; else the standard store.
    static std::shared_ptr<platform::KeyValueStore> defaults();

    static void resetToDefaults();

    // base / appName / every component but the last as folders (created, failures ignored) /
    // the last component as a file. With no components, the appName folder itself.
    static std::filesystem::path directory(platform::StorageDirectory base, const std::vector<std::string>& components);
    static std::filesystem::path applicationSupportURL(const std::vector<std::string>& components);
    static std::filesystem::path cachesURL(const std::vector<std::string>& components);
};

} // namespace engine
