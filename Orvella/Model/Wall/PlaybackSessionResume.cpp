/*
 * Judges a stored session by its record, a given time and a bookmark check passed in, changing
 * nothing itself.
 */
#include "Orvella/Model/Wall/PlaybackSessionResume.h"

namespace orvella {

ResumeDecision PlaybackSessionResume::decide(const std::optional<PlaybackSession>& session, platform::TimePoint now,
                                             const std::function<bool(const FolderReference&)>& bookmarkResolves)
{
    if (!session || session->stoppedUtc || session->folders.empty())
        return ResumeDecision::none;
    // Positive when the last beat lies in the past. A beat 90 s ahead gives -90, which is below
    // -60 and answers none.
    const double age = std::chrono::duration<double>(now - session->heartbeatUtc).count();
    if (age > maxHeartbeatAgeSeconds || age < -maxHeartbeatLeadSeconds)
        return ResumeDecision::none;
    for (const auto& folder : session->folders) {
        if (folder.bookmark && bookmarkResolves(folder))
            return ResumeDecision::resume;
    }
    return ResumeDecision::hold;
}

} // namespace orvella
