#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class StorageLocations;
}

namespace orvella {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// The system's login-item switch for the program itself. Register and unregister answer an
// error description, nothing on success.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
};

// The XDG autostart entry "autostart/<id>.desktop" in the user's configuration folder of
// `locations`. It counts as enabled only when it exists, starts this program and is not hidden.
class XdgAutostartEntry final : public LoginItemService {
public:
    static constexpr const char* defaultId = "com.orvella.Orvella";

    XdgAutostartEntry(std::string name, std::filesystem::path executable, const platform::StorageLocations& locations,
                      std::string id = defaultId);

    std::filesystem::path file() const;
    LoginItemStatus status() const override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

    // One argument quoted for an Exec line, with the value escaping of the Desktop Entry rules.
    static std::string quotedExecArgument(const std::string& argument);
    std::string contents() const;

private:
    std::string m_name;
    std::filesystem::path m_executable;
    std::filesystem::path m_folder;
    std::string m_id;
};

class AutoStarting {
public:
    virtual ~AutoStarting() = default;
    virtual bool isEnabled() const = 0;
    // The state after the attempt.
    virtual bool setEnabled(bool enabled) = 0;
};

class AutoStartService final : public AutoStarting {
public:
    explicit AutoStartService(std::shared_ptr<LoginItemService> service) : m_service(std::move(service)) {}
    const LoginItemService& service() const { return *m_service; }
    bool isEnabled() const override { return m_service->status() == LoginItemStatus::enabled; }
    // A failure to change the item is logged; the answer is whether it is enabled afterwards.
    bool setEnabled(bool enabled) override;

private:
    std::shared_ptr<LoginItemService> m_service;
};

// Pretends; for models run without the system.
class NoAutoStart final : public AutoStarting {
public:
    explicit NoAutoStart(bool enabled = false, bool refuses = false) : m_enabled(enabled), m_refuses(refuses) {}
    bool isEnabled() const override { return m_enabled; }
    bool setEnabled(bool enabled) override
    {
        if (!m_refuses)
            m_enabled = enabled;
        return m_enabled;
    }
    bool enabled() const { return m_enabled; }

private:
    bool m_enabled;
    bool m_refuses;
};

} // namespace orvella
