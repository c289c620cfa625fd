/*
 * Finds the per-user base folders from the environment, behind one replaceable process-wide
 * instance. An XDG instance serves until setCurrent puts another in place. The variables are read
 * anew on every base() call, and no folder is created here.
 */
#include "Platform/StorageLocations.h"

#include <cstdlib>

namespace platform {

namespace {
std::shared_ptr<StorageLocations>& currentLocations()
{
    static std::shared_ptr<StorageLocations> locations = std::make_shared<XdgStorageLocations>();
    return locations;
}

// With XDG_CACHE_HOME=/var/c the result is /var/c, nothing appended; with it unset, empty or
// relative and HOME=/home/u it is /home/u/.cache.
std::filesystem::path fromEnvironment(const char* variable, const char* homeRelative)
{
    // The XDG rules ignore relative paths.
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / homeRelative;
    std::error_code ec;
    // The error_code overload does not throw when the temporary folder is unusable; /tmp is
    // returned then.
    auto temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : temp;
}
} // namespace

StorageLocations& StorageLocations::current() { return *currentLocations(); }

// Null puts a fresh XDG instance back. References taken from current() earlier dangle unless
// someone else still holds the old instance.
void StorageLocations::setCurrent(std::shared_ptr<StorageLocations> locations)
{
    currentLocations() = locations ? std::move(locations) : std::make_shared<XdgStorageLocations>();
}

std::filesystem::path XdgStorageLocations::base(StorageDirectory directory) const
{
    switch (directory) {
    case StorageDirectory::applicationSupport:
        return fromEnvironment("XDG_DATA_HOME", ".local/share");
    case StorageDirectory::caches:
        return fromEnvironment("XDG_CACHE_HOME", ".cache");
    case StorageDirectory::configuration:
        return fromEnvironment("XDG_CONFIG_HOME", ".config");
    }
    return {};
}

std::filesystem::path FixedStorageLocations::base(StorageDirectory directory) const
{
    switch (directory) {
    case StorageDirectory::applicationSupport:
        return m_root / "data";
    case StorageDirectory::caches:
        return m_root / "cache";
    case StorageDirectory::configuration:
        return m_root / "config";
    }
    return m_root;
}

} // namespace platform
