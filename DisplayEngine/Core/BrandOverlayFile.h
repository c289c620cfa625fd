#pragma once

#include "DisplayEngine/Core/BrandOverlaySettings.h"
#include "DisplayEngine/Core/EngineStorage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// The logo overlay's settings as the engine keeps them: "brand_overlay.json" in its storage
// folder, written by the main program before every start. Main thread only (the file itself is
// written on the process's lane of file writes).
//
// The file is outside input (people and shells edit it): reading never fails, a member of
// the wrong type falls back to its other spelling, then to its default.
class BrandOverlayFile {
public:
    BrandOverlayFile() = delete;

    static constexpr std::string_view fileName = "brand_overlay.json";

    // In the program's storage folder; asking for it creates the folder.
    static std::filesystem::path fileURL(const EngineStorage& storage);

    // The file's settings (as the saves asked will leave it), else the defaults; normalised.
    static BrandOverlaySettings load(const EngineStorage& storage);
    // Writes the record as given (not normalised), atomically, on the process's lane of file
    // writes, so that a wall starting never waits on the disk. False when it cannot be encoded
    // (a number that is not finite). A write the disk refuses leaves the old file as it was and
    // is logged once the lane has tried it.
    static bool save(const EngineStorage& storage, const BrandOverlaySettings& settings);

    // Clears the record of warnings already logged.
    static void reset();

    // The decoding and encoding of the file's contents. Decoding answers nothing when the
    // text is not a JSON object.
    static std::optional<BrandOverlaySettings> decode(std::string_view json);
    static std::optional<std::string> encode(const BrandOverlaySettings& settings);
};

// The logo overlay a program's start-up chose for its windows, handed down to what sets it and
// what reads it: the settings the main program last saved for its wall, held in memory so that a
// failed write of the file never leaves an earlier logo on the screens, or the player's bundle's,
// which never reads the computer's own file. None chosen: the file's. Main thread only.
class BrandOverlayChoice {
public:
    const std::optional<BrandOverlaySettings>& settings() const { return m_settings; }
    void set(std::optional<BrandOverlaySettings> settings) { m_settings = std::move(settings); }
    // The chosen settings, else the file's in `storage`; normalised.
    BrandOverlaySettings load(const EngineStorage& storage) const;

private:
    std::optional<BrandOverlaySettings> m_settings;
};

// "TopLeft" and so on, compared without letter case after trimming; anything else, or no
// text, is the bottom-right corner.
OverlayCorner overlayCornerLenient(std::optional<std::string_view> text);

} // namespace engine
