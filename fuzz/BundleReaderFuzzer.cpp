// The whole reader over a bundle folder: the input is "bundle.json", the folder around it is
// generated once and holds what a hostile stick might: real tiny pictures, a truncated one, a
// link out of the folder, a link to a folder and a FIFO. Each input is opened at every check
// level and the opened bundle is played through: order, items and the decode-failure ladder.

#include "DisplayEngine/Bundle/BundleReader.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

fs::path bundleRoot;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "reader fuzz check failed: %s\n", what);
        std::abort();
    }
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Paths the seed corpus names; sizes in the seeds match the files written here.
void makeBundleFolder(const fs::path& root)
{
    fs::remove_all(root);
    fs::create_directories(root / "media/tile");
    fs::create_directories(root / "media/full");
    fs::create_directories(root / "media/video");
    fs::create_directories(root / "assets/branding");
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(0xff336699);
    picture.save(QString::fromStdString((root / "media/tile/a.jpg").string()), "JPEG");
    picture.save(QString::fromStdString((root / "media/full/a.png").string()), "PNG");
    picture.save(QString::fromStdString((root / "assets/branding/logo.png").string()), "PNG");
    writeFile(root / "media/full/b.jpg", "\xFF\xD8\xFF\xE0 truncated");
    writeFile(root / "media/video/c.mov", std::string(64, 'v'));
    writeFile(root.parent_path() / "outside.jpg", "outside");
    fs::create_symlink("../../../outside.jpg", root / "media/full/escape.jpg");
    fs::create_symlink("../tile", root / "media/full/folder");
    ::mkfifo((root / "media/full/fifo.jpg").c_str(), 0600);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    platform::Logger::setSink([](platform::LogLevel, const std::string&, const std::string&) {});
    const fs::path folder = fs::temp_directory_path() / ("orvella-reader-fuzz-" + std::to_string(::getpid()));
    bundleRoot = folder / "Mum";
    makeBundleFolder(bundleRoot);
    std::atexit([] { fs::remove_all(bundleRoot.parent_path()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    writeFile(bundleRoot / "bundle.json", std::string(reinterpret_cast<const char*>(data), size));
    for (const auto verification :
         {BundleVerification::sizeAndCount, BundleVerification::decode, BundleVerification::full}) {
        const auto result = BundleReader::open(bundleRoot, BundleOpenOptions{verification, nullptr, true, true});
        check(result.isSuccess() != result.error.has_value(), "an open either succeeds or says why");
        check(result.integrity != nullptr, "every open has an integrity record");
        if (!result.isSuccess())
            continue;
        auto& bundle = *result.bundle;
        check(!bundle.items().empty(), "an opened bundle has items");
        for (const auto& item : bundle.items())
            for (const auto& [key, asset] : item->resolved()) {
                const auto file = fs::weakly_canonical(asset.url());
                check(file.string().starts_with(fs::canonical(bundleRoot).string() + "/"),
                      "every resolved file lies inside the bundle");
            }
        const auto order = bundle.playbackOrder();
        check(order.size() == bundle.items().size(), "the playback order holds every item once");
        engine::ImageItemIds ids;
        bundle.playbackItems(ids);
        // Each failure removes one rung, so the ladder ends within the item's asset count.
        for (const auto& item : bundle.items()) {
            std::size_t steps = 0;
            for (auto next = item->fullAsset(); next; ++steps) {
                check(steps <= item->resolved().size(), "the decode-failure ladder ends");
                next = bundle.assetAfterDecodeFailure(item->id(), next->string());
            }
        }
        check(result.integrity->playableItemCount() >= 0, "the playable count never goes below zero");
    }
    return 0;
}
