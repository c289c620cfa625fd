#include "Player/PlayerPayload.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace player::PlayerPayload {

std::optional<std::filesystem::path> payloadFolder(const std::filesystem::path& program)
{
    const auto bin = program.parent_path();
    std::error_code error;
    if (bin.filename() != "bin" || !std::filesystem::is_directory(bin.parent_path() / "plugins", error))
        return std::nullopt;
    return bin.parent_path();
}

std::filesystem::path applicationLocation(const std::filesystem::path& program,
                                          const std::optional<std::string>& namedByLauncher)
{
    std::error_code error;
    if (namedByLauncher) {
        const std::filesystem::path named(*namedByLauncher);
        if (named.is_absolute() && std::filesystem::is_directory(named, error))
            return named;
    }
    const auto folder = program.parent_path();
    if (folder.filename() == "bin" && folder.has_parent_path())
        return folder.parent_path();
    return program;
}

void prepareProcess(const std::filesystem::path& program)
{
    const auto payload = payloadFolder(program);
    if (!payload)
        return;
    // A system's Qt plugins belong to another Qt.
    QCoreApplication::setLibraryPaths({QString::fromStdString((*payload / "plugins").string())});
    const auto fonts = *payload / "fonts" / "fonts.conf";
    std::error_code error;
    if (std::filesystem::is_regular_file(fonts, error))
        ::setenv("FONTCONFIG_FILE", fonts.c_str(), 1);
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
}

} // namespace player::PlayerPayload
