#pragma once

namespace standin {

// Looks at `file`, a file of the player on the stick, on a thread of its own, so that a stalled
// stick holds that thread and not the screens, and tells the launcher once it reads.
void watchStick(const char* file);

} // namespace standin
