/*
 * Turns an export request's chosen files and folders into one ordered list of media paths without
 * duplicates, and tidies the ids and names of the records. Chosen files and folder contents pass
 * through the same accept step and share one set of seen paths, so their order decides which
 * mention of a file counts. The id step needs records whose short id and digest are already filled
 * in.
 */
#include "DisplayEngine/Bundle/BundleWriterSources.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleHash.h"
#include "DisplayEngine/Bundle/BundleWriteRequest.h"
#include "DisplayEngine/Core/MediaExtensions.h"

#include <QCollator>
#include <QFile>
#include <QString>

#include <algorithm>
#include <map>
#include <set>

namespace engine::BundleWriter {
namespace fs = std::filesystem;

namespace {

bool isMediaExtension(const fs::path& file, bool includeVideos)
{
    const std::string extension = lowercasedPathExtension(file);
    if (supportedImageExtensions().count(extension))
        return true;
    return includeVideos && VideoExtensions::all().count(extension);
}

// Links and dot segments are resolved so that two spellings of one file compare equal. When the
// disk can't be consulted, the path is tidied as text alone.
fs::path resolved(const fs::path& file)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(file, error);
    return error ? file.lexically_normal() : canonical;
}

} // namespace

std::vector<fs::path> scanSources(const BundleWriteRequest& request)
{
    std::vector<fs::path> accepted;
    std::set<std::string> seen;
    const auto accept = [&](const fs::path& file) {
        if (!isMediaExtension(file, request.includeVideos))
            return;
        fs::path path = resolved(file);
        // The first mention keeps its place: a chosen file that also lies in a chosen folder stays
        // ahead of that folder's files.
        if (seen.insert(path.string()).second)
            accepted.push_back(std::move(path));
    };

    for (const auto& file : request.sourceFiles) {
        std::error_code error;
        if (fs::symlink_status(file, error).type() != fs::file_type::not_found && !error)
            accept(file);
    }

    QCollator collator;
    // Digits compare as numbers, so "img2" sorts before "img10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const auto& folder : request.sourceFolders) {
        std::error_code error;
        if (!fs::is_directory(folder, error))
            continue;
        std::vector<fs::path> files;
        // An error ends the walk of this folder, but the files found until then are still used.
        for (fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && entry != end; entry.increment(error)) {
            std::error_code statusError;
            // The entry itself must be a regular file: a link is not followed.
            if (entry->symlink_status(statusError).type() == fs::file_type::regular && !statusError)
                files.push_back(entry->path());
        }
        std::vector<std::pair<QString, fs::path>> keyed;
        // The name is decoded before the pair's constructor moves the path out; std::move by
        // itself is only a cast.
        for (auto& file : files)
            keyed.emplace_back(QFile::decodeName(file.c_str()), std::move(file));
        std::stable_sort(keyed.begin(), keyed.end(),
                         [&](const auto& left, const auto& right) { return collator.compare(left.first, right.first) < 0; });
        for (const auto& entry : keyed)
            accept(entry.second);
    }
    return accepted;
}

void extendCollidingIds(std::vector<SourceRecord>& records, std::vector<BundleWriteReport>& reports)
{
    // Indexes are grouped before an id changes, and the key keeps the old short id for the report.
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t index = 0; index < records.size(); ++index)
        groups[records[index].id].push_back(index);
    for (const auto& [shortId, members] : groups) {
        if (members.size() < 2)
            continue;
        for (std::size_t member : members)
            records[member].id = BundleHash::extendedId(records[member].sha256);
        BundleWriteReport report(BundleWriteReportCode::hashCollisionExtended,
                                 std::to_string(members.size()) + " items shared the short id " + shortId +
                                     "; all extended to 32 hex.",
                                 {});
        reports.push_back(std::move(report));
    }
}

std::string clampFileName(const std::string& name)
{
    if (name.empty())
        return name;
    std::u16string units = QString::fromStdString(name).toStdU16String();
    for (std::size_t index = 0; index < units.size(); ++index) {
        const char16_t unit = units[index];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // A valid pair is stepped over whole. A lone half is swapped one unit for one, so the
        // length stays the same.
        if (high && index + 1 < units.size() && units[index + 1] >= 0xDC00 && units[index + 1] <= 0xDFFF)
            ++index;
        else if (high || low)
            units[index] = 0xFFFD;
    }
    const auto limit = std::size_t(BundleFormat::maxSourceNameLength);
    if (units.size() > limit) {
        // With a limit of 255, a high surrogate at index 254 would lose its partner at 255, so the
        // cut falls at 254 units instead.
        const bool splitsPair = units[limit - 1] >= 0xD800 && units[limit - 1] <= 0xDBFF;
        units.resize(splitsPair ? limit - 1 : limit);
    }
    return QString::fromStdU16String(units).toStdString();
}

} // namespace engine::BundleWriter
