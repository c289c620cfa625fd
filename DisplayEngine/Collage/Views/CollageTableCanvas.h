#pragma once

#include <QImage>
#include <QRectF>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <vector>

class QPainter;

namespace engine {

// The cards that have landed on a Memory Table, drawn once into one picture of the whole wall, so
// that a frame copies that picture and draws only the card still falling; a new card adds itself
// to the picture when it lands, and a card taken away has only the place where it lay drawn
// again. Anything else (a card raised, another size) draws the picture again from the bottom
// card up.
class CollageTableCanvas {
public:
    // What one card looks like where it lies; two equal cards draw the same pixels.
    struct Card {
        QUuid id;
        QRectF rect;
        double rotation = 0;
        qint64 face = 0; // the picture the card shows
        QRectF reach;    // all the card's drawing touches, its shadow included
        bool operator==(const Card&) const = default;
    };
    // Draws the card at `index` of the list given to `update`, in the wall's coordinates.
    using DrawCard = std::function<void(QPainter& painter, std::size_t index)>;

    // Brings the picture up to the cards given, bottom first, over the colour, drawing the cards
    // it does not hold yet.
    void update(QSize size, double devicePixelRatio, QColor ground, const std::vector<Card>& cards,
                const DrawCard& draw);
    const QImage& image() const { return m_image; }
    const std::vector<Card>& cards() const { return m_cards; }
    // The pixels of the picture that a card's drawing touches.
    QRect pixelsOf(const Card& card) const;
    // Counts the changes of the picture.
    int changes() const { return m_changes; }
    // Forgets the picture (a wall that is hidden keeps no screen-sized memory).
    void clear();
    // Cards drawn into the picture so far (tests, benchmarks).
    int cardsDrawn() const { return m_cardsDrawn; }

private:
    QImage m_image;
    QColor m_ground;
    std::vector<Card> m_cards;
    int m_cardsDrawn = 0;
    int m_changes = 0;
};

} // namespace engine
