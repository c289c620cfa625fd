#include "DisplayEngine/Core/BrandOverlayLog.h"

#include "Platform/Log.h"

#include <mutex>
#include <set>
#include <string>

namespace engine {

namespace {
std::string_view codeText(BrandOverlayLogCode code)
{
    switch (code) {
    case BrandOverlayLogCode::settingsUnreadable:
        return "settingsUnreadable";
    case BrandOverlayLogCode::settingsUnwritable:
        return "settingsUnwritable";
    case BrandOverlayLogCode::imageMissing:
        return "imageMissing";
    case BrandOverlayLogCode::imageUndecodable:
        return "imageUndecodable";
    case BrandOverlayLogCode::imagePathUnsafe:
        return "imagePathUnsafe";
    }
    return "unknown";
}

struct LoggedWarnings {
    std::mutex mutex;
    std::set<std::string> keys;
};

LoggedWarnings& loggedWarnings()
{
    // Never destroyed: a bundle's logo is read, and its faults logged, on a worker that may still
    // run at exit.
    static auto* warnings = new LoggedWarnings;
    return *warnings;
}
} // namespace

void brandOverlayLog(BrandOverlayLogCode code, std::string_view message, std::string_view detail)
{
    std::string key(codeText(code));
    key += '|';
    key += detail;
    bool isNew = false;
    {
        auto& warnings = loggedWarnings();
        std::lock_guard lock(warnings.mutex);
        isNew = warnings.keys.insert(std::move(key)).second;
    }
    if (isNew) {
        // Never destroyed: a worker may log as the process ends.
        static const platform::Logger& logger = *new platform::Logger("BrandOverlay");
        logger.error(message);
    }
}

void resetBrandOverlayLog()
{
    auto& warnings = loggedWarnings();
    std::lock_guard lock(warnings.mutex);
    warnings.keys.clear();
}

} // namespace engine
