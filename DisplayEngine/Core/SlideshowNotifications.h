#pragma once

#include "DisplayEngine/Core/ImageItem.h"

#include <QUuid>
#include <nlohmann/json.hpp>

#include <optional>

namespace engine {

// The commands a slideshow window's keys and controls post on the shared notification
// centre, and the user-info keys they carry. Slideshow views decide by two addressing rules
// which of them act on a post.
namespace slideshow_notification {

inline constexpr const char* escapeKey = "EscapeKeyPressed";
inline constexpr const char* previousImage = "PreviousImagePressed";
inline constexpr const char* nextImage = "NextImagePressed";
inline constexpr const char* collageScrollDirection = "CollageScrollDirectionPressed";
inline constexpr const char* playPause = "PlayPausePressed";
inline constexpr const char* toggleSortMode = "ToggleSortModePressed";
inline constexpr const char* toggleCrossFade = "ToggleCrossFadePressed";
inline constexpr const char* zoomIn = "ZoomInPressed";
inline constexpr const char* zoomOut = "ZoomOutPressed";
inline constexpr const char* resetZoom = "ResetZoomPressed";
inline constexpr const char* cycleImageFilter = "CycleImageFilterPressed";
inline constexpr const char* showHelp = "ShowHelpPressed";
inline constexpr const char* moveToTrash = "MoveToTrashPressed";
inline constexpr const char* increaseInterval = "IncreaseIntervalPressed";
inline constexpr const char* decreaseInterval = "DecreaseIntervalPressed";
inline constexpr const char* openInExternalPlayer = "OpenInExternalPlayerPressed";
inline constexpr const char* showNewTagForImage = "ShowNewTagForImage";
inline constexpr const char* showTagManagement = "ShowTagManagement";
inline constexpr const char* secondSlideshowStarted = "SecondSlideshowStarted";
inline constexpr const char* toggleFullScreen = "ToggleFullScreen";

// User-info keys.
inline constexpr const char* slideshowIdKey = "slideshowId";  // text of a UUID
inline constexpr const char* applyToAllKey = "applyToAll";    // Bool
inline constexpr const char* reversedKey = "reversed";        // Bool
inline constexpr const char* surfaceKey = "surface";          // text
inline constexpr const char* imageItemKey = "imageItem";      // encodeImageItem

// User info naming one slideshow.
nlohmann::json addressedTo(const QUuid& slideshowId);

// The value under "slideshowId" when it is the text of a UUID; a value of another type counts
// as absent.
std::optional<QUuid> slideshowId(const nlohmann::json& userInfo);
// The Bool under key; another type counts as absent.
std::optional<bool> boolValue(const nlohmann::json& userInfo, const char* key);
std::optional<std::string> stringValue(const nlohmann::json& userInfo, const char* key);

// An item as the bus carries it: its id, file, relative path and kinds.
nlohmann::json encodeImageItem(const ImageItem& item);
// Nothing when the value is not an encoded item.
std::optional<ImageItem> decodeImageItem(const nlohmann::json& value);

} // namespace slideshow_notification
} // namespace engine
