#include "DisplayEngine/Bundle/BundleError.h"

namespace engine {

std::string BundleError::summary() const { return std::string(rawValue(code)) + ": " + message; }
std::string BundleReport::summary() const { return std::string(rawValue(code)) + ": " + message; }

} // namespace engine
