/*
 * Converts a ShellConfig to JSON and back so that damage to one member does not cost the others.
 * The lenient fromJson reads each member in its own guarded step over a copy of the fallback and
 * collects the problems; the strict one runs it on the brand's defaults and throws the first
 * problem. The read helpers report by throwing DecodingError, and toJson writes the same keys. A
 * new member needs a step in both directions, or it is lost at the next save.
 */
#include "Orvella/Model/ShellConfig.h"

#include "Platform/IsoDate.h"
#include "DisplayEngine/Core/JsonCoding.h"
#include "Orvella/Model/FolderBookmark.h"

#include <QByteArray>
#include <nlohmann/json.hpp>

#include <cmath>

namespace orvella {

namespace {
using engine::DecodingError;
using nlohmann::json;
namespace coding = engine::coding;

// Infinity and NaN become an empty optional instead of an error, so the member ends up unset and
// no problem is recorded. Kept as they are, they would make finiteOrThrow refuse the next save.
std::optional<double> finiteNumber(const json& object, std::string_view key)
{
    const auto value = coding::readOptional(object, key, coding::readDouble);
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

platform::TimePoint readDate(const json& value, std::string_view key)
{
    const auto date = ConfigDate::parse(coding::readString(value, key));
    if (!date)
        throw DecodingError("\"" + std::string(key) + "\" is not an ISO-8601 date");
    return *date;
}

// A bookmark that does not decode fails the whole folder, even when its path is good; without a
// bookmark the field stays empty.
FolderReference readFolder(const json& value)
{
    coding::requireObject(value, "folder");
    FolderReference folder{coding::readString(coding::requiredMember(value, "path"), "path"), std::nullopt};
    if (const auto bookmark = coding::readOptional(value, "bookmark", coding::readString)) {
        // The abort option turns an illegal character into an error; Qt's default skips such
        // characters and would return altered bytes.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*bookmark),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw DecodingError("\"bookmark\" is not Base64");
        folder.bookmark = decoded.decoded.toStdString();
    }
    return folder;
}

// The folders that read well, and what was wrong with the first that did not.
std::vector<FolderReference> readFolders(const json& object, std::string& problem)
{
    const auto& list = coding::requiredMember(object, "folders");
    if (!list.is_array())
        throw DecodingError("\"folders\" is not a list");
    std::vector<FolderReference> folders;
    for (const auto& entry : list) {
        // One bad entry does not end the loop: of three entries with a bad second, the first and
        // third are returned and `problem` describes the second. A "folders" that is not a list
        // has already thrown above.
        try {
            folders.push_back(readFolder(entry));
        } catch (const DecodingError& error) {
            if (problem.empty())
                problem = error.what();
        }
    }
    return folders;
}

// The strict form, used for a session: one bad entry rejects the whole list, good folders
// included.
std::vector<FolderReference> readFolders(const json& object)
{
    std::string problem;
    auto folders = readFolders(object, problem);
    if (!problem.empty())
        throw DecodingError(problem);
    return folders;
}

// The caller sets `usable` to true and this function only ever clears it. A missing member throws,
// while a null or non-finite one clears the flag and lets the rest be read, so a missing member
// after it still throws.
WindowPlacement readWindow(const json& window, bool& usable)
{
    coding::requireObject(window, "window");
    // Every member is required; a null one (a number too large to read) drops the window.
    const auto number = [&](std::string_view key) {
        const auto found = window.find(key);
        if (found == window.end())
            throw DecodingError("missing \"" + std::string(key) + "\"");
        if (found->is_null()) {
            usable = false;
            return 0.0;
        }
        const double value = coding::readDouble(*found, key);
        usable = usable && std::isfinite(value);
        return value;
    };
    return {number("x"), number("y"), number("width"), number("height")};
}

// Fills a local record, so an error in any part, a folder included, gives the caller no session
// rather than half of one.
PlaybackSession readSession(const json& session)
{
    coding::requireObject(session, "session");
    PlaybackSession record;
    record.startedUtc = readDate(coding::requiredMember(session, "startedUtc"), "startedUtc");
    record.heartbeatUtc = readDate(coding::requiredMember(session, "heartbeatUtc"), "heartbeatUtc");
    if (const auto* stopped = coding::presentMember(session, "stoppedUtc"))
        record.stoppedUtc = readDate(*stopped, "stoppedUtc");
    record.presetId = coding::readString(coding::requiredMember(session, "presetId"), "presetId");
    record.folders = readFolders(session);
    return record;
}

// The bookmark can hold any bytes, but nlohmann::json by default refuses to write a string that is
// not valid UTF-8; Base64 makes it plain ASCII.
json folderJson(const FolderReference& folder)
{
    json value{{"path", folder.path}};
    if (folder.bookmark)
        value["bookmark"] = QByteArray::fromStdString(*folder.bookmark).toBase64().toStdString();
    return value;
}

json foldersJson(const std::vector<FolderReference>& folders)
{
    // Starts as an array because a default json is null: an empty list must be written as [],
    // since readFolders rejects anything but a list.
    json list = json::array();
    for (const auto& folder : folders)
        list.push_back(folderJson(folder));
    return list;
}

// nlohmann::json would write NaN or infinity as null without an error, so the value is stopped
// here.
double finiteOrThrow(double value, std::string_view key)
{
    if (!std::isfinite(value))
        throw DecodingError("\"" + std::string(key) + "\" is not a finite number");
    return value;
}
} // namespace

FolderReference FolderReference::forFolder(const std::filesystem::path& folder)
{
    return {folder.string(), FolderBookmark::make(folder)};
}

ShellConfig ShellConfig::defaults(const BrandProfile& brand)
{
    ShellConfig config;
    config.presetId = brand.defaultPresetId;
    return config;
}

// Problems are listed in the order the members are read, so with a bad version and a bad order the
// error is about the version.
ShellConfig ShellConfig::fromJson(const json& object, const BrandProfile& brand)
{
    std::vector<std::string> problems;
    auto config = fromJson(object, defaults(brand), problems);
    if (!problems.empty())
        throw DecodingError(problems.front());
    return config;
}

ShellConfig ShellConfig::fromJson(const json& object, const ShellConfig& fallback, std::vector<std::string>& problems)
{
    if (!object.is_object()) {
        problems.push_back("config is not an object");
        return fallback;
    }
    ShellConfig config = fallback;
    // Each member on its own: what fails keeps the fallback's value.
    const auto member = [&problems](auto read) {
        // Apart from the folders, a step assigns only once its reading has succeeded, so a throw
        // leaves the fallback's value untouched. Catching std::exception also covers errors raised
        // by the JSON library itself.
        try {
            read();
        } catch (const std::exception& error) {
            problems.push_back(error.what());
        }
    };
    const auto required = [&](std::string_view key) -> const json& { return coding::requiredMember(object, key); };
    member([&] { config.version = coding::readInteger(required("version"), "version"); });
    member([&] {
        std::string problem;
        auto folders = readFolders(object, problem);
        // With one bad entry out of three, an empty fallback gets the two good folders, while a
        // fallback that has folders keeps its own list. The problem is thrown only after this
        // assignment, so it is recorded and the good folders stay.
        if (problem.empty() || fallback.folders.empty())
            config.folders = std::move(folders);
        if (!problem.empty())
            throw DecodingError(problem);
    });
    member([&] { config.presetId = coding::readString(required("presetId"), "presetId"); });
    member([&] { config.useEveryScreen = coding::readBool(required("useEveryScreen"), "useEveryScreen"); });
    member([&] { config.photoSeconds = finiteNumber(object, "photoSeconds"); });
    member([&] { config.includeVideos = coding::readBool(required("includeVideos"), "includeVideos"); });
    member([&] {
        // The accepted texts are in the EnumTexts table in the header; a new PhotoOrder value has
        // to be added there and to the message below.
        const auto parsedOrder = engine::fromEnumText<PhotoOrder>(coding::readString(required("order"), "order"));
        if (!parsedOrder)
            throw DecodingError("\"order\" is not one of shuffled, chronological, byName");
        config.order = *parsedOrder;
    });
    member([&] { config.transitionSeconds = finiteNumber(object, "transitionSeconds"); });
    member([&] {
        config.preventSamePhotoOnTwoScreens =
            coding::readBool(required("preventSamePhotoOnTwoScreens"), "preventSamePhotoOnTwoScreens");
    });
    member([&] { config.startWithLogin = coding::readBool(required("startWithLogin"), "startWithLogin"); });
    member([&] {
        config.dismissedUpdateVersion = coding::readOptional(object, "dismissedUpdateVersion", coding::readString);
    });
    member([&] {
        const auto* window = coding::presentMember(object, "window");
        // No window, or one with a null or non-finite number, clears config.window without
        // recording a problem. A window that throws keeps the fallback's placement and is
        // recorded.
        bool usable = window != nullptr;
        const auto placement = window ? readWindow(*window, usable) : WindowPlacement{};
        config.window = usable ? std::optional(placement) : std::nullopt;
    });
    member([&] {
        const auto* session = coding::presentMember(object, "session");
        config.session = session ? std::optional(readSession(*session)) : std::nullopt;
    });
    return config;
}

json ShellConfig::toJson() const
{
    json object{
        {"version", version},
        {"folders", foldersJson(folders)},
        {"presetId", presetId},
        {"useEveryScreen", useEveryScreen},
        {"includeVideos", includeVideos},
        {"order", std::string(engine::enumText(order))},
        {"preventSamePhotoOnTwoScreens", preventSamePhotoOnTwoScreens},
        {"startWithLogin", startWithLogin},
    };
    if (photoSeconds)
        object["photoSeconds"] = finiteOrThrow(*photoSeconds, "photoSeconds");
    if (transitionSeconds)
        object["transitionSeconds"] = finiteOrThrow(*transitionSeconds, "transitionSeconds");
    if (dismissedUpdateVersion)
        object["dismissedUpdateVersion"] = *dismissedUpdateVersion;
    if (window) {
        object["window"] = {{"x", finiteOrThrow(window->x, "x")},
                            {"y", finiteOrThrow(window->y, "y")},
                            {"width", finiteOrThrow(window->width, "width")},
                            {"height", finiteOrThrow(window->height, "height")}};
    }
    if (session) {
        json record{{"startedUtc", ConfigDate::format(session->startedUtc)},
                    {"heartbeatUtc", ConfigDate::format(session->heartbeatUtc)},
                    {"presetId", session->presetId},
                    {"folders", foldersJson(session->folders)}};
        if (session->stoppedUtc)
            record["stoppedUtc"] = ConfigDate::format(*session->stoppedUtc);
        object["session"] = std::move(record);
    }
    return object;
}

namespace ConfigDate {

std::string format(platform::TimePoint date) { return platform::IsoDate::format(date); }

std::optional<platform::TimePoint> parse(std::string_view text)
{
    // A dot anywhere is refused before the parser sees the text: "2024-05-01T09:30:00.250Z" gives
    // no value, which readDate turns into a DecodingError.
    if (text.find('.') != std::string_view::npos)
        return std::nullopt;
    return platform::IsoDate::parse(text);
}

} // namespace ConfigDate

} // namespace orvella
