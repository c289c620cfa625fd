/*
 * Turns a file error and its path into one sentence, and throws that sentence with the error code
 * still attached.
 */
#include "DisplayEngine/Bundle/BundleWriteError.h"

namespace engine {

std::string describeFileError(const std::error_code& error, const std::filesystem::path& path)
{
    return error.message() + " (" + path.string() + ")";
}

void throwIfFailed(const std::error_code& error, const std::filesystem::path& path)
{
    if (error)
        throw BundleWriteError(describeFileError(error, path), error);
}

} // namespace engine
