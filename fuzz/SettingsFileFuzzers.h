#pragma once

// What the config and branding targets share: the storage folders point into a fresh
// temporary folder, and the input is written as the file the store reads.

#include "Platform/Log.h"
#include "Platform/Tasks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzzing {

inline std::filesystem::path& settingsFolder()
{
    static std::filesystem::path folder;
    return folder;
}

inline void prepareSettingsFolder(const char* name)
{
    platform::Logger::setSink([](platform::LogLevel, const std::string&, const std::string&) {});
    settingsFolder() = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(settingsFolder());
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(variable, settingsFolder().c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(settingsFolder()); });
}

inline std::filesystem::path writeInput(const char* fileName, const std::uint8_t* data, std::size_t size)
{
    const auto file = settingsFolder() / fileName;
    // Each input on its own: no last good copy or damaged file an earlier one left.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(settingsFolder(), error)) {
        if (entry.path().filename().string().starts_with(std::string(fileName) + "."))
            std::filesystem::remove_all(entry.path(), error);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    return file;
}

inline void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "settings fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Reads the input through the store, saves what it read and checks that it reads back the same.
template <typename Store>
auto roundTrip(const std::uint8_t* data, std::size_t size)
{
    Store store(writeInput(Store::fileName, data, size));
    const auto value = store.load();
    store.save(value);
    // Read back from the file, not from the save still on its way there.
    platform::ThreadTaskQueue::fileWrites().waitForWorkers();
    check(store.load() == value, "what the store read saves and reads back unchanged");
    return value;
}

} // namespace fuzzing
