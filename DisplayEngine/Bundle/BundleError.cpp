/*
 * Joins code text and message into one line; the optional details stay out of it.
 */
#include "DisplayEngine/Bundle/BundleError.h"

namespace engine {

std::string BundleError::summary() const { return std::string(enumText(code)) + ": " + message; }
std::string BundleReport::summary() const { return std::string(enumText(code)) + ": " + message; }

} // namespace engine
