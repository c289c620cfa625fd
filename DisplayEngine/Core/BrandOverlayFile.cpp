/*
 * Turns the overlay settings into JSON text and back, and keeps the last text handed to the write
 * queue in memory until the queue has finished. A save encodes, records the text as pending and
 * only then queues the disk write, so a load that follows at once sees the new settings. A load
 * tries the pending text, then the file, then the defaults, and both texts pass through the same
 * lenient decoding and normalising. The pending record is shared between the caller and the
 * queue's task, so both touch it under its mutex.
 */
#include "DisplayEngine/Core/BrandOverlayFile.h"

#include "DisplayEngine/Core/BrandOverlayLog.h"
#include "DisplayEngine/Core/EngineStorage.h"
#include "Platform/AtomicFile.h"
#include "Platform/Tasks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

namespace engine {

namespace {
// Six small members; anything much larger is not this file.
constexpr std::size_t maximumFileBytes = 64 * 1024;

// What the lane of file writes still has to write, read in its place until it has.
struct PendingSave {
    std::mutex mutex;
    std::filesystem::path file;
    std::optional<std::string> text; // the last save asked, while any asked is not done
    // Saves asked and not yet tried on disk. With two queued saves, the first one's end takes it
    // from 2 to 1 and leaves `text` in place, since the newer write is still to come; the second
    // takes it to 0 and clears `text`.
    int count = 0;
};

PendingSave& pendingSave()
{
    static auto* pending = new PendingSave; // the lane may still write as the process ends
    return *pending;
}

using Json = nlohmann::json;

// The member under the capitalised name when it has the wanted type, else under the name with
// a lower-case first letter.
template <typename Accept>
const Json* member(const Json& object, std::string_view capitalised, Accept accepts)
{
    std::string name(capitalised);
    for (int spelling = 0; spelling < 2; ++spelling) {
        if (spelling == 1)
            name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        const auto found = object.find(name);
        // A member of the wrong type counts as absent, so for a number {"Opacity": "x", "opacity":
        // 0.5} yields 0.5, while two good spellings yield the capitalised one.
        if (found != object.end() && accepts(*found))
            return &*found;
    }
    return nullptr;
}

const Json* stringMember(const Json& object, std::string_view name)
{
    return member(object, name, [](const Json& value) { return value.is_string(); });
}

double numberMember(const Json& object, std::string_view name, double fallback)
{
    const auto* value = member(object, name, [](const Json& candidate) { return candidate.is_number(); });
    return value ? value->get<double>() : fallback;
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    // For "  TopLeft " the first kept character is at 2 and the last at 8, which gives a length of
    // 7.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

void logUnreadable()
{
    brandOverlayLog(BrandOverlayLogCode::settingsUnreadable, "brand_overlay.json could not be read; using defaults", "");
}

void logUnwritable()
{
    brandOverlayLog(BrandOverlayLogCode::settingsUnwritable, "brand_overlay.json could not be written", "");
}
} // namespace

OverlayCorner overlayCornerLenient(std::optional<std::string_view> text)
{
    if (!text)
        return OverlayCorner::bottomRight;
    const auto wanted = trimmed(*text);
    for (const auto& [corner, raw] : EnumTexts<OverlayCorner>::table) {
        if (equalsIgnoringCase(wanted, raw))
            return corner;
    }
    return OverlayCorner::bottomRight;
}

std::filesystem::path BrandOverlayFile::fileURL(const EngineStorage& storage)
{
    return storage.applicationSupportURL({std::string(fileName)});
}

std::optional<BrandOverlaySettings> BrandOverlayFile::decode(std::string_view json)
{
    // With exceptions switched off, malformed text gives a discarded value, which is no object and
    // so leaves by the same return as an array or a number.
    const Json document = Json::parse(json, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    BrandOverlaySettings settings;
    if (const auto* enabled = member(document, "Enabled", [](const Json& value) { return value.is_boolean(); }))
        settings.enabled = enabled->get<bool>();
    if (const auto* path = stringMember(document, "ImagePath"))
        settings.imagePath = path->get<std::string>();
    const auto* corner = stringMember(document, "Corner");
    settings.corner = overlayCornerLenient(corner ? std::optional<std::string_view>(corner->get_ref<const std::string&>())
                                                  : std::nullopt);
    settings.sizePercent = numberMember(document, "SizePercent", BrandOverlaySettings::defaultSizePercent);
    settings.opacity = numberMember(document, "Opacity", BrandOverlaySettings::defaultOpacity);
    settings.marginPercent = numberMember(document, "MarginPercent", BrandOverlaySettings::defaultMarginPercent);
    return settings.normalized();
}

std::optional<std::string> BrandOverlayFile::encode(const BrandOverlaySettings& settings)
{
    // JSON has no form for NaN or infinity and the library would write null, which a later load
    // would quietly read as the default.
    for (const double number : {settings.sizePercent, settings.opacity, settings.marginPercent}) {
        if (!std::isfinite(number))
            return std::nullopt;
    }
    Json document = Json::object();
    document["Corner"] = std::string(enumText(settings.corner));
    document["Enabled"] = settings.enabled;
    if (settings.imagePath)
        document["ImagePath"] = *settings.imagePath;
    document["MarginPercent"] = settings.marginPercent;
    document["Opacity"] = settings.opacity;
    document["SizePercent"] = settings.sizePercent;
    try {
        return document.dump(2);
    } catch (const Json::exception&) {
        return std::nullopt; // a path that is not valid UTF-8
    }
}

BrandOverlaySettings BrandOverlayFile::load(const EngineStorage& storage)
{
    const auto file = fileURL(storage);
    {
        auto& pending = pendingSave();
        std::lock_guard lock(pending.mutex);
        // Text waiting for another file must not answer for this one, so the path is compared too.
        if (pending.text && pending.file == file) {
            if (auto settings = decode(*pending.text))
                return *settings;
        }
    }
    std::error_code error;
    // An absent file gives the defaults without a warning; one that exists but cannot be read or
    // decoded is logged below.
    if (!std::filesystem::exists(file, error))
        return {};
    std::string contents;
    if (!platform::readFileBounded(file, maximumFileBytes, contents)) {
        if (auto settings = decode(contents))
            return *settings;
    }
    logUnreadable();
    return {};
}

bool BrandOverlayFile::save(const EngineStorage& storage, const BrandOverlaySettings& settings)
{
    auto contents = encode(settings);
    if (!contents) {
        logUnwritable();
        return false;
    }
    auto file = fileURL(storage);
    auto& pending = pendingSave();
    {
        std::lock_guard lock(pending.mutex);
        // Copied here, since both values are moved into the task below, and recorded before the
        // task is queued, so that its decrement finds this save already counted.
        pending.file = file;
        pending.text = *contents;
        ++pending.count;
    }
    platform::ThreadTaskQueue::fileWrites().run([file = std::move(file), contents = std::move(*contents)] {
        const bool failed = static_cast<bool>(platform::writeFileAtomically(file, contents));
        {
            auto& asked = pendingSave();
            std::lock_guard lock(asked.mutex);
            // The write has been tried by now, so dropping the text sends the next load to the
            // file, which still holds the old settings if the write failed.
            if (--asked.count == 0)
                asked.text.reset();
        }
        if (failed)
            logUnwritable();
    });
    // True means encoded and handed to the queue, not that the text is on disk.
    return true;
}

void BrandOverlayFile::reset() { resetBrandOverlayLog(); }

BrandOverlaySettings BrandOverlayChoice::load(const EngineStorage& storage) const
{
    return m_settings ? m_settings->normalized() : BrandOverlayFile::load(storage);
}

} // namespace engine
