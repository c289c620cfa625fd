#include "Orvella/Interface/Views/DialogOpenPanel.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace orvella;
namespace fs = std::filesystem;

namespace {

// Points HOME (and the XDG configuration that can name another Pictures folder) at a folder of
// the test's own for as long as it lives.
class TemporaryHome {
public:
    explicit TemporaryHome(const fs::path& home)
    {
        replace("HOME", home);
        replace("XDG_CONFIG_HOME", home / ".config");
    }
    ~TemporaryHome()
    {
        for (const auto& [name, value] : m_old) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
    void replace(const std::string& name, const fs::path& value)
    {
        const char* old = std::getenv(name.c_str());
        m_old.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
};

// Opens the panel, notes the folder its dialog shows and answers with `answer` (or cancels).
std::string folderShownThenAnswer(DialogOpenPanel& panel, const std::optional<fs::path>& answer)
{
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        shown = QDir::cleanPath(dialog->directory().absolutePath());
        if (answer) {
            // Pressing Choose inside a folder chooses that folder.
            dialog->setDirectory(QString::fromStdString(answer->string()));
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
    });
    poll.start(20);
    OpenPanelRequest request;
    request.message = "Choose a folder of photos";
    const auto chosen = panel.choose(request);
    EXPECT_EQ(chosen.has_value(), answer.has_value());
    if (chosen && answer) {
        EXPECT_EQ(chosen->lexically_normal(), answer->lexically_normal());
    }
    return shown.toStdString();
}

std::string qpath(const fs::path& path)
{
    return QDir::cleanPath(QString::fromStdString(path.string())).toStdString();
}

} // namespace

// Started from a terminal the working folder is arbitrary: the dialog opens where photos live,
// then beside the folder chosen last.
TEST(DialogOpenPanelTest, OpensInPicturesThenBesideTheLastChoice)
{
    testing_support::TempDir home;
    const TemporaryHome useHome(home.path());
    fs::create_directories(home.path() / "Pictures");
    fs::create_directories(home.path() / "Funerals" / "Rowan");
    fs::create_directories(home.path() / "Funerals" / "Ash");

    QWidget owner;
    DialogOpenPanel panel;
    panel.setOwner(&owner);

    EXPECT_EQ(folderShownThenAnswer(panel, home.path() / "Funerals" / "Rowan"), qpath(home.path() / "Pictures"));
    EXPECT_EQ(folderShownThenAnswer(panel, std::nullopt), qpath(home.path() / "Funerals"));
}

TEST(DialogOpenPanelTest, OpensInHomeWithoutAPicturesFolder)
{
    testing_support::TempDir home;
    const TemporaryHome useHome(home.path());
    DialogOpenPanel panel;
    EXPECT_EQ(folderShownThenAnswer(panel, std::nullopt), qpath(home.path()));
}
