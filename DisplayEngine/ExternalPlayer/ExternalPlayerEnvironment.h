#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// What the external player launcher asks of the system; tests substitute a fake.
class ExternalPlayerEnvironment {
public:
    virtual ~ExternalPlayerEnvironment() = default;
    // Absolute path of a program found on the PATH.
    virtual std::optional<std::filesystem::path> findExecutable(const std::string& name) const = 0;
    virtual bool isExecutableRegularFile(const std::filesystem::path& path) const = 0;
    virtual void openWithDefaultApplication(const std::filesystem::path& file) = 0;
    // Starts a program with an argument list, never through a shell.
    virtual void startProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) = 0;

    static std::shared_ptr<ExternalPlayerEnvironment> live();
};

} // namespace engine
