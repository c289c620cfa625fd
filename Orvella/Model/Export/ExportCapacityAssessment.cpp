/*
 * Judges whether an export fits its destination, and collects the sentences that say why not. A
 * missing or unwritable folder ends the judgement at once with a single message. Otherwise room,
 * the limit on one file and the number of items are checked in turn, and their messages add up in
 * that order. Severity can rise from one check to the next but does not drop, so a later warning
 * leaves an earlier block in place.
 */
#include "Orvella/Model/Export/ExportCapacityAssessment.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "Orvella/Model/CountText.h"

#include <algorithm>

namespace orvella {

namespace {

constexpr std::size_t namedLargeFiles = 3;

// Expects at least one file, since an empty list would give a sentence without a subject. Two
// files read "a and b", three read "a, b and c", and five read "a, b, c and 2 more files".
std::string tooLargeMessage(const std::vector<const engine::BundleSizeEstimate::LargeFile*>& files, std::int64_t limit)
{
    const std::size_t named = std::min(files.size(), namedLargeFiles);
    std::string list;
    for (std::size_t index = 0; index < named; ++index) {
        // The last name gets " and " only when every file is named. Otherwise commas run on,
        // because the count of the remaining files closes the list.
        if (index > 0)
            list += index + 1 == named && files.size() == named ? " and " : ", ";
        list += files[index]->file.filename().string();
    }
    if (files.size() > named)
        list += " and " + CountText::format(std::int64_t(files.size() - named)) + " more files";
    const bool one = files.size() == 1;
    return list + (one ? " is" : " are") + " larger than the " + ByteCountText::format(limit) +
           " one file can be on this drive. Take " + (one ? "it" : "them") +
           " out of the folders or choose another destination.";
}

} // namespace

const ExportCapacityAssessment& ExportCapacityAssessment::ok()
{
    static const ExportCapacityAssessment value{};
    return value;
}

ExportCapacityAssessment ExportCapacityAssessment::assess(const engine::BundleSizeEstimate& estimate,
                                                          const engine::BundleDestinationInfo& destination)
{
    // These two return early because figures about room mean nothing for a folder that can't take
    // the bundle.
    if (!destination.exists)
        return {ExportCapacitySeverity::blocked, {"That folder doesn’t exist. Choose another destination."}};
    if (!destination.isWritable)
        return {ExportCapacitySeverity::blocked, {"Couldn’t write to that folder. Choose another destination."}};

    ExportCapacityAssessment result;
    // With 100 needed and 110 recommended, 99 free blocks, 100 to 109 warns, and 110 passes
    // without a message.
    const std::int64_t needed = estimate.totalBytes();
    const std::int64_t recommended = estimate.totalWithMargin();
    const std::int64_t free = destination.availableFreeBytes;
    // The block is decided on the plain need; the sentence quotes the figure with the margin.
    if (free < needed) {
        result.severity = ExportCapacitySeverity::blocked;
        result.messages.push_back("Not enough room: this slideshow needs about " + ByteCountText::format(recommended) +
                                  " and " + ByteCountText::format(free) +
                                  " is free. Free up space or choose another destination.");
    } else if (free < recommended) {
        result.severity = ExportCapacitySeverity::warning;
        result.messages.push_back("This will be tight: about " + ByteCountText::format(recommended) +
                                  " is recommended and " + ByteCountText::format(free) +
                                  " is free. Sizes are estimated, so the export may run out of room.");
    }

    // Such a copy would fail minutes into the export; name it before anything is written.
    if (const auto limit = destination.maxFileBytes()) {
        // The pointers refer into the caller's estimate, which stays alive for the whole call.
        std::vector<const engine::BundleSizeEstimate::LargeFile*> tooLarge;
        for (const auto& large : estimate.largeCopies) {
            // A file of exactly the limit still fits.
            if (large.bytes > *limit)
                tooLarge.push_back(&large);
        }
        if (!tooLarge.empty()) {
            result.severity = ExportCapacitySeverity::blocked;
            result.messages.push_back(tooLargeMessage(tooLarge, *limit));
        }
    }

    const std::int64_t items = estimate.imageCount + estimate.videoCount;
    if (estimate.exceedsManifestLimit()) {
        // The writer would refuse at the end of a long export; say so before it starts.
        const auto limit = std::int64_t(engine::BundleFormat::maxManifestBytes);
        // The suggested count scales the items by limit over list size: 100,000 items with a 50 MB
        // list and a 40 MB limit give 80,000. Multiplying first matters, as the integer division
        // limit / manifestBytes would be 0 here.
        result.severity = ExportCapacitySeverity::blocked;
        result.messages.push_back(CountText::format(items) +
                                  " items are too many for one bundle: its list of items would be about " +
                                  ByteCountText::format(estimate.manifestBytes) + ", and a player opens at most " +
                                  ByteCountText::format(limit) + ". Export at most about " +
                                  CountText::format(items * limit / estimate.manifestBytes) +
                                  " items, or split them into several bundles.");
    } else if (items > testedItemCount) {
        // Exactly testedItemCount items pass silently; one more brings this message.
        result.messages.push_back(CountText::format(items) + " items is above the " +
                                  CountText::format(testedItemCount) +
                                  " this format is tested at. It should still work, but it may be slow to copy "
                                  "and slow to browse.");
        // Raised only from ok, so a block set by the room or file check survives.
        if (result.severity == ExportCapacitySeverity::ok)
            result.severity = ExportCapacitySeverity::warning;
    }
    return result;
}

} // namespace orvella
