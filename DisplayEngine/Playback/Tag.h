#pragma once

#include "Platform/Clock.h"

#include <QUuid>

#include <string>

namespace engine {

// A user-defined label attached to photos; a slideshow can be made of one tag's photos.
struct Tag {
    QUuid id;
    std::string name;
    std::string color;
    bool isPinned = false;
    platform::TimePoint createdAt;
    platform::TimePoint updatedAt;

    bool operator==(const Tag&) const = default;
};

} // namespace engine
