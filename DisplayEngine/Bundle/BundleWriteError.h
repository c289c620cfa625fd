#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace engine {

// A file-system failure inside the writer, carrying the sentence the result shows. Thrown
// only between the writer's own steps; `BundleWriter::write` turns it into a result.
class BundleWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Permission denied (/media/stick/Mum.partial)": the system's words and the path concerned.
std::string describeFileError(const std::error_code& error, const std::filesystem::path& path);

// Throws a BundleWriteError described as above when error is set.
void throwIfFailed(const std::error_code& error, const std::filesystem::path& path);

} // namespace engine
