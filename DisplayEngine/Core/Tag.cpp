/*
 * Converts tags and their links to images to and from JSON, and puts tags into display order. Both
 * from_json functions demand an object with each member present and read it through the checked
 * readers of the coding namespace. Dates travel as seconds since the reference date, ids as UUID
 * text. sortTags() works on indices first and moves the tags only once the order is settled.
 */
#include "DisplayEngine/Core/Tag.h"

#include "DisplayEngine/Core/ColorHex.h"
#include "DisplayEngine/Core/JsonCoding.h"

#include <QString>

#include <algorithm>
#include <numeric>

namespace engine {

// Color text that cannot be parsed shows as red; the stored text itself is left unchanged.
QColor Tag::displayColor() const
{
    return colorFromHex(color).value_or(QColor(Qt::red));
}

void to_json(nlohmann::json& json, const Tag& tag)
{
    json = nlohmann::json{
        {"id", coding::uuidText(tag.id)},
        {"name", tag.name},
        {"color", tag.color},
        {"isPinned", tag.isPinned},
        {"createdAt", coding::secondsSinceReferenceDate(tag.createdAt)},
        {"updatedAt", coding::secondsSinceReferenceDate(tag.updatedAt)},
    };
}

void from_json(const nlohmann::json& json, Tag& tag)
{
    using namespace coding;
    requireObject(json, "tag");
    tag.id = readUuid(requiredMember(json, "id"), "id");
    tag.name = readString(requiredMember(json, "name"), "name");
    tag.color = readString(requiredMember(json, "color"), "color");
    tag.isPinned = readBool(requiredMember(json, "isPinned"), "isPinned");
    tag.createdAt = readDate(requiredMember(json, "createdAt"), "createdAt");
    tag.updatedAt = readDate(requiredMember(json, "updatedAt"), "updatedAt");
}

void to_json(nlohmann::json& json, const ImageTag& imageTag)
{
    json = nlohmann::json{
        {"imagePathHash", imageTag.imagePathHash},
        {"imagePath", imageTag.imagePath},
        {"tagId", coding::uuidText(imageTag.tagId)},
        {"createdAt", coding::secondsSinceReferenceDate(imageTag.createdAt)},
    };
}

void from_json(const nlohmann::json& json, ImageTag& imageTag)
{
    using namespace coding;
    requireObject(json, "image tag");
    imageTag.imagePathHash = readString(requiredMember(json, "imagePathHash"), "imagePathHash");
    imageTag.imagePath = readString(requiredMember(json, "imagePath"), "imagePath");
    imageTag.tagId = readUuid(requiredMember(json, "tagId"), "tagId");
    imageTag.createdAt = readDate(requiredMember(json, "createdAt"), "createdAt");
}

void sortTags(std::vector<Tag>& tags)
{
    // Compare by code points (not UTF-16 units) of the canonically composed names.
    std::vector<QList<uint>> keys;
    // keys[i] belongs to tags[i]; building the keys once spares normalizing names again in each
    // comparison.
    keys.reserve(tags.size());
    for (const auto& tag : tags)
        keys.push_back(QString::fromStdString(tag.name).normalized(QString::NormalizationForm_C).toUcs4());
    std::vector<std::size_t> order(tags.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Pinned tags come first, then names by code point, so "Z" (90) precedes "a" (97). Tags with
    // equal keys keep their earlier order because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        if (tags[left].isPinned != tags[right].isPinned)
            return tags[left].isPinned;
        return std::lexicographical_compare(keys[left].begin(), keys[left].end(), keys[right].begin(),
                                            keys[right].end());
    });
    std::vector<Tag> sorted;
    sorted.reserve(tags.size());
    // Each index occurs once in order, so no tag is moved from twice.
    for (std::size_t index : order)
        sorted.push_back(std::move(tags[index]));
    tags = std::move(sorted);
}

} // namespace engine
