#include "DisplayEngine/Bundle/BundleItemSink.h"

#include <algorithm>

namespace engine {

void BundleItemList::restart()
{
    items.clear();
    // A written item takes several hundred bytes of text; growing the list from nothing would
    // move every item many times over.
    items.reserve(std::min<std::size_t>(m_textBytes / 512, 1u << 20));
}

void BundleItemList::moveInto(BundleManifest& manifest)
{
    if (manifest.items)
        manifest.items = std::move(items);
}

} // namespace engine
