/*
 * Puts a slideshow's items in playing order and works out which index comes next, alone or among
 * screens that hold photos. Path and date sorting first collect a key per item, then sort indices
 * over those keys and move the items into place. The stepping functions see only indices and
 * counts; whether a photo is taken is asked through callbacks, and both the claiming step and the
 * forecast build on the plain step.
 */
#include "DisplayEngine/Playback/PlaybackOrder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

#include <fcntl.h>
#include <sys/stat.h>

namespace engine {

namespace {

// Each thread builds its own collator on first use, so comparisons share none across threads. A
// default locale set later does not reach a collator already built.
const QCollator& naturalCollator()
{
    // The C locale would compare code points; names are ordered the way people read them.
    thread_local const QCollator collator = [] {
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator made(locale);
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

platform::TimePoint timePointFrom(std::int64_t seconds, std::uint32_t nanoseconds)
{
    // The seconds are added to the clock's epoch, so this relies on platform::TimePoint counting
    // from the Unix epoch as statx does.
    return platform::TimePoint{} +
        std::chrono::duration_cast<platform::TimePoint::duration>(std::chrono::seconds(seconds) +
                                                                  std::chrono::nanoseconds(nanoseconds));
}

std::optional<struct statx> fileStatus(const std::filesystem::path& file, unsigned int mask)
{
    struct statx status {};
    if (statx(AT_FDCWD, file.c_str(), AT_STATX_SYNC_AS_STAT, mask, &status) != 0)
        return std::nullopt;
    return status;
}

// keys[i] must belong to items[i]. Only indices are sorted, which keeps the two aligned during
// comparisons: keys 30, 10, 20 give the order 1, 2, 0.
template <typename Key>
std::vector<ImageItem> stableSortedByKey(std::vector<ImageItem> items, const std::vector<Key>& keys,
                                         auto&& precedes)
{
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return precedes(keys[a], keys[b]); });
    std::vector<ImageItem> sorted;
    sorted.reserve(items.size());
    for (std::size_t index : order)
        sorted.push_back(std::move(items[index]));
    return sorted;
}

platform::TimePoint dateKey(const ImageItem& item, SortMode mode)
{
    std::optional<platform::TimePoint> date;
    if (item.metadata)
        date = mode == SortMode::creationDate ? item.metadata->createdDate : item.metadata->modifiedDate;
    if (!date)
        date = mode == SortMode::creationDate ? fileCreationDate(item.url) : fileModificationDate(item.url);
    // The sort is ascending, so the smallest time point puts items without a date ahead of the
    // dated ones.
    return date.value_or(platform::TimePoint::min());
}

} // namespace

int compareNaturally(const QString& a, const QString& b) { return naturalCollator().compare(a, b); }

QString pathSortKey(const ImageItem& item)
{
    if (item.hasCloudSource())
        return QString::fromStdString(item.relativePath);
    return QString::fromStdString(item.url.string());
}

std::optional<platform::TimePoint> fileCreationDate(const std::filesystem::path& file)
{
    const auto status = fileStatus(file, STATX_BTIME);
    // statx can succeed on a file system that records no birth time; the returned mask tells
    // whether the field was filled.
    if (!status || !(status->stx_mask & STATX_BTIME))
        return std::nullopt;
    return timePointFrom(status->stx_btime.tv_sec, status->stx_btime.tv_nsec);
}

std::optional<platform::TimePoint> fileModificationDate(const std::filesystem::path& file)
{
    const auto status = fileStatus(file, STATX_MTIME);
    if (!status || !(status->stx_mask & STATX_MTIME))
        return std::nullopt;
    return timePointFrom(status->stx_mtime.tv_sec, status->stx_mtime.tv_nsec);
}

void shuffleImages(std::vector<ImageItem>& items, const UniformRandom& random)
{
    // Fisher and Yates: each place takes one of the items not yet placed, all equally likely.
    for (std::size_t last = items.size(); last > 1; --last) {
        const double span = static_cast<double>(last);
        // The clamp keeps the index valid if the draw returns its upper bound: with 5 items left,
        // 5.0 becomes 4.
        const auto pick = static_cast<std::size_t>(std::clamp(std::floor(random(0, span)), 0.0, span - 1));
        std::swap(items[pick], items[last - 1]);
    }
}

std::vector<ImageItem> sortedImages(std::vector<ImageItem> items, SortMode mode, const UniformRandom& random)
{
    switch (mode) {
    case SortMode::random:
        shuffleImages(items, random);
        return items;
    case SortMode::sequential: {
        std::vector<QString> keys;
        keys.reserve(items.size());
        for (const auto& item : items)
            keys.push_back(pathSortKey(item));
        return stableSortedByKey(std::move(items), keys,
                                 [](const QString& a, const QString& b) { return compareNaturally(a, b) < 0; });
    }
    case SortMode::creationDate:
    case SortMode::modifiedDate: {
        std::vector<platform::TimePoint> keys;
        keys.reserve(items.size());
        for (const auto& item : items)
            keys.push_back(dateKey(item, mode));
        return stableSortedByKey(std::move(items), keys, std::less<>());
    }
    }
    return items;
}

// With 4 photos, a forward step from 3 gives 0 when looping and 3 otherwise.
int indexAfterStep(int start, int count, TransitionDirection direction, bool loops)
{
    if (count == 0)
        return start;
    if (direction == TransitionDirection::backward) {
        if (start > 0)
            return start - 1;
        return loops ? count - 1 : start;
    }
    if (start < count - 1)
        return start + 1;
    return loops ? 0 : start;
}

int nextClaimableIndex(int start, int count, TransitionDirection direction, bool loops,
                       const std::function<bool(int)>& claim)
{
    if (count == 0)
        return start;
    int candidate = start;
    // Counting misses ends the search when start lies outside the list: from -1, a looping search
    // would never meet start again.
    for (int misses = 0; misses < count;) {
        if (direction == TransitionDirection::backward) {
            if (candidate <= 0) {
                if (!loops)
                    return start;
                candidate = count - 1;
            } else {
                --candidate;
            }
        } else {
            if (candidate < count - 1) {
                ++candidate;
            } else {
                if (!loops)
                    return start;
                candidate = 0;
            }
        }
        // Back at start after a full circle; start itself is not offered to claim.
        if (candidate == start)
            break;
        if (claim(candidate))
            return candidate;
        ++misses;
    }
    // The index returned here was not claimed by this call, so the caller can't take it as held.
    return indexAfterStep(start, count, direction, loops);
}

std::vector<int> upcomingIndices(int start, int count, bool loops, int sharing, int steps,
                                 const std::function<bool(int)>& held, int steppingAfter)
{
    std::vector<int> upcoming;
    if (count == 0 || steps <= 0)
        return upcoming;
    const auto after = [&](int index) { return indexAfterStep(index, count, TransitionDirection::forward, loops); };
    // Example with 10 looping photos, 3 screens on 0, 1 and 9, and steppingAfter 0: from start 0
    // the run of held photos is just 1, so ahead is 1 and passedOver is 1. The search skips held
    // 1, passes over free 2 and settles on 3; three steps then give 3, 6, 9.
    int ahead = 0;
    for (int index = after(start); ahead < sharing - 1 && index != start && held(index); index = after(index))
        ++ahead;
    // Free photos the screens stepping before this one take first.
    int passedOver = std::max(0, sharing - 1 - ahead - steppingAfter);
    int next = start;
    for (int index = start, tried = 0; tried < count; ++tried) {
        // The step equals index at the end of a list that does not loop, and start after a full
        // circle. Either way next still equals start, which below means that nothing free was
        // found.
        const int step = after(index);
        if (step == index || step == start)
            break;
        index = step;
        // The short circuit matters: a held photo must not use up passedOver, which counts free
        // ones only.
        if (held(index) || passedOver-- > 0)
            continue;
        next = index;
        break;
    }
    if (next == start && !loops)
        return upcoming; // it stays where it is
    if (next == start)
        next = after(start); // nothing free: the plain step, as a step takes it
    // With a single photo the plain step leads back to start, so nothing is added.
    for (int step = 0; step < steps && next != start; ++step) {
        upcoming.push_back(next);
        int following = next;
        for (int screen = 0; screen < std::max(1, sharing); ++screen)
            following = after(following);
        // The stride lands on the same index at the end of a list that does not loop, or when 3
        // screens share 3 looping photos.
        if (following == next)
            break;
        next = following;
    }
    return upcoming;
}

} // namespace engine
