#pragma once

#include <functional>

namespace engine {

// Whether the desktop asks applications for less motion, asked afresh at every change of
// photo. Qt offers no such flag, so the host installs the question; without one the answer
// is no.
bool isReducedMotionRequested();
void setReducedMotionQuery(std::function<bool()> query);

} // namespace engine
