/*
 * Judges whether a bundle's image file can be shown by running three checks in turn (header,
 * completeness, small decode), and stops at the first that fails with a debug line naming the
 * file.
 */
#include "DisplayEngine/Bundle/ImageIOAssetProbe.h"

#include "Platform/Imaging/ImageDataCompleteness.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/Log.h"

namespace engine {

bool ImageIOAssetProbe::probe(const std::filesystem::path& file)
{
    // Never destroyed: a worker may log as the process ends.
    static const platform::Logger& log = *new platform::Logger("BundleReader");
    const std::string name = file.filename().string();
    if (!platform::readImageHeader(file)) {
        log.debug("Decode probe: " + name + " is not an image at all");
        return false;
    }
    if (!platform::imageDataComplete(file)) {
        log.debug("Decode probe: " + name + " is incomplete");
        return false;
    }
    // A decoded image with a width or height of 0 counts as a failure too, not only a missing
    // result.
    const auto decoded = platform::decodeImage(file, thumbnailSize);
    if (!decoded || decoded->image.width() < 1 || decoded->image.height() < 1) {
        log.debug("Decode probe: " + name + " would not decode");
        return false;
    }
    return true;
}

} // namespace engine
