/*
 * Converts item metadata to and from JSON, with the same keys in both directions. Writing leaves
 * out optional members that hold nothing, and reading takes an absent or null member as nothing. A
 * member of the wrong type is an error even when it is optional, so one bad value fails the whole
 * decoding. A new field has to be added to both directions to survive a round trip.
 */
#include "DisplayEngine/Core/ImageMetadata.h"

#include "DisplayEngine/Core/JsonCoding.h"

namespace engine {

namespace {
// Leaves the key out altogether when there is no value, so no nulls are written. `convert` gives
// the form to store, such as seconds for a date.
template <typename T, typename Convert>
void writeOptional(nlohmann::json& json, const char* key, const std::optional<T>& value, Convert convert)
{
    if (value)
        json[key] = convert(*value);
}

// The conversion for values that JSON can hold as they are.
auto same = [](const auto& value) { return value; };
} // namespace

void to_json(nlohmann::json& json, const ImageMetadata::Location& location)
{
    json = nlohmann::json{{"latitude", location.latitude}, {"longitude", location.longitude}};
}

void from_json(const nlohmann::json& json, ImageMetadata::Location& location)
{
    using namespace coding;
    requireObject(json, "location");
    // Latitude is assigned before longitude is read, so a failure on the second leaves the
    // argument half changed. The metadata decoder below passes a local for that reason to be
    // harmless.
    location.latitude = readDouble(requiredMember(json, "latitude"), "latitude");
    location.longitude = readDouble(requiredMember(json, "longitude"), "longitude");
}

void to_json(nlohmann::json& json, const ImageMetadata& metadata)
{
    const auto date = [](platform::TimePoint time) { return coding::secondsSinceReferenceDate(time); };
    // Starts from an empty object, so whatever `json` held before is dropped.
    json = nlohmann::json::object();
    json["id"] = metadata.id;
    json["name"] = metadata.name;
    writeOptional(json, "size", metadata.size, same);
    writeOptional(json, "mimeType", metadata.mimeType, same);
    writeOptional(json, "createdDate", metadata.createdDate, date);
    writeOptional(json, "modifiedDate", metadata.modifiedDate, date);
    writeOptional(json, "width", metadata.width, same);
    writeOptional(json, "height", metadata.height, same);
    writeOptional(json, "thumbnailLink", metadata.thumbnailLink, same);
    writeOptional(json, "webViewLink", metadata.webViewLink, same);
    writeOptional(json, "downloadUrl", metadata.downloadUrl, same);
    writeOptional(json, "cameraMake", metadata.cameraMake, same);
    writeOptional(json, "cameraModel", metadata.cameraModel, same);
    writeOptional(json, "fNumber", metadata.fNumber, same);
    writeOptional(json, "exposureTime", metadata.exposureTime, same);
    writeOptional(json, "iso", metadata.iso, same);
    writeOptional(json, "focalLength", metadata.focalLength, same);
    writeOptional(json, "dateTaken", metadata.dateTaken, date);
    // Written even when empty, because decoding requires the key.
    json["tags"] = metadata.tags;
    if (metadata.location)
        json["location"] = *metadata.location;
}

void from_json(const nlohmann::json& json, ImageMetadata& metadata)
{
    using namespace coding;
    requireObject(json, "metadata");
    // Decoding fills a local that is moved out at the very end, so an exception on the way leaves
    // the caller's metadata as it was.
    ImageMetadata result;
    result.id = readString(requiredMember(json, "id"), "id");
    result.name = readString(requiredMember(json, "name"), "name");
    // The integer reader also takes a float with no fraction, so 4000.0 reads as 4000, while 2.5
    // raises an error.
    result.size = readOptional(json, "size", readInteger);
    result.mimeType = readOptional(json, "mimeType", readString);
    result.createdDate = readOptional(json, "createdDate", readDate);
    result.modifiedDate = readOptional(json, "modifiedDate", readDate);
    result.width = readOptional(json, "width", readInteger);
    result.height = readOptional(json, "height", readInteger);
    result.thumbnailLink = readOptional(json, "thumbnailLink", readString);
    result.webViewLink = readOptional(json, "webViewLink", readString);
    result.downloadUrl = readOptional(json, "downloadUrl", readString);
    result.cameraMake = readOptional(json, "cameraMake", readString);
    result.cameraModel = readOptional(json, "cameraModel", readString);
    result.fNumber = readOptional(json, "fNumber", readDouble);
    result.exposureTime = readOptional(json, "exposureTime", readString);
    result.iso = readOptional(json, "iso", readInteger);
    result.focalLength = readOptional(json, "focalLength", readDouble);
    result.dateTaken = readOptional(json, "dateTaken", readDate);
    const auto& tags = requiredMember(json, "tags");
    // The loop alone would not catch this: iterating over a single JSON value visits that value
    // once, so a bare text would pass as one tag.
    if (!tags.is_array())
        throw DecodingError("\"tags\" is not a list");
    // Order and duplicates are kept; one element that is not a text fails the decoding.
    for (const auto& tag : tags)
        result.tags.push_back(readString(tag, "tags"));
    // A location that is present must be complete, since both coordinates are required.
    if (const auto* location = presentMember(json, "location")) {
        // Decoded by hand: clang takes the nested type for not default-constructible here.
        ImageMetadata::Location place;
        from_json(*location, place);
        result.location = place;
    }
    metadata = std::move(result);
}

} // namespace engine
