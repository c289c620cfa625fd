#pragma once

#include "DisplayEngine/Collage/CollageMirroring.h"

#include <QObject>

#include <optional>

namespace engine {

// The one channel through which a leading wall shows its state to the walls that mirror it.
// The manager owns exactly one and hands it to every wall; main thread only.
class CollageCoordinator final : public QObject {
    Q_OBJECT
public:
    CollageCoordinator() = default;

    const std::optional<CollageBroadcast>& mirror() const { return m_mirror; }
    // Counts publications; never reset while the coordinator lives.
    int seq() const { return m_seq; }

    void publish(CollageLayout layout, std::vector<ImageItem> slotItems, std::vector<CollageDrop> drops,
                 int variantIndex, CollageMutationKind kind);
    // Drops the broadcast; without one there is nothing to tell observers.
    void clear();

signals:
    // Sent at every assignment of the broadcast, clearing included.
    void mirrorChanged();

private:
    std::optional<CollageBroadcast> m_mirror;
    int m_seq = 0;
};

} // namespace engine
