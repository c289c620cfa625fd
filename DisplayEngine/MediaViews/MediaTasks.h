#pragma once

#include "Platform/Tasks.h"

namespace engine {

// Decoding and file reading for the media views, off the main thread: results reach their owner
// on the main thread while it lives, and the owner still decides whether a result is for the
// source it shows now. Four workers: decodes are memory-heavy, and a few at once keep the machine
// responsive. Newest first: after quick steps the picture asked for last is decoded before the
// ones passed over.
platform::ThreadTaskQueue& mediaTasks();

// Decodes of photos shown later, which nobody waits for yet: one worker, below the threads that
// draw frames, so that it never takes more than one core from them.
platform::ThreadTaskQueue& lookAheadTasks();

// The frames of the playing pictures on screen, made at the size they are drawn: a worker of their
// own, so that they never wait behind a decode, below the threads that draw.
platform::ThreadTaskQueue& playingFrameTasks();

} // namespace engine
