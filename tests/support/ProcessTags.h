#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/TagManager.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Scheduler.h"

#include <memory>

namespace testing_support {

// The tags the views of a test program share, in preferences of their own, dated by the
// scheduler current when first asked; kept until the process ends, as a program's are.
inline engine::TagManager& processTags()
{
    static auto* tags = new engine::TagManager(std::make_shared<platform::InMemoryKeyValueStore>(),
                                               platform::Scheduler::currentShared(),
                                               std::make_shared<engine::NullAnalyticsSink>());
    return *tags;
}

} // namespace testing_support
