#pragma once

#include "DisplayEngine/Bundle/BundleBranding.h"

#include <QImage>
#include <QSize>

#include <filesystem>
#include <optional>
#include <vector>

namespace player {

// The holding screen as the player would show it, left in the run folder as pixels for each
// screen size, for the stand-in that shows it when the stick takes the player's code away.
namespace HoldingPictures {

// The holding screen drawn at one size, in pixels.
QImage draw(QSize size, const std::optional<engine::OpenedBundleBranding>& branding, const QImage& logo);

// One picture for each size (in pixels), only what differs from the ground kept; an error when
// one could not be written.
std::error_code leave(const std::filesystem::path& folder, const std::vector<QSize>& sizes,
                      const std::optional<engine::OpenedBundleBranding>& branding, const QImage& logo);

// A picture as the stand-in reads it, back at full size; a null image when there is none.
QImage read(const std::filesystem::path& folder, QSize size);

} // namespace HoldingPictures

} // namespace player
