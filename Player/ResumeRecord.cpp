/*
 * Keeps a bundle's resume point as a JSON file named by the hash of its id. Saving builds the
 * object and replaces the file; loading gets the text, decodes it strictly and then checks that
 * the id inside is the one asked for. Times pass between the clock and the file through the two
 * reference-second functions, which must stay each other's inverse or old records shift in time.
 */
#include "Player/ResumeRecord.h"

#include "Platform/AtomicFile.h"
#include "Platform/Hashing.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace player {

namespace {
// 1 January 2001 is 978,307,200 s after the Unix epoch.
constexpr double referenceEpochOffset = 978307200.0;

std::optional<ResumeRecord> decode(const std::string& text)
{
    // With exceptions off, broken text parses to a discarded value, which is not an object either,
    // so the next check catches both cases.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    ResumeRecord record;
    const auto index = json.find("item_index");
    if (index == json.end())
        return std::nullopt;
    // An index written as a float counts only when whole: 3.0 becomes 3, while 3.5 drops the
    // record. The limit lies below 2^53, about 9.007e15, up to which a double holds whole numbers
    // exactly.
    if (index->is_number_integer())
        record.itemIndex = index->get<std::int64_t>();
    else if (index->is_number_float() && std::trunc(index->get<double>()) == index->get<double>()
             && std::abs(index->get<double>()) < 9.0e15)
        record.itemIndex = static_cast<std::int64_t>(index->get<double>());
    else
        return std::nullopt;
    const auto saved = json.find("saved_utc");
    if (saved == json.end() || !saved->is_number() || !std::isfinite(saved->get<double>()))
        return std::nullopt;
    record.savedUtc = ResumeRecord::fromReferenceSeconds(saved->get<double>());
    // A missing or null member passes and leaves the field empty; a member of another type, such
    // as a number, fails the whole record.
    const auto textMember = [&](const char* key, std::optional<std::string>& out) {
        const auto member = json.find(key);
        if (member == json.end() || member->is_null())
            return true;
        if (!member->is_string())
            return false;
        out = member->get<std::string>();
        return true;
    };
    if (!textMember("bundle_id", record.bundleId) || !textMember("style", record.style)
        || !textMember("item_id", record.itemId))
        return std::nullopt;
    return record;
}
} // namespace

std::filesystem::path ResumeRecord::directory(const platform::StorageLocations& locations)
{
    return locations.base(platform::StorageDirectory::applicationSupport)
        / "OrvellaPlayer" / "resume";
}

std::string ResumeRecord::fileName(std::string_view bundleId)
{
    return platform::sha256Hex(bundleId) + ".json";
}

double ResumeRecord::referenceSeconds(platform::TimePoint time)
{
    const auto unix = std::chrono::duration<double>(time.time_since_epoch()).count();
    return unix - referenceEpochOffset;
}

platform::TimePoint ResumeRecord::fromReferenceSeconds(double seconds)
{
    // 0 gives 978307200 s after the Unix epoch and 60 gives one minute later, undoing
    // referenceSeconds().
    return platform::TimePoint{} + platform::toDuration(platform::Seconds(seconds + referenceEpochOffset));
}

std::optional<ResumeRecord> ResumeRecord::load(const std::optional<std::string>& bundleId, const TextReader& readText,
                                               const std::filesystem::path& folder)
{
    if (!bundleId || bundleId->empty())
        return std::nullopt;
    const auto file = folder / fileName(*bundleId);
    std::optional<std::string> text;
    // A given reader takes the place of the disk. Without one, a false result from the bounded
    // read is what counts as success.
    if (readText) {
        text = readText(file);
    } else {
        std::string contents;
        if (!platform::readFileBounded(file, maxFileBytes, contents))
            text = std::move(contents);
    }
    if (!text || text->empty())
        return std::nullopt;
    auto record = decode(*text);
    // decode() accepts a record without a bundle id; here it is refused.
    if (!record || !record->bundleId || *record->bundleId != *bundleId)
        return std::nullopt;
    return record;
}

void ResumeRecord::save(const std::optional<std::string>& bundleId, std::int64_t itemIndex,
                        platform::TimePoint savedUtc, std::optional<PlayerStyle> style,
                        const std::optional<std::string>& itemId, const std::filesystem::path& folder)
{
    if (!bundleId || bundleId->empty())
        return;
    nlohmann::json json = nlohmann::json::object();
    json["bundle_id"] = *bundleId;
    json["item_index"] = itemIndex;
    json["saved_utc"] = referenceSeconds(savedUtc);
    // An unset style or item leaves its key out, which decode() reads back as empty.
    if (style)
        json["style"] = std::string(engine::enumText(*style));
    if (itemId)
        json["item_id"] = *itemId;
    // Bytes from a bundle's manifest need not be valid UTF-8; such a record is simply not kept.
    std::string bytes;
    try {
        bytes = json.dump();
    } catch (const nlohmann::json::exception&) {
        return;
    }
    // Renamed over the old record in one step, so a power cut leaves the old or the new one.
    (void)platform::writeFileAtomically(folder / fileName(*bundleId), bytes);
}

} // namespace player
