#pragma once

#include <string_view>

namespace engine {

enum class BrandOverlayLogCode { settingsUnreadable, settingsUnwritable, imageMissing, imageUndecodable, imagePathUnsafe };

// Logs the message once per process for each code and detail (the detail, a path, is not
// logged): a bad logo must not flood the journal once per screen and per slideshow.
void brandOverlayLog(BrandOverlayLogCode code, std::string_view message, std::string_view detail);
// Forgets what was logged, so each warning may show once more.
void resetBrandOverlayLog();

} // namespace engine
