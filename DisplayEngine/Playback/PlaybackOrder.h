#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/SlideshowVocabulary.h"
#include "DisplayEngine/Core/TransitionTypes.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "Platform/Clock.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace engine {

// The file manager's order of names: case-insensitive, digit runs compared by value, so
// IMG_2 comes before IMG_10. Negative, zero or positive.
int compareNaturally(const QString& a, const QString& b);

// What the path order compares: a cloud item's relative path, a local item's file path.
QString pathSortKey(const ImageItem& item);

// Birth time where the file system records one; nothing when the file cannot be read.
std::optional<platform::TimePoint> fileCreationDate(const std::filesystem::path& file);
std::optional<platform::TimePoint> fileModificationDate(const std::filesystem::path& file);

// Every permutation equally likely.
void shuffleImages(std::vector<ImageItem>& items, const UniformRandom& random);

// The items in the order of `mode`. The sort is stable; dates come from the metadata first,
// then the file, else the distant past. Each item's key is worked out once, before sorting,
// so the file system is read once per item rather than inside the comparisons.
std::vector<ImageItem> sortedImages(std::vector<ImageItem> items, SortMode mode, const UniformRandom& random);

// The index one step from `start` in a list of `count`; past either end it wraps when
// `loops`, else it stays.
int indexAfterStep(int start, int count, TransitionDirection direction, bool loops);

// The first index from `start` in `direction` that `claim` takes (it claims as it answers);
// `start` itself at the end of a list that does not loop, and the plain step when every other
// index is refused.
int nextClaimableIndex(int start, int count, TransitionDirection direction, bool loops,
                       const std::function<bool(int)>& claim);

// The indices one of `sharing` screens that never show a photo together is expected to show at
// its next `steps` steps forward from `start`, from the photos the screens hold now (`held`):
// the screens holding the photos right after `start` step after it, and so do the
// `steppingAfter` others that show `start` too (screens that started on one photo), the others
// before it, each taking the next free photo, and every screen takes one photo between two of its
// steps. Stops early at the end of a list that does not loop.
std::vector<int> upcomingIndices(int start, int count, bool loops, int sharing, int steps,
                                 const std::function<bool(int)>& held, int steppingAfter = 0);

} // namespace engine
