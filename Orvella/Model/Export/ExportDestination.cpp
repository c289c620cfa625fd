/*
 * Chooses a folder name for a bundle and words the notice about what an export would replace, with
 * system queries for free space and mount points beside them. The notice asks the bundle writer
 * what is already there and which name it would finally use, then builds its sentence from the
 * answer. Failed system queries give an empty or default value, so callers see "unknown" and not
 * an error.
 */
#include "Orvella/Model/Export/ExportDestination.h"

#include "DisplayEngine/Bundle/BundleWriterStaging.h"
#include "Platform/Text.h"

#include <QString>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>

namespace orvella::ExportDestination {

namespace {

constexpr const char* defaultName = "Slideshow";
constexpr std::size_t maxNameCharacters = 100;

// Narrower than QString::trimmed, which also strips line breaks and other white space.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// Compares the whole name without regard to case. "con" and "lpt1" match, while "COM0", "COM10"
// and "Console" do not.
bool isReservedDeviceName(const QString& name)
{
    static const std::array<const char*, 4> plain{"CON", "PRN", "AUX", "NUL"};
    const QString upper = name.toUpper();
    if (std::any_of(plain.begin(), plain.end(), [&](const char* reserved) { return upper == reserved; }))
        return true;
    return upper.size() == 4 && (upper.startsWith("COM") || upper.startsWith("LPT")) && upper[3] >= u'1' &&
           upper[3] <= u'9';
}

} // namespace

std::function<void()> beginAccess(const Path&)
{
    // A callable that does nothing, not an empty function, so the result can be called without a
    // test.
    return [] {};
}

std::optional<std::int64_t> availableCapacity(const Path& folder)
{
    struct statvfs facts {};
    if (::statvfs(folder.c_str(), &facts) != 0)
        return std::nullopt;
    // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1,000 blocks of 4,096
    // bytes make 4,096,000. Both are widened first so the product is computed in 64 bits.
    return std::int64_t(facts.f_bavail) * std::int64_t(facts.f_frsize);
}

VolumeInfo volumeInfo(const Path& folder)
{
    std::error_code error;
    // Links and ".." are resolved first, so that parent_path below names the folder that really
    // contains this one.
    const Path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
    if (error)
        return {};
    struct stat self {};
    struct stat parent {};
    if (::stat(absolute.c_str(), &self) != 0 || !S_ISDIR(self.st_mode))
        return {};
    // The root is its own parent, so the device comparison below could not recognise it as a
    // volume.
    if (absolute == absolute.root_path())
        return {true, std::nullopt};
    if (::stat(absolute.parent_path().c_str(), &parent) != 0)
        return {};
    // A folder on the same device as its parent is taken for an ordinary folder; a different
    // device marks a mount point.
    if (self.st_dev == parent.st_dev)
        return {};
    return {true, absolute.filename().string()};
}

std::string folderName(const std::optional<std::string>& title)
{
    if (!title || trimSpacesAndTabs(QString::fromStdString(*title)).isEmpty())
        return defaultName;
    QString name = QString::fromStdString(*title);
    for (QChar& character : name) {
        // A space, not nothing, keeps words apart: "Rome/Paris" becomes "Rome Paris".
        if (QStringView(u"/\\:*?\"<>|").contains(character) || character == QChar(u'\0'))
            character = u' ';
    }
    name = name.trimmed();
    // Dots and spaces may alternate at the end, so both are removed in one loop: "Trip. ." becomes
    // "Trip".
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    // One pass only halves a run, so four spaces become two and then one.
    while (name.contains(QStringLiteral("  ")))
        name.replace(QStringLiteral("  "), QStringLiteral(" "));
    name = trimSpacesAndTabs(name);
    if (name.isEmpty())
        return defaultName;
    if (isReservedDeviceName(name))
        name.prepend(u'_');
    // Cuts between whole graphemes, so an accented letter or emoji is not split. The cut may fall
    // just after a space, hence the second trim.
    const QString cut = platform::Text::firstGraphemes(name, maxNameCharacters);
    if (cut.size() != name.size())
        name = trimSpacesAndTabs(cut);
    return name.toStdString();
}

std::string replacementSentence(const Path& destination, bool isVolume, const std::optional<std::string>& volumeName)
{
    if (isVolume && volumeName && !volumeName->empty())
        return "This replaces the slideshow already on " + *volumeName + ".";
    const std::string last = destination.filename().string();
    if (last.empty() || last == "/")
        return "This replaces the slideshow already there.";
    return "This replaces the slideshow already in " + last + ".";
}

std::optional<std::string> replacementNotice(const Path& destination, const std::string& folderName,
                                             const std::function<std::function<void()>(const Path&)>& beginAccess,
                                             const std::function<VolumeInfo(const Path&)>& volumeInfo)
{
    // The parameters hide the namespace functions of the same names, so these calls go to what the
    // caller passed in. The guard ends the access on every return path, and skips an empty
    // closure.
    const std::function<void()> endAccess = beginAccess(destination);
    struct EndOnExit {
        const std::function<void()>& end;
        ~EndOnExit()
        {
            if (end)
                end();
        }
    } endOnExit{endAccess};

    if (folderName.empty())
        return std::nullopt;
    if (engine::BundleWriter::isExistingBundle(destination / folderName)) {
        const VolumeInfo volume = volumeInfo(destination);
        // A path with a trailing slash has no filename; its parent is the same folder without the
        // slash, which gives the sentence a name to show.
        return replacementSentence(destination.has_filename() ? destination : destination.parent_path(),
                                   volume.isVolume, volume.volumeName);
    }
    // The wanted name holds no bundle at this point. If the writer would keep that name, or offers
    // none, there is nothing to tell.
    const std::optional<std::string> final = engine::BundleWriter::finalFolderName(destination, folderName);
    if (!final || *final == folderName)
        return std::nullopt;
    if (engine::BundleWriter::isExistingBundle(destination / *final))
        return "A folder called " + folderName + " is already there, so this replaces the slideshow already saved as " +
               *final + ".";
    return "A folder called " + folderName + " is already there, so this will be saved as " + *final + ".";
}

} // namespace orvella::ExportDestination
