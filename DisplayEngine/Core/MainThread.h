#pragma once

#include <functional>

class QObject;

namespace engine {

// Queues work onto the main thread's event loop. With a context object the call is dropped
// when the context is destroyed before it runs.
void runOnMainThread(std::function<void()> work);
void runOnMainThread(QObject* context, std::function<void()> work);

bool isMainThread();

} // namespace engine
