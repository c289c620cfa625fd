#pragma once

// Tags live with the engine core.
#include "DisplayEngine/Core/Tag.h"
