#pragma once

#include "Orvella/Model/ShellConfig.h"

#include <functional>
#include <optional>

namespace orvella {

// What a launch does with the session record it finds.
enum class ResumeDecision { none, resume, hold };

// A session is brought back only when it was still open, lists folders and beat at most four
// hours ago and at most a minute in the future (a clock set back). The first folder whose
// bookmark resolves resumes the wall; when none does, the screens hold rather than show the
// desktop. Folders without a bookmark are passed over.
namespace PlaybackSessionResume {
inline constexpr double maxHeartbeatAgeSeconds = 14'400;
inline constexpr double maxHeartbeatLeadSeconds = 60;

ResumeDecision decide(const std::optional<PlaybackSession>& session, platform::TimePoint now,
                      const std::function<bool(const FolderReference&)>& bookmarkResolves);
} // namespace PlaybackSessionResume

} // namespace orvella
