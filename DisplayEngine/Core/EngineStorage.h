#pragma once

#include "Platform/StorageLocations.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Where a program keeps the engine's files: a folder of the program's name under the data home
// (for Application Support) or the cache home (for Caches). A value its start-up makes once, on
// the storage locations it has chosen, and hands down.
class EngineStorage {
public:
    static constexpr std::string_view defaultAppName = "Mistle";

    // An empty name, or one that is not a single folder name (a "/" or ".."), stores the
    // default instead: the name must not lead out of the storage folder.
    EngineStorage(const platform::StorageLocations& locations, const std::string& appName);

    const std::string& appName() const { return m_appName; }

    // base / appName / every component but the last as folders (created, failures ignored) /
    // the last component as a file. With no components, the appName folder itself.
    std::filesystem::path directory(platform::StorageDirectory base, const std::vector<std::string>& components) const;
    std::filesystem::path applicationSupportURL(const std::vector<std::string>& components) const;
    std::filesystem::path cachesURL(const std::vector<std::string>& components) const;

private:
    std::filesystem::path m_applicationSupport;
    std::filesystem::path m_caches;
    std::filesystem::path m_configuration;
    std::string m_appName;
};

} // namespace engine
