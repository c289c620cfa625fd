#pragma once

#include "DisplayEngine/Bundle/BundleAssetProbing.h"
#include "DisplayEngine/Bundle/BundleReader.h"

#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace bundle_testing {

// A bundle folder written by hand: a manifest (as JSON to be dumped, or raw text) and files.
class BundleFixture {
public:
    BundleFixture() : m_root(m_dir.path() / "Mum") { std::filesystem::create_directories(m_root); }

    const std::filesystem::path& root() const { return m_root; }
    const std::filesystem::path& outside() const { return m_dir.path(); }

    // A minimal valid manifest with the given items.
    static nlohmann::json manifest(nlohmann::json items = nlohmann::json::array())
    {
        return {{"format", "orvella.bundle"}, {"format_version", 2}, {"min_reader_version", 1}, {"items", items}};
    }

    // An image item whose "full" asset is written with `bytes` bytes.
    nlohmann::json imageItem(const std::string& id, std::size_t bytes = 4)
    {
        const std::string path = "media/full/" + id + ".jpg";
        writeAsset(path, std::string(bytes, 'x'));
        return {{"id", id},
                {"media_type", "image"},
                {"assets", {{"full", {{"path", path}, {"bytes", static_cast<std::int64_t>(bytes)}}}}}};
    }

    void writeAsset(const std::string& relativePath, const std::string& contents)
    {
        testing_support::writeFile(m_root / relativePath, contents);
    }

    void writeManifest(const nlohmann::json& manifest) { writeManifestText(manifest.dump(2)); }
    void writeManifestText(const std::string& text) { testing_support::writeFile(m_root / "bundle.json", text); }

    engine::BundleOpenResult open(engine::BundleOpenOptions options = defaultOptions()) const
    {
        return engine::BundleReader::open(m_root, options);
    }

    static engine::BundleOpenOptions defaultOptions()
    {
        return {engine::BundleVerification::sizeAndCount, nullptr, true, true};
    }

private:
    testing_support::TempDir m_dir;
    std::filesystem::path m_root;
};

// Says "does not decode" for the files it is told about and records every question.
class FakeProbe final : public engine::BundleAssetProbing {
public:
    explicit FakeProbe(std::set<std::string> undecodableNames = {}) : m_undecodable(std::move(undecodableNames)) {}
    bool probe(const std::filesystem::path& file) override
    {
        asked.push_back(file.filename().string());
        return !m_undecodable.contains(file.filename().string());
    }
    std::vector<std::string> asked;

private:
    std::set<std::string> m_undecodable;
};

} // namespace bundle_testing
