#include "DisplayEngine/Core/EngineStorage.h"

#include <mutex>

namespace engine {

namespace {
struct StorageNames {
    std::mutex mutex;
    std::string appName{EngineStorage::defaultAppName};
    std::optional<std::string> defaultsSuiteName;
};

StorageNames& names()
{
    // Never destroyed: workers name storage folders until exit.
    static auto* value = new StorageNames;
    return *value;
}

// A component stays below the folder: a leading "/" would make the path operator replace
// everything before it, and a ".." would climb out of it, so both are dropped.
std::filesystem::path below(std::filesystem::path folder, const std::string& component)
{
    for (const auto& part : std::filesystem::path(component).relative_path())
        if (!part.empty() && part != ".." && part != ".")
            folder /= part;
    return folder;
}

bool isSingleFolderName(const std::string& name)
{
    return !name.empty() && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

std::string EngineStorage::appName()
{
    auto& all = names();
    std::lock_guard lock(all.mutex);
    return all.appName;
}

void EngineStorage::setAppName(const std::string& name)
{
    auto& all = names();
    std::lock_guard lock(all.mutex);
    all.appName = isSingleFolderName(name) ? name : std::string(defaultAppName);
}

std::optional<std::string> EngineStorage::defaultsSuiteName()
{
    auto& all = names();
    std::lock_guard lock(all.mutex);
    return all.defaultsSuiteName;
}

void EngineStorage::setDefaultsSuiteName(std::optional<std::string> name)
{
    auto& all = names();
    std::lock_guard lock(all.mutex);
    all.defaultsSuiteName = std::move(name);
}

std::shared_ptr<platform::KeyValueStore> EngineStorage::defaults()
{
    const auto suiteName = defaultsSuiteName();
    if (suiteName && !suiteName->empty()) {
        if (auto suite = platform::KeyValueStore::suite(*suiteName))
            return suite;
    }
    return platform::KeyValueStore::standardShared();
}

void EngineStorage::resetToDefaults()
{
    auto& all = names();
    std::lock_guard lock(all.mutex);
    all.appName = std::string(defaultAppName);
    all.defaultsSuiteName.reset();
}

std::filesystem::path EngineStorage::directory(platform::StorageDirectory base,
                                               const std::vector<std::string>& components)
{
    std::filesystem::path folder = platform::StorageLocations::current().base(base) / appName();
    for (std::size_t index = 0; index + 1 < components.size(); ++index)
        folder = below(std::move(folder), components[index]);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (components.empty())
        return folder;
    return below(std::move(folder), components.back());
}

std::filesystem::path EngineStorage::applicationSupportURL(const std::vector<std::string>& components)
{
    return directory(platform::StorageDirectory::applicationSupport, components);
}

std::filesystem::path EngineStorage::cachesURL(const std::vector<std::string>& components)
{
    return directory(platform::StorageDirectory::caches, components);
}

} // namespace engine
