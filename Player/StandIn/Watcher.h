#pragma once

#include <string>

namespace standin {

// Watches the player's beat in the run folder beside it, covers its screens while its main
// thread is still and ends it on Escape; the stand-in's status.
int watch(const std::string& folder);

} // namespace standin
