#pragma once

#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Tasks.h"

#include <memory>

namespace engine {

class UndecodableMedia;
class VideoPreviewFrameExtractor;

// What a slideshow's item views use besides their model, handed down by whoever makes them (the
// photo layers, from their window's services; tests and benchmarks make their own), so that no
// item view reaches for a process-wide object. Everything referred to outlives the views.
struct ItemViewServices {
    platform::Scheduler& scheduler;
    // For a cloud item's bytes, the context menu and its sheets.
    std::shared_ptr<HostShell> host;
    UndecodableMedia& undecodable;
    VideoPreviewFrameExtractor& posters;
    // Where the pictures are decoded.
    platform::ThreadTaskQueue& decodes;
    // Where the display filter's changes and the posters' new moments are announced.
    platform::NotificationCenter& notifications;
    // The program's preferences, where the display filter is kept; read again at each change.
    std::shared_ptr<platform::KeyValueStore> store;
    // Where a video's preview loop draws its window.
    UniformRandom random;
};

} // namespace engine
