#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace engine {

// A file-system failure inside the writer, carrying the sentence the result shows. Thrown
// only between the writer's own steps; `BundleWriter::write` turns it into a result. The
// system's error is kept when the failure was the destination's, so the writer can tell a
// full, read-only, vanished or failing stick apart.
class BundleWriteError : public std::runtime_error {
public:
    explicit BundleWriteError(const std::string& message, std::error_code destinationError = {})
        : std::runtime_error(message), m_destinationError(destinationError)
    {
    }
    const std::error_code& destinationError() const { return m_destinationError; }

private:
    std::error_code m_destinationError;
};

// A source that could be digested but not read again while it was copied: the item is left
// out, as a source that cannot be read at all is.
class SourceReadError : public BundleWriteError {
public:
    using BundleWriteError::BundleWriteError;
};

// A copy cut short because the export was stopped: the export ends as a Stop does between
// two files.
class BundleWriteStopped : public std::runtime_error {
public:
    BundleWriteStopped() : std::runtime_error("Cancelled.") {}
};

// "Permission denied (/media/stick/Mum.partial)": the system's words and the path concerned.
std::string describeFileError(const std::error_code& error, const std::filesystem::path& path);

// Throws a BundleWriteError described as above when error is set; the path is on the destination.
void throwIfFailed(const std::error_code& error, const std::filesystem::path& path);

} // namespace engine
