#pragma once

#include <QByteArray>

#include <filesystem>

namespace platform {

// A photo to read: a file, or the bytes of one held in memory (fetched from elsewhere). For
// bytes the path only names them: its extension tells camera raw apart, and errors quote it.
struct ImageSource {
    ImageSource(const std::filesystem::path& file) : path(file) {}
    ImageSource(const QByteArray& data, const std::filesystem::path& name) : path(name), bytes(&data) {}

    std::filesystem::path path;
    const QByteArray* bytes = nullptr; // borrowed for the length of one call
};

} // namespace platform
