#pragma once

#include <QImage>
#include <QSize>

namespace platform {

// A picture a decoder fills every pixel of, in memory that costs few first writes: under a
// hypervisor each fresh 4 KiB page costs tens of microseconds at its first write, more than the
// decode of its pixels, so a large picture takes 2 MiB pages where the system gives them, and the
// memory of pictures let go is kept, up to a few of them, for the next. The pixels start as
// anything; a null image when there is no memory.
QImage uninitializedPicture(QSize size, QImage::Format format);

} // namespace platform
