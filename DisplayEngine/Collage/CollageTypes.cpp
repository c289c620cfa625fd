/*
 * Turns the layout, orientation and weight mode enums into text and back. The strict readers
 * compare with `rawValue` and so follow a changed spelling by themselves, while the `FromSettings`
 * readers carry literals of their own that have to be changed along with it.
 */
#include "DisplayEngine/Collage/CollageTypes.h"

namespace engine {

QString rawValue(CollageLayout layout)
{
    // Without a `default`, a compiler can warn when a new layout has no case here.
    switch (layout) {
    case CollageLayout::collage: return QStringLiteral("collage");
    case CollageLayout::flow: return QStringLiteral("flow");
    case CollageLayout::scatter: return QStringLiteral("scatter");
    }
    return {};
}

QString rawValue(FlowOrientation orientation)
{
    // Whatever is not horizontal is written as vertical, so a third orientation would need a
    // branch of its own.
    return orientation == FlowOrientation::horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
}

QString rawValue(FlowWeightMode mode)
{
    return mode == FlowWeightMode::weighted ? QStringLiteral("weighted") : QStringLiteral("proportional");
}

std::optional<CollageLayout> collageLayoutFromRawValue(const QString& text)
{
    // A new layout has to join this list as well, or its text could be written but not read back.
    for (auto layout : {CollageLayout::collage, CollageLayout::flow, CollageLayout::scatter}) {
        if (text == rawValue(layout))
            return layout;
    }
    return std::nullopt;
}

std::optional<FlowOrientation> flowOrientationFromRawValue(const QString& text)
{
    for (auto orientation : {FlowOrientation::vertical, FlowOrientation::horizontal}) {
        if (text == rawValue(orientation))
            return orientation;
    }
    return std::nullopt;
}

std::optional<FlowWeightMode> flowWeightModeFromRawValue(const QString& text)
{
    for (auto mode : {FlowWeightMode::proportional, FlowWeightMode::weighted}) {
        if (text == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

CollageLayout collageLayoutFromSettings(const QString& text)
{
    if (text == QLatin1String("collage"))
        return CollageLayout::collage;
    if (text == QLatin1String("scatter"))
        return CollageLayout::scatter;
    // Catches "flow" itself, empty or unknown text, and other capitals such as "Collage".
    return CollageLayout::flow;
}

FlowOrientation flowOrientationFromSettings(const QString& text)
{
    return text == QLatin1String("horizontal") ? FlowOrientation::horizontal : FlowOrientation::vertical;
}

FlowWeightMode flowWeightModeFromSettings(const QString& text)
{
    return text == QLatin1String("weighted") ? FlowWeightMode::weighted : FlowWeightMode::proportional;
}

} // namespace engine
