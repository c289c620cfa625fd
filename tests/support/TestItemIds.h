#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/ImageItemIds.h"

#include <QUuid>

#include <utility>

namespace testing_support {

// The id of an item a test makes, from the test program's own source; the programs' makers
// draw theirs from the one their start-up hands them.
inline QUuid freshItemId()
{
    // Never destroyed: a worker still running as a test program ends may make an item.
    static auto* ids = new engine::ImageItemIds;
    return ids->next();
}

// An item of `file` (and the rest of `ImageItem`'s arguments) with a fresh id.
template <typename... Rest>
engine::ImageItem newItem(Rest&&... rest)
{
    return engine::ImageItem(freshItemId(), std::forward<Rest>(rest)...);
}

} // namespace testing_support
