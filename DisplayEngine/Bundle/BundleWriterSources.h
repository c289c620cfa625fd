#pragma once

#include "Platform/Clock.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct BundleWriteRequest;
struct BundleWriteReport;

// One distinct, readable source as the export keeps it.
struct SourceRecord {
    std::filesystem::path url;
    std::int64_t bytes = 0;
    std::optional<platform::TimePoint> createdUtc{};
    std::optional<platform::TimePoint> modifiedUtc{};
    std::string sha256;
    std::string id;  // 16 hex digits, or 32 when another source shares the first 16
};

namespace BundleWriter {

// The request's media files: the chosen files first, then each folder's files (hidden ones
// included, sorted as a file browser shows them), each resolved path listed once.
std::vector<std::filesystem::path> scanSources(const BundleWriteRequest& request);

// Gives every source whose 16-digit id another source shares the first 32 digits of its
// digest instead, with one report per shared id.
void extendCollidingIds(std::vector<SourceRecord>& records, std::vector<BundleWriteReport>& reports);

// At most 255 UTF-16 code units, no pair split, lone surrogates replaced by U+FFFD.
std::string clampFileName(const std::string& name);

} // namespace BundleWriter

} // namespace engine
