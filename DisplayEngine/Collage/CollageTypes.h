#pragma once

#include <QString>

#include <optional>

namespace engine {

// The layout of a collage wall.
enum class CollageLayout { collage, flow, scatter };

// Whether a flowing wall is made of columns (scrolling up and down) or rows.
enum class FlowOrientation { vertical, horizontal };

// A stored preference only; no wall layout reads it.
enum class FlowWeightMode { proportional, weighted };

// One manual step of a whole wall: make one change now, or undo the most recent one.
enum class CollageWallStep { forward, back };

QString rawValue(CollageLayout layout);
QString rawValue(FlowOrientation orientation);
QString rawValue(FlowWeightMode mode);

// Exact, case-sensitive matches of the raw values.
std::optional<CollageLayout> collageLayoutFromRawValue(const QString& text);
std::optional<FlowOrientation> flowOrientationFromRawValue(const QString& text);
std::optional<FlowWeightMode> flowWeightModeFromRawValue(const QString& text);

// The stored settings are read leniently: unknown text falls back to the default case.
CollageLayout collageLayoutFromSettings(const QString& text);
FlowOrientation flowOrientationFromSettings(const QString& text);
FlowWeightMode flowWeightModeFromSettings(const QString& text);

} // namespace engine
