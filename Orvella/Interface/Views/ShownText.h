#pragma once

#include <QString>

#include <string>

namespace orvella {

// The models' UTF-8 text as a view shows it.
inline QString shownText(const std::string& value) { return QString::fromStdString(value); }

} // namespace orvella
