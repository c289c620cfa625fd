#pragma once

#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameStore.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "support/ProcessUndecodable.h"

#include <memory>

namespace testing_support {

// The videos' posters the views of a test program share, on the process's undecodable list,
// media decode queue and bus, with their chosen moments in preferences of their own (each test
// gets fresh preferences, which posters made once would outlive); kept until the process ends,
// as a program's start-up keeps its own.
inline engine::VideoPreviewFrameExtractor& processPosters()
{
    static auto* moments = new engine::VideoPreviewFrameStore(std::make_shared<platform::InMemoryKeyValueStore>());
    static auto* posters = new engine::VideoPreviewFrameExtractor(*moments, testing_support::processUndecodable(),
                                                                  engine::mediaTasks(),
                                                                  platform::NotificationCenter::shared(),
                                                                  engine::systemUniformRandom());
    return *posters;
}

} // namespace testing_support
