/*
 * Turns the size text kept by the constructor into one of three classes, from which each metric
 * picks its number.
 */
#include "DisplayEngine/Core/SlideshowControlSizing.h"

namespace engine {

SlideshowControlSizing::SlideshowControlSizing(std::string controlSize) : m_controlSize(std::move(controlSize)) {}

SlideshowControlSizing::SizeClass SlideshowControlSizing::sizeClass() const
{
    if (m_controlSize == "small")
        return SizeClass::small;
    if (m_controlSize == "large")
        return SizeClass::large;
    return SizeClass::medium;
}

// Arguments run small, medium, large: pick(16, 24, 32) gives 24 for "medium" and for unknown text.
double SlideshowControlSizing::pick(double small, double medium, double large) const
{
    switch (sizeClass()) {
    case SizeClass::small: return small;
    case SizeClass::large: return large;
    case SizeClass::medium: break;
    }
    return medium;
}

} // namespace engine
