#pragma once

namespace platform {

// FFmpeg's own messages ("moov atom not found" and the like) go to the program's log, category
// "ffmpeg", at the matching level, and never raw to the terminal. Call once the video libraries
// are loaded; calls after the first do nothing. Any thread.
void sendVideoLibraryMessagesToLog();

} // namespace platform
