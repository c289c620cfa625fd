#pragma once

#include "DisplayEngine/Bundle/BundleDerivativeEncoding.h"
#include "DisplayEngine/Bundle/BundleVideoSourcing.h"
#include "DisplayEngine/Bundle/BundleWriteRequest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QImage>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace bundle_writer_testing {

// Writes a fixed small file per tier without decoding anything; sources whose file name is
// listed fail, and so do the tiers listed by long edge.
class FakeEncoder final : public engine::BundleDerivativeEncoding {
public:
    std::optional<engine::BundleDerivativeOutput> encode(const std::filesystem::path& source,
                                                         const std::filesystem::path& base, int longEdge) override
    {
        // A listed source or edge returns before anything is written, so a failed tier leaves no
        // file behind.
        if (failingSources.count(source.filename().string()) || failingEdges.count(longEdge))
            return std::nullopt;
        const std::string contents = "tier " + std::to_string(longEdge) + " of " + source.filename().string();
        testing_support::writeFile(base.string() + ".jpg", contents);
        // The reported size is always 4:3 whatever the source is: a long edge of 1200 gives 1200
        // by 900. The byte count is the real length of the text written, so it agrees with the
        // file on disk.
        return engine::BundleDerivativeOutput{{longEdge, longEdge * 3 / 4, std::int64_t(contents.size())}, ".jpg"};
    }

    std::set<std::string> failingSources;
    std::set<int> failingEdges;
};

// Answers every video with the same facts and a small poster, or with the outcome set.
class FakeVideoSource final : public engine::BundleVideoSourcing {
public:
    engine::BundleVideoInspection inspect(const std::filesystem::path&) override
    {
        engine::BundleVideoInspection inspection;
        inspection.outcome = outcome;
        // Only the poster depends on the outcome. The duration, size and codec below are filled in
        // even for unavailable, so a test can tell a missing poster from missing facts.
        if (outcome != engine::BundlePosterOutcome::unavailable) {
            QImage poster(64, 36, QImage::Format_RGB32);
            poster.fill(Qt::darkGreen);
            inspection.poster = poster;
        }
        inspection.durationSeconds = 12.5;
        inspection.width = 1920;
        inspection.height = 1080;
        inspection.videoCodec = "h264";
        inspection.hasAudio = false;
        return inspection;
    }

    engine::BundlePosterOutcome outcome = engine::BundlePosterOutcome::primaryTimestamp;
};

// Every file under a folder, as paths relative to it.
inline std::set<std::string> filesUnder(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    std::error_code error;
    // With the error code overloads, a folder that cannot be opened yields the end iterator at
    // once, and so an empty set.
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->is_regular_file())
            files.insert(entry->path().lexically_relative(folder).string());
    return files;
}

inline nlohmann::json manifestOf(const engine::BundleWriteResult& result)
{
    return nlohmann::json::parse(testing_support::readFile(*result.bundleURL() / "bundle.json"));
}

// The bundle holds exactly its manifest's files, and the counts add up.
inline void expectFilesMatchManifest(const engine::BundleWriteResult& result)
{
    const auto manifest = manifestOf(result);
    std::set<std::string> expected{"bundle.json"};
    if (std::filesystem::exists(*result.bundleURL() / "README.txt"))
        expected.insert("README.txt");
    std::int64_t assetFiles = 0;
    std::int64_t assetBytes = 0;
    for (const auto& item : manifest["items"]) {
        for (const auto& [key, asset] : item["assets"].items()) {
            const std::string path = asset["path"];
            expected.insert(path);
            EXPECT_EQ(asset["bytes"].get<std::int64_t>(), std::int64_t(std::filesystem::file_size(*result.bundleURL() / path)));
            // Originals must be listed and have the right size like other assets, but they stay
            // out of the asset totals. The writer counts them separately, in originalsWritten and
            // originalBytesWritten.
            if (key != "original") {
                ++assetFiles;
                assetBytes += asset["bytes"].get<std::int64_t>();
            }
        }
    }
    if (manifest.contains("branding") && manifest["branding"].contains("logo_asset"))
        expected.insert(manifest["branding"]["logo_asset"].get<std::string>());
    std::set<std::string> actual;
    for (const auto& file : filesUnder(*result.bundleURL()))
        if (file.rfind("player/", 0) != 0 && file.rfind("Tavrel", 0) != 0)
            actual.insert(file);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(manifest["counts"]["asset_files"], assetFiles);
    EXPECT_EQ(manifest["counts"]["asset_bytes"], assetBytes);
    EXPECT_EQ(result.assetFilesWritten, assetFiles);
    EXPECT_EQ(result.assetBytesWritten, assetBytes);
}

} // namespace bundle_writer_testing
