// Brings one photo to a long edge and writes it as PPM: our decoding as a process of its own that
// loads only what decoding needs, as a peer's command-line decoder is, for MediaViewBenchmark.
//
//   PhotoDecodeOnce <photo> <long edge> <output.ppm>

#include "Platform/Imaging/ImageDecoder.h"
#include "PortablePixmap.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: PhotoDecodeOnce <photo> <long edge> <output.ppm>\n");
        return 2;
    }
    const auto decoded = platform::decodeImage(std::filesystem::path(argv[1]), std::atoi(argv[2]));
    return decoded && bench_support::writePortablePixmap(decoded->image, argv[3]) ? 0 : 1;
}
