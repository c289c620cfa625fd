#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Playback/SlideshowRouting.h"

#include <QPointer>
#include <QUuid>

namespace engine {

// The photos one slideshow holds so that no other screen shows them at the same time, held
// through the manager's handle; without a handle nothing is claimed and every claim succeeds.
// It reads the handle the view model holds, so it follows every change of manager. Main thread
// only.
class PhotoClaims {
public:
    PhotoClaims(const QPointer<SlideshowRouting>& routing, const QUuid& slideshow)
        : m_routing(routing), m_slideshow(slideshow)
    {
    }

    // Answers whether the photo is now this slideshow's.
    bool claim(const ImageItem& item) const
    {
        SlideshowRouting* routing = m_routing.data();
        return !routing || routing->claimImage(item.url, m_slideshow);
    }
    void release(const ImageItem& item) const
    {
        if (SlideshowRouting* routing = m_routing.data())
            routing->releaseImage(item.url, m_slideshow);
    }
    void releaseAll() const
    {
        if (SlideshowRouting* routing = m_routing.data())
            routing->releaseAllImages(m_slideshow);
    }

private:
    const QPointer<SlideshowRouting>& m_routing;
    QUuid m_slideshow;
};

} // namespace engine
