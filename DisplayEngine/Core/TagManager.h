#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/Tag.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Scheduler.h"
#include "Platform/Tasks.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// The process's tags and their assignments to images, kept in the standard preferences.
// Used on the main thread. Lists are read and written on a background queue, one task at a
// time in the order asked, so a later save is never overwritten by an earlier one; results
// come back to the main thread.
class TagManager : public QObject {
    Q_OBJECT

public:
    static constexpr const char* tagsKey = "com.mistle.tags";
    static constexpr const char* imageTagsKey = "com.mistle.imageTags";

    // Starts loading both lists from `store`; dates the tags and assignments by the clock of
    // `scheduler` and reports changes to `analytics`. The program's start-up makes one.
    TagManager(std::shared_ptr<platform::KeyValueStore> store, std::shared_ptr<platform::Scheduler> scheduler,
               std::shared_ptr<AnalyticsSink> analytics, QObject* parent = nullptr);
    // Finishes every queued write first.
    ~TagManager() override;

    // Pinned first, then by name.
    const std::vector<Tag>& tags() const { return m_tags.items; }
    // In the order the assignments were made.
    const std::vector<ImageTag>& imageTags() const { return m_imageTags.items; }
    // Replace a list without saving it.
    void setTags(std::vector<Tag> tags);
    void setImageTags(std::vector<ImageTag> imageTags);

    void loadTags();
    void loadImageTags();
    void saveTags();
    void saveImageTags();

    Tag createTag(const std::string& name, const std::string& color, bool isPinned);
    void updateTag(const Tag& tag);
    void deleteTag(const QUuid& id);
    void assignTag(const QUuid& tagId, const std::string& imagePath);
    void removeTag(const QUuid& tagId, const std::string& imagePath);
    void removeTag(const std::string& imagePath, const QUuid& tagId) { removeTag(tagId, imagePath); }
    void toggleTag(const QUuid& tagId, const std::string& imagePath);
    void clearAllTags();

    std::vector<Tag> tagsForImage(const std::string& imagePath) const;
    std::vector<std::string> imagePathHashes(const QUuid& tagId) const;
    std::vector<std::string> imagePaths(const QUuid& tagId) const;
    int imageCount(const QUuid& tagId) const;

    // 64 lower-case hexadecimal digits of the SHA-256 of the path's UTF-8 bytes, unchanged.
    static std::string hashImagePath(const std::string& imagePath);

    // Blocks until every queued read and write has run; loaded lists still land through the
    // main thread's event loop.
    void waitForPendingWork();

signals:
    void tagsChanged();
    void imageTagsChanged();

private:
    // A list plus the changes made while a load of it is in flight: the loaded list is the
    // stored one with those changes applied again, and nothing is saved before the first load
    // lands, so an early change can neither be lost nor cost the stored entries.
    template <typename Record>
    struct PersistedList {
        using Change = std::function<void(std::vector<Record>&)>;
        explicit PersistedList(const char* storageKey) : key(storageKey) {}
        const char* key;
        std::vector<Record> items;
        bool loaded = false;
        bool needsSave = false;
        std::deque<std::vector<Change>> loadsInFlight;
    };

    template <typename Record>
    void change(PersistedList<Record>& list, typename PersistedList<Record>::Change change, bool save);
    template <typename Record>
    void load(PersistedList<Record>& list);
    template <typename Record>
    void save(PersistedList<Record>& list);
    template <typename Record>
    void saveWhenLoaded(PersistedList<Record>& list);
    template <typename Record>
    void landLoad(PersistedList<Record>& list, std::vector<Record> stored);
    template <typename Record>
    void notifyChanged(const PersistedList<Record>& list);

    void track(const char* event, const Tag& tag);
    const Tag* findTag(const QUuid& id) const;
    bool hasAssignment(const std::string& hash, const QUuid& tagId) const;

    std::shared_ptr<platform::KeyValueStore> m_store;
    std::shared_ptr<platform::Scheduler> m_scheduler;
    std::shared_ptr<AnalyticsSink> m_analytics;
    PersistedList<Tag> m_tags{tagsKey};
    PersistedList<ImageTag> m_imageTags{imageTagsKey};
    // Reads and writes of the store, one at a time in the order asked; those queued still run
    // when the manager goes.
    platform::ThreadTaskQueue m_queue{1, platform::TaskOrder::oldestFirst};
};

} // namespace engine
