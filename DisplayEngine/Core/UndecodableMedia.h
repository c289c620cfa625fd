#pragma once

#include "DisplayEngine/Core/HostShell.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <set>

namespace engine {

// The files of this run that proved not to decode (a photo whose bytes are broken, a video that
// gives no frame). A kiosk host leaves them out of every slideshow and wall from then on, so
// the room never sees a placeholder; other hosts note nothing and keep showing placeholders.
// Main thread only.
class UndecodableMedia final : public QObject {
    Q_OBJECT
public:
    // The program's start-up makes one, on its host, and keeps it until the process ends.
    explicit UndecodableMedia(std::shared_ptr<HostShell> host) : m_host(std::move(host)) {}

    // Notes the file when the host is in kiosk mode; answers whether it did.
    bool noteFailure(const std::filesystem::path& file);
    bool contains(const std::filesystem::path& file) const { return m_files.contains(file); }
    // Forgets every file (a new run, and tests).
    void clear() { m_files.clear(); }

signals:
    // A file was noted for the first time.
    void noted(const std::filesystem::path& file);

private:
    std::shared_ptr<HostShell> m_host;
    std::set<std::filesystem::path> m_files;
};

} // namespace engine
