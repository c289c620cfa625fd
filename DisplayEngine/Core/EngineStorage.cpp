/*
 * Builds the paths of the engine's files under one of three base folders and creates the folders
 * leading to them. The constructor fixes the bases and a checked program name; directory does the
 * joining, and the two URL methods call it with a fixed base.
 */
#include "DisplayEngine/Core/EngineStorage.h"

namespace engine {

namespace {
// A component stays below the folder: a leading "/" would make the path operator replace
// everything before it, and a ".." would climb out of it, so both are dropped.
std::filesystem::path below(std::filesystem::path folder, const std::string& component)
{
    // "/a/../b" adds "a" and then "b". A component with nothing usable in it leaves the folder
    // unchanged.
    for (const auto& part : std::filesystem::path(component).relative_path())
        if (!part.empty() && part != ".." && part != ".")
            folder /= part;
    return folder;
}

bool isSingleFolderName(const std::string& name)
{
    // A null character is refused because system calls would end the path there.
    return !name.empty() && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

EngineStorage::EngineStorage(const platform::StorageLocations& locations, const std::string& appName)
    : m_applicationSupport(locations.base(platform::StorageDirectory::applicationSupport)),
      m_caches(locations.base(platform::StorageDirectory::caches)),
      m_configuration(locations.base(platform::StorageDirectory::configuration)),
      m_appName(isSingleFolderName(appName) ? appName : std::string(defaultAppName))
{
}

std::filesystem::path EngineStorage::directory(platform::StorageDirectory base,
                                               const std::vector<std::string>& components) const
{
    // Application support is also the result for any base not tested below.
    std::filesystem::path folder = m_applicationSupport;
    if (base == platform::StorageDirectory::caches)
        folder = m_caches;
    else if (base == platform::StorageDirectory::configuration)
        folder = m_configuration;
    folder /= m_appName;
    // Adding 1 to the index, rather than subtracting 1 from the size, keeps an empty list from
    // wrapping around.
    for (std::size_t index = 0; index + 1 < components.size(); ++index)
        folder = below(std::move(folder), components[index]);
    std::error_code ignored;
    // The error_code overload reports a failure without throwing. The path is returned regardless,
    // so a caller notices only on using it.
    std::filesystem::create_directories(folder, ignored);
    if (components.empty())
        return folder;
    // The last component is joined but not created: "thumbs", "a.jpg" creates the thumbs folder
    // and returns the file's path within it.
    return below(std::move(folder), components.back());
}

std::filesystem::path EngineStorage::applicationSupportURL(const std::vector<std::string>& components) const
{
    return directory(platform::StorageDirectory::applicationSupport, components);
}

std::filesystem::path EngineStorage::cachesURL(const std::vector<std::string>& components) const
{
    return directory(platform::StorageDirectory::caches, components);
}

} // namespace engine
