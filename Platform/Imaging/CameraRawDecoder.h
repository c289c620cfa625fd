#pragma once

#include "Platform/Imaging/DecodedImage.h"
#include "Platform/Imaging/ImageSource.h"
#include "Platform/Imaging/MediaResult.h"

namespace platform {

// Camera raw through LibRaw: the embedded JPEG preview when it is at least as large as
// asked for, otherwise a half-size decode of the sensor data (demosaicing at full size
// would cost seconds per photo for no visible gain at screen sizes).
MediaResult<ImageHeader> readCameraRawHeader(const ImageSource& source);
MediaResult<DecodedImage> decodeCameraRaw(const ImageSource& source, int longEdge);

} // namespace platform
