#pragma once

#include <sys/types.h>

#include <atomic>

namespace standin {

// What the launcher asks by its signals: go (`ending`), or look for the stick again (`looking`).
inline std::atomic<bool> ending{false};
inline std::atomic<bool> looking{true};
// The launcher that started the stand-in, its parent.
inline pid_t launcher = 0;

// Takes the launcher's signals and sets up the pipe they wake the waits through; false when
// that cannot be done or the launcher is gone already.
bool listenToLauncher();
// Never another process that took the launcher's place.
void tellLauncher(int number);
// Whether the launcher left its mark in the run folder before it asked this run to end: a word
// sent before the stand-in's handlers were set was lost.
bool endAsked(const char* runFolder);

// The end of the pipe a signal writes to, for a wait on other things too.
int wakeUps();
void drainWakeUps();
// Waits on the launcher's signals for at most the given time.
void pause(int milliseconds);

} // namespace standin
