#pragma once

#include <filesystem>
#include <memory>

namespace platform {

enum class StorageDirectory { applicationSupport, caches, configuration };

// Per-user base folders: XDG data, cache and config homes. A base folder is std::nullopt-free:
// when neither the XDG variable nor a home folder is set, the temporary folder stands in.
class StorageLocations {
public:
    virtual ~StorageLocations() = default;
    virtual std::filesystem::path base(StorageDirectory directory) const = 0;

    static StorageLocations& current();
    static void setCurrent(std::shared_ptr<StorageLocations> locations);
};

class XdgStorageLocations final : public StorageLocations {
public:
    std::filesystem::path base(StorageDirectory directory) const override;
};

// Every base folder under one root; for tests.
class FixedStorageLocations final : public StorageLocations {
public:
    explicit FixedStorageLocations(std::filesystem::path root) : m_root(std::move(root)) {}
    std::filesystem::path base(StorageDirectory directory) const override;

private:
    std::filesystem::path m_root;
};

} // namespace platform
