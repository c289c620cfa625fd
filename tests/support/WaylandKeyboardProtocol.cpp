// The protocol's interface descriptions as the scanner writes them, in C that reads as C++ once
// the header has declared each description with C linkage.
#include "virtual-keyboard-unstable-v1-client-protocol.h"

extern "C" {
#include "virtual-keyboard-unstable-v1-protocol.c"
}
