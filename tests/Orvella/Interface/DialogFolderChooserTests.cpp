#include "Orvella/Interface/Views/DialogFolderChooser.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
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

// Asks the chooser, and does `act` on its dialog once that shows.
std::optional<fs::path> chooseActingOnTheDialog(DialogFolderChooser& chooser, const FolderChooserRequest& request,
                                                const std::function<void(QFileDialog&)>& act)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        act(*dialog);
    });
    poll.start(20);
    return chooser.choose(request);
}

// Opens the chooser, notes the folder its dialog shows and answers with `answer` (or cancels).
std::string folderShownThenAnswer(DialogFolderChooser& chooser, const std::optional<fs::path>& answer)
{
    QString shown;
    FolderChooserRequest request;
    request.message = "Choose a folder of photos";
    const auto chosen = chooseActingOnTheDialog(chooser, request, [&](QFileDialog& dialog) {
        shown = QDir::cleanPath(dialog.directory().absolutePath());
        if (answer) {
            // Pressing Choose inside a folder chooses that folder.
            dialog.setDirectory(QString::fromStdString(answer->string()));
            static_cast<QDialog&>(dialog).accept();
        } else {
            dialog.reject();
        }
    });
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

struct ShownDialog {
    std::string folder;
    std::vector<std::string> sidebar;
};

// Opens the chooser for `request`, notes what its dialog shows and cancels.
ShownDialog shownThenCancelled(DialogFolderChooser& chooser, const FolderChooserRequest& request)
{
    ShownDialog shown;
    const auto chosen = chooseActingOnTheDialog(chooser, request, [&](QFileDialog& dialog) {
        shown.folder = QDir::cleanPath(dialog.directory().absolutePath()).toStdString();
        for (const QUrl& place : dialog.sidebarUrls())
            shown.sidebar.push_back(place.toString().toStdString());
        dialog.reject();
    });
    EXPECT_EQ(chosen, std::nullopt);
    return shown;
}

std::string fileUrl(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString(); }

} // namespace

// Started from a terminal the working folder is arbitrary: the dialog opens where photos live,
// then beside the folder chosen last.
TEST(DialogFolderChooserTest, OpensInPicturesThenBesideTheLastChoice)
{
    testing_support::TempDir home;
    const TemporaryHome useHome(home.path());
    fs::create_directories(home.path() / "Pictures");
    fs::create_directories(home.path() / "Funerals" / "Rowan");
    fs::create_directories(home.path() / "Funerals" / "Ash");

    QWidget owner;
    DialogFolderChooser chooser;
    chooser.setOwner(&owner);

    EXPECT_EQ(folderShownThenAnswer(chooser, home.path() / "Funerals" / "Rowan"), qpath(home.path() / "Pictures"));
    EXPECT_EQ(folderShownThenAnswer(chooser, std::nullopt), qpath(home.path() / "Funerals"));
    // The dialog's own state never lands in the home's Qt settings.
    EXPECT_FALSE(fs::exists(home.path() / ".config" / "QtProject.conf"));
}

TEST(DialogFolderChooserTest, OpensInHomeWithoutAPicturesFolder)
{
    testing_support::TempDir home;
    const TemporaryHome useHome(home.path());
    DialogFolderChooser chooser;
    EXPECT_EQ(folderShownThenAnswer(chooser, std::nullopt), qpath(home.path()));
}

// The sidebar lists every mounted drive after the computer and the home folder; a copy's
// destination opens on the drive when it is the only one, anything else where it always does.
TEST(DialogFolderChooserTest, TheSidebarListsTheMountedDrivesAndACopyOpensOnTheOnlyOne)
{
    testing_support::TempDir home;
    const TemporaryHome useHome(home.path());
    fs::create_directories(home.path() / "Pictures");
    const fs::path media = home.path() / "media" / "ann";
    fs::create_directories(media / "STICK");
    fs::create_directories(media / "CARD");
    const std::string computer = "file:";
    const std::string homeUrl = fileUrl(home.path());

    FolderChooserRequest copy;
    copy.message = "Choose where to copy";
    copy.opensOnRemovableDrive = true;
    FolderChooserRequest photos;
    photos.message = "Choose a folder of photos";
    struct Case {
        const char* name;
        std::string table;
        const FolderChooserRequest& request;
        fs::path folder;
        std::vector<std::string> sidebar;
    };
    const std::string stickLine = "91 22 8:33 / " + (media / "STICK").string() + " rw shared:51 - vfat /dev/sdc1 rw\n";
    const std::string cardLine = "92 22 8:49 / " + (media / "CARD").string() + " rw shared:52 - vfat /dev/sdd1 rw\n";
    const std::vector<Case> cases{
        {"no drive", "", copy, home.path() / "Pictures", {computer, homeUrl}},
        {"one stick, a copy", stickLine, copy, media / "STICK", {computer, homeUrl, fileUrl(media / "STICK")}},
        {"one stick, photos", stickLine, photos, home.path() / "Pictures", {computer, homeUrl, fileUrl(media / "STICK")}},
        {"two drives, a copy", stickLine + cardLine, copy, home.path() / "Pictures",
         {computer, homeUrl, fileUrl(media / "CARD"), fileUrl(media / "STICK")}},
        {"both pulled out", "", copy, home.path() / "Pictures", {computer, homeUrl}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testing_support::writeFile(home.path() / "mountinfo", "22 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw\n" + test.table);
        DialogFolderChooser chooser(std::make_shared<platform::MountTableDrives>(home.path() / "mountinfo",
                                                                           std::vector<fs::path>{media}));
        const ShownDialog shown = shownThenCancelled(chooser, test.request);
        EXPECT_EQ(shown.folder, qpath(test.folder));
        EXPECT_EQ(shown.sidebar, test.sidebar);
    }
}

// The logo chooser offers every image type, so a vector file or an unusable one reaches the
// importer, which says why it can't be used.
TEST(DialogFolderChooserTest, OffersTheListedTypesAndEveryImageTypeTheSystemKnows)
{
    testing_support::TempDir home;
    const TemporaryHome useHome(home.path());
    for (const char* name : {"crest.pdf", "crest.eps", "crest.xcf", "crest.ICO", "notes.txt"})
        testing_support::writeFile(home.path() / name, "x");

    DialogFolderChooser chooser;
    FolderChooserRequest request;
    request.kind = FolderChooserRequest::Kind::file;
    request.allowedExtensions = {"png", "pdf"};
    request.anyImage = true;
    for (const char* name : {"crest.pdf", "crest.eps", "crest.xcf", "crest.ICO"}) {
        SCOPED_TRACE(name);
        QStringList offered;
        const auto chosen = chooseActingOnTheDialog(chooser, request, [&](QFileDialog& dialog) {
            offered = dialog.nameFilters().join(QLatin1Char(' ')).split(QRegularExpression(QStringLiteral("[ ()]")),
                                                                       Qt::SkipEmptyParts);
            const QString file = QString::fromStdString((home.path() / name).string());
            dialog.selectFile(file);
            // selectFile leaves the name field alone while it has the focus, as it has from the
            // second opening on: type the name as the user would.
            if (auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                nameField->setText(file);
            // Straight to the answer: accept() would ask the file system again, and a warning
            // box on a busy machine would wait for a click that never comes.
            static_cast<QDialog&>(dialog).done(QDialog::Accepted);
        });
        EXPECT_EQ(chosen, home.path() / name);
        EXPECT_EQ(offered.mid(0, 3), (QStringList{"Images", "*.png", "*.pdf"})) << offered.join(' ').toStdString();
        for (const char* pattern : {"*.eps", "*.xcf", "*.ICO", "*.svgz", "*.PNG"})
            EXPECT_TRUE(offered.contains(QLatin1String(pattern))) << pattern;
        EXPECT_FALSE(offered.contains(QLatin1String("*.txt")));
    }
}
