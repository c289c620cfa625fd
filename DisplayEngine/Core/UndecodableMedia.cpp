#include "DisplayEngine/Core/UndecodableMedia.h"


namespace engine {

bool UndecodableMedia::noteFailure(const std::filesystem::path& file)
{
    if (file.empty() || !m_host->isKioskMode())
        return false;
    // A copy: whoever reported the file may be gone once the slideshows have left it out.
    const std::filesystem::path noted = file;
    if (m_files.insert(noted).second)
        emit this->noted(noted);
    return true;
}

} // namespace engine
