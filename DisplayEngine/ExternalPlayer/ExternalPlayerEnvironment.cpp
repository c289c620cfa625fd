/*
 * Carries out the launcher's requests on the real system through Qt and POSIX calls. Opening and
 * starting report nothing back, so a caller cannot tell whether they worked.
 */
#include "DisplayEngine/ExternalPlayer/ExternalPlayerEnvironment.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <unistd.h>

namespace engine {

namespace {

// Holds no state, so instances are interchangeable.
class LiveExternalPlayerEnvironment final : public ExternalPlayerEnvironment {
public:
    std::optional<std::filesystem::path> findExecutable(const std::string& name) const override
    {
        const QString found = QStandardPaths::findExecutable(QString::fromStdString(name));
        if (found.isEmpty())
            return std::nullopt;
        return std::filesystem::path(found.toStdString());
    }

    bool isExecutableRegularFile(const std::filesystem::path& path) const override
    {
        std::error_code error;
        // The error overload makes a missing or unreadable path answer false instead of throwing.
        // Symbolic links are followed by both tests.
        return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
    }

    void openWithDefaultApplication(const std::filesystem::path& file) override
    {
        // fromLocalFile keeps characters such as # and ? as part of the file name.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }

    void startProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) override
    {
        QStringList list;
        for (const auto& argument : arguments)
            list << QString::fromStdString(argument);
        // A detached player keeps running after this program ends.
        QProcess::startDetached(QString::fromStdString(program.string()), list);
    }
};

} // namespace

std::shared_ptr<ExternalPlayerEnvironment> ExternalPlayerEnvironment::live()
{
    return std::make_shared<LiveExternalPlayerEnvironment>();
}

} // namespace engine
