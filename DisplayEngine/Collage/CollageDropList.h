#pragma once

#include "DisplayEngine/Core/CollageWallState.h"

#include <QUuid>

#include <vector>

namespace engine {

// The list with the card appended; a list already at the cap loses its oldest card first,
// so one call never grows it past the cap.
std::vector<CollageDrop> appendDrop(std::vector<CollageDrop> drops, CollageDrop drop, int cap);

// The list with the first card of that id moved to the end (drawn on top); unchanged when
// no card has the id or it is already on top.
std::vector<CollageDrop> bringDropToFront(std::vector<CollageDrop> drops, const QUuid& id);

} // namespace engine
