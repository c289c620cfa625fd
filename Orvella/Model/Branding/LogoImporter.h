#pragma once

#include "DisplayEngine/Core/MediaExtensions.h"

#include <QSizeF>

#include <filesystem>
#include <string>
#include <variant>

class QImage;

namespace orvella {

struct LogoImport {
    std::string relativePath;
    std::string originalName;
    QSizeF pixelSize;
    bool operator==(const LogoImport&) const = default;
};

enum class LogoImportFailure { unsupportedFormat, vectorNotSupported, undecodable, tooSmall, writeFailed };

// Either the stored logo or why nothing was stored.
using LogoImportResult = std::variant<LogoImport, LogoImportFailure>;

// Turns the image the user picked into "branding/logo.png" in the storage folder: transparent
// margins trimmed, at most 1024 pixels on its longest side. Runs on the caller's thread. The
// picked file is outside input: a large photo is decoded at about the size kept, never whole.
class LogoImporter {
public:
    static constexpr int minimumSide = 32;
    static constexpr int maximumSide = 1024;
    static constexpr const char* relativePath = "branding/logo.png";

    LogoImporter() = delete;

    static const engine::ExtensionSet& acceptedExtensions();
    static const engine::ExtensionSet& vectorExtensions();

    // An earlier logo is replaced only by a successful import; a failed write is logged.
    static LogoImportResult importLogo(const std::filesystem::path& file, const std::filesystem::path& storageFolder);
    // Removes the stored logo, if any; the "branding" folder stays.
    static void removeLogo(const std::filesystem::path& storageFolder);

    // The image cut to the box of its visible pixels; unchanged without alpha, when nothing
    // is visible or when everything up to the edges is.
    static QImage trimTransparentBorder(const QImage& image);
    // Never enlarges; sides rounded half away from zero.
    static QImage scaledDown(const QImage& image, int maxSide);
};

} // namespace orvella
