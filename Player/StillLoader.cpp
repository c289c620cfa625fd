/*
 * Turns a photo file into a picture scaled down towards the given bounds, or into nothing. The
 * header is checked first, then the completeness of the data, and pixels are decoded last. The
 * threaded loader sends this same work through its task queue and passes the result to the
 * callback.
 */
#include "Player/StillLoader.h"

#include "Platform/Imaging/ImageDataCompleteness.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/Tasks.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace player {

std::optional<QImage> StillLoader::decode(const std::filesystem::path& file, QSize bounds)
{
    const auto header = platform::readImageHeader(file);
    if (!header)
        return std::nullopt;
    const QSize size = header->displayedSize;
    // Multiplied in 64 bits: 60000 by 60000 is 3.6 billion, more than a 32-bit int holds.
    if (size.isEmpty()
        || static_cast<std::int64_t>(size.width()) * static_cast<std::int64_t>(size.height()) > maxPixels)
        return std::nullopt;
    int longEdge = 0;
    if (!bounds.isEmpty()) {
        const double scale = std::min(static_cast<double>(bounds.width()) / size.width(),
                                      static_cast<double>(bounds.height()) / size.height());
        // Bounds that are empty or already large enough leave longEdge at 0. A 4000 by 2000 photo
        // in 1000 by 1000 gives min(0.25, 0.5) = 0.25, so 1000.
        if (scale < 1)
            longEdge = std::max(1, static_cast<int>(std::ceil(std::max(size.width(), size.height()) * scale)));
    }
    // A photo cut short decodes "successfully" with grey below the cut; the next rung is better.
    if (!platform::imageDataComplete(file))
        return std::nullopt;
    auto decoded = platform::decodeImage(file, longEdge);
    if (!decoded || decoded->image.isNull())
        return std::nullopt;
    return decoded->image;
}

void ThreadedStillLoader::load(const std::filesystem::path& file, QSize bounds, Done done)
{
    m_decodes.run(
        this, [file, bounds] { return decode(file, bounds); },
        [done = std::move(done)](std::optional<QImage> image) {
            if (done)
                done(std::move(image));
        });
}

} // namespace player
