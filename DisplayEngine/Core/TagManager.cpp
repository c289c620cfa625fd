/*
 * Keeps tags and their assignments to images in memory, answers queries from there and stores both
 * lists as JSON. Edits pass through change(), which alters the list at once, records the edit for
 * loads still in flight, queues a save if asked and emits the signal. A load reads on the queue's
 * worker and lands on the main thread, where landLoad replays the recorded edits over what was
 * stored. A save works on a copy, so the worker shares no list with the main thread.
 */
#include "DisplayEngine/Core/TagManager.h"

#include "DisplayEngine/Core/JsonCoding.h"
#include "Platform/Hashing.h"

#include <algorithm>

namespace engine {

namespace {
// Runs on the worker. A missing value, text that is not JSON and JSON that is not an array all
// give an empty list.
template <typename Record>
std::vector<Record> readList(platform::KeyValueStore& store, const char* key)
{
    const auto bytes = store.dataValue(key);
    if (!bytes)
        return {};
    // With exceptions turned off, bad text parses to a discarded value, which fails the array test
    // below.
    const auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (!json.is_array())
        return {};
    try {
        return json.get<std::vector<Record>>();
    } catch (const DecodingError&) {
        return {}; // one malformed record makes the whole list unreadable
    }
}

template <typename Record>
void writeList(platform::KeyValueStore& store, const char* key, const std::vector<Record>& records)
{
    try {
        const nlohmann::json json = records;
        // A path that is not UTF-8 must not stop every later save: such bytes are written as
        // replacement characters (lookups go through the stored hash, which stays exact).
        store.setData(key, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (const nlohmann::json::exception&) {
        // The previous stored value stays.
    }
}
} // namespace

TagManager::TagManager(std::shared_ptr<platform::KeyValueStore> store, std::shared_ptr<platform::Scheduler> scheduler,
                       std::shared_ptr<AnalyticsSink> analytics, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_scheduler(std::move(scheduler)), m_analytics(std::move(analytics))
{
    // Both lists are empty until these loads land through the event loop, so a caller can still
    // connect to the signals after construction.
    loadTags();
    loadImageTags();
}

// The queue is the last member and so is destroyed first, while the store and both lists still
// exist.
TagManager::~TagManager() = default;

// The argument serves for its type alone, which selects the signal.
template <typename Record>
void TagManager::notifyChanged(const PersistedList<Record>&)
{
    if constexpr (std::is_same_v<Record, Tag>)
        emit tagsChanged();
    else
        emit imageTagsChanged();
}

// The edit may run several times: now on the list in memory, and later on the result of each load
// in flight. It must therefore hold its data by value and cope with a list whose entries differ
// from those in memory.
template <typename Record>
void TagManager::change(PersistedList<Record>& list, typename PersistedList<Record>::Change apply, bool save)
{
    apply(list.items);
    for (auto& changes : list.loadsInFlight)
        changes.push_back(apply);
    if (save)
        saveWhenLoaded(list);
    notifyChanged(list);
}

template <typename Record>
void TagManager::load(PersistedList<Record>& list)
{
    // Opened before the read is queued, so that edits made from here on are replayed over its
    // result.
    list.loadsInFlight.emplace_back();
    m_queue.run(
        this, [store = m_store, key = list.key] { return readList<Record>(*store, key); },
        [this, &list](std::vector<Record> stored) { landLoad(list, std::move(stored)); });
}

// Replaces the list in memory with the stored one after replaying the edits made meanwhile. If A
// and B were stored, and C was created and A deleted during the load, the result is B and C.
template <typename Record>
void TagManager::landLoad(PersistedList<Record>& list, std::vector<Record> stored)
{
    // Loads land in the order they were asked for, as the queue ran them.
    auto changes = std::move(list.loadsInFlight.front());
    // Removed before the signal goes out, so that an edit made by a slot is not recorded for this
    // finished load.
    list.loadsInFlight.pop_front();
    for (auto& apply : changes)
        apply(stored);
    if constexpr (std::is_same_v<Record, Tag>)
        sortTags(stored);
    list.items = std::move(stored);
    const bool firstLoad = !list.loaded;
    list.loaded = true;
    // Later loads need no save here, because edits made after the first one queued their own.
    if (firstLoad && list.needsSave)
        save(list);
    list.needsSave = false;
    notifyChanged(list);
}

template <typename Record>
void TagManager::saveWhenLoaded(PersistedList<Record>& list)
{
    // Before the first load lands the list is incomplete: the save waits for it.
    if (list.loaded)
        save(list);
    else
        list.needsSave = true;
}

template <typename Record>
void TagManager::save(PersistedList<Record>& list)
{
    // The copy is taken now, so edits made before the worker gets to it do not alter what this
    // save writes.
    m_queue.run([store = m_store, key = list.key, snapshot = list.items] { writeList(*store, key, snapshot); });
}

void TagManager::setTags(std::vector<Tag> tags)
{
    // The caller's order stands until a tag is created or updated or a load lands, as those sort.
    // The tags are copied rather than moved, since the edit may run again.
    change(m_tags, [tags = std::move(tags)](std::vector<Tag>& items) { items = tags; }, false);
}

void TagManager::setImageTags(std::vector<ImageTag> imageTags)
{
    change(m_imageTags, [imageTags = std::move(imageTags)](std::vector<ImageTag>& items) { items = imageTags; }, false);
}

void TagManager::loadTags() { load(m_tags); }
void TagManager::loadImageTags() { load(m_imageTags); }

void TagManager::saveTags() { saveWhenLoaded(m_tags); }
void TagManager::saveImageTags() { saveWhenLoaded(m_imageTags); }

void TagManager::track(const char* event, const Tag& tag)
{
    // The counts are read after the edit, so creating a third tag reports a total of 3.
    nlohmann::json properties{{"tag_name", tag.name}, {"total_tags_count", m_tags.items.size()}};
    if (std::string_view(event) == "tag_created")
        properties["is_pinned"] = tag.isPinned;
    else
        properties["total_image_tags"] = m_imageTags.items.size();
    m_analytics->track(event, properties);
}

Tag TagManager::createTag(const std::string& name, const std::string& color, bool isPinned)
{
    Tag tag{QUuid::createUuid(), name, color, isPinned, m_scheduler->clock().now(), m_scheduler->clock().now()};
    change(m_tags, [tag](std::vector<Tag>& items) {
        items.push_back(tag);
        sortTags(items);
    }, true);
    track("tag_created", tag);
    return tag;
}

void TagManager::updateTag(const Tag& tag)
{
    // An id that is not in memory is ignored: nothing is added, saved or signalled.
    if (!findTag(tag.id))
        return;
    Tag stamped = tag;
    stamped.updatedAt = m_scheduler->clock().now();
    change(m_tags, [stamped](std::vector<Tag>& items) {
        const auto found = std::find_if(items.begin(), items.end(), [&](const Tag& item) { return item.id == stamped.id; });
        // A stored list may lack the tag, and a replay must not add it.
        if (found == items.end())
            return;
        *found = stamped;
        sortTags(items);
    }, true);
}

// Assignments go with their tag, so none is left pointing at the deleted id. Both signals are
// emitted, the one for tags first.
void TagManager::deleteTag(const QUuid& id)
{
    change(m_tags, [id](std::vector<Tag>& items) {
        std::erase_if(items, [&](const Tag& item) { return item.id == id; });
    }, true);
    change(m_imageTags, [id](std::vector<ImageTag>& items) {
        std::erase_if(items, [&](const ImageTag& item) { return item.tagId == id; });
    }, true);
}

// Assigning twice changes nothing. The id is not checked against the tags: an unknown one is still
// recorded, but without an analytics event.
void TagManager::assignTag(const QUuid& tagId, const std::string& imagePath)
{
    const std::string hash = hashImagePath(imagePath);
    if (hasAssignment(hash, tagId))
        return;
    const ImageTag assignment{hash, imagePath, tagId, m_scheduler->clock().now()};
    change(m_imageTags, [assignment](std::vector<ImageTag>& items) {
        // Checked again inside the edit, because a list still being loaded may already hold this
        // assignment.
        const bool exists = std::any_of(items.begin(), items.end(), [&](const ImageTag& item) {
            return item.imagePathHash == assignment.imagePathHash && item.tagId == assignment.tagId;
        });
        if (!exists)
            items.push_back(assignment);
    }, true);
    if (const Tag* tag = findTag(tagId))
        track("tag_assigned_to_image", *tag);
}

void TagManager::removeTag(const QUuid& tagId, const std::string& imagePath)
{
    const std::string hash = hashImagePath(imagePath);
    const bool existed = hasAssignment(hash, tagId);
    // Done even when nothing matches in memory, since a load in flight may bring the assignment
    // in; the event is sent only if it was known beforehand.
    change(m_imageTags, [hash, tagId](std::vector<ImageTag>& items) {
        std::erase_if(items, [&](const ImageTag& item) { return item.imagePathHash == hash && item.tagId == tagId; });
    }, true);
    if (existed) {
        if (const Tag* tag = findTag(tagId))
            track("tag_removed_from_image", *tag);
    }
}

void TagManager::toggleTag(const QUuid& tagId, const std::string& imagePath)
{
    if (hasAssignment(hashImagePath(imagePath), tagId))
        removeTag(tagId, imagePath);
    else
        assignTag(tagId, imagePath);
}

void TagManager::clearAllTags()
{
    // Recorded as edits too, so a load in flight cannot bring the old entries back.
    change(m_tags, [](std::vector<Tag>& items) { items.clear(); }, false);
    change(m_imageTags, [](std::vector<ImageTag>& items) { items.clear(); }, false);
    // Drops any save waiting for the first load, which would write the lists again after the
    // removal below.
    m_tags.needsSave = false;
    m_imageTags.needsSave = false;
    // Queued behind earlier saves, so none of them can restore the values.
    m_queue.run([store = m_store] {
        store->removeValue(tagsKey);
        store->removeValue(imageTagsKey);
    });
}

std::vector<Tag> TagManager::tagsForImage(const std::string& imagePath) const
{
    const std::string hash = hashImagePath(imagePath);
    std::vector<Tag> result;
    // Walking the tags rather than the assignments gives the result their order and skips
    // assignments whose tag is unknown.
    for (const auto& tag : m_tags.items) {
        if (hasAssignment(hash, tag.id))
            result.push_back(tag);
    }
    return result;
}

std::vector<std::string> TagManager::imagePathHashes(const QUuid& tagId) const
{
    std::vector<std::string> hashes;
    for (const auto& assignment : m_imageTags.items) {
        if (assignment.tagId == tagId)
            hashes.push_back(assignment.imagePathHash);
    }
    return hashes;
}

std::vector<std::string> TagManager::imagePaths(const QUuid& tagId) const
{
    std::vector<std::string> paths;
    for (const auto& assignment : m_imageTags.items) {
        if (assignment.tagId == tagId)
            paths.push_back(assignment.imagePath);
    }
    return paths;
}

int TagManager::imageCount(const QUuid& tagId) const
{
    return static_cast<int>(std::count_if(m_imageTags.items.begin(), m_imageTags.items.end(),
                                          [&](const ImageTag& assignment) { return assignment.tagId == tagId; }));
}

std::string TagManager::hashImagePath(const std::string& imagePath)
{
    return platform::sha256Hex(imagePath);
}

void TagManager::waitForPendingWork()
{
    m_queue.waitForWorkers();
}

// The pointer leads into the list itself and must not be kept across an edit or a landing load.
const Tag* TagManager::findTag(const QUuid& id) const
{
    const auto found = std::find_if(m_tags.items.begin(), m_tags.items.end(), [&](const Tag& tag) { return tag.id == id; });
    return found == m_tags.items.end() ? nullptr : &*found;
}

bool TagManager::hasAssignment(const std::string& hash, const QUuid& tagId) const
{
    return std::any_of(m_imageTags.items.begin(), m_imageTags.items.end(), [&](const ImageTag& assignment) {
        return assignment.imagePathHash == hash && assignment.tagId == tagId;
    });
}

} // namespace engine
