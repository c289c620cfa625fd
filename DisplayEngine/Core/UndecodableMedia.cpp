#include "DisplayEngine/Core/UndecodableMedia.h"

#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/Core/HostShell.h"

namespace engine {

UndecodableMedia& UndecodableMedia::shared()
{
    static auto* media = new UndecodableMedia;
    return *media;
}

bool UndecodableMedia::noteFailure(const std::filesystem::path& file)
{
    if (file.empty() || !EngineServices::hostShell()->isKioskMode())
        return false;
    // A copy: whoever reported the file may be gone once the slideshows have left it out.
    const std::filesystem::path noted = file;
    if (m_files.insert(noted).second)
        emit this->noted(noted);
    return true;
}

} // namespace engine
