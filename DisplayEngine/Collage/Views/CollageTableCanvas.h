#pragma once

#include <QImage>
#include <QRectF>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QPainter;

namespace engine {

// The cards that have landed on a Memory Table, drawn once into one picture of the whole wall, so
// that a frame copies that picture and draws only the card still falling; a new card adds itself
// to the picture when it lands, and a card taken away has only the place where it lay drawn
// again. Anything else (a card raised, another size) draws the picture again from the bottom
// card up. A card whose picture plays frames lies in the picture too, and is drawn again in its
// place for each frame.
class CollageTableCanvas {
public:
    // What one card looks like where it lies; two equal cards draw the same pixels.
    struct Card {
        QUuid id;
        QRectF rect;
        double rotation = 0;
        qint64 face = 0; // the picture the card shows
        QRectF reach;    // all the card's drawing touches, its shadow included
        bool moving = false; // its picture plays frames: drawn again where it lies for each
        bool operator==(const Card&) const = default;
    };
    // What of a card to draw: all of it, or of a moving card what stays (its shadow, print and the
    // black under its frames) or its frame now.
    enum class Part { whole, still, frame };
    // Draws `part` of the card at `index` of the list given to `update`, in the wall's coordinates.
    using DrawCard = std::function<void(QPainter& painter, std::size_t index, Part part)>;

    // The picture's pixels for a wall of `size` points.
    static QSize pixelsFor(QSize size, double devicePixelRatio);
    // A picture of the bare ground, made on any thread, and taken as the picture with no card on
    // it yet, which `update` then draws the cards into: at 4K, touching a fresh picture's memory
    // and filling it held the painting thread for a tenth of a second on a busy computer.
    static QImage groundPicture(QSize pixels, double devicePixelRatio, QColor ground);
    void takeGround(QImage picture, QColor ground);

    // Brings the picture up to the cards given, bottom first, over the colour, drawing the cards
    // it does not hold yet.
    void update(QSize size, double devicePixelRatio, QColor ground, const std::vector<Card>& cards,
                const DrawCard& draw);
    // Draws the moving card at `index` again at the frame it shows now, in its place only: its frame
    // over what lies under it and its own still part, under what lies over it, each kept for it as
    // pictures of that place.
    void redrawMoving(std::size_t index, const DrawCard& draw);
    // What lies under and over a moving card, in its place.
    struct Layers {
        QImage under;
        QImage over; // none where nothing lies over it
        bool whole = false; // another moving card reaches in: everything there is drawn each time
    };
    // The layers of the moving card at `index`, drawn apart from the picture so that the first
    // frame it shows in its place need not: on a busy machine at 4K they take up to a fifth of a
    // second. None where they are held already or another moving card reaches in.
    struct LayersToDraw {
        QUuid card;
        std::size_t index = 0;
        QRect place;
        double devicePixelRatio = 1;
        QColor ground;
        std::vector<std::size_t> under; // the cards held now that reach into its place, bottom first
        std::vector<std::size_t> over;
        int changes = 0; // the picture they were drawn from
        Layers layers;
        bool drawnOnPaintingThread = false;
    };
    std::optional<LayersToDraw> layersToDraw(std::size_t index) const;
    // Any thread, where `draw` may run.
    static void drawLayers(LayersToDraw& wanted, const DrawCard& draw);
    // Keeps the layers drawn; false where the picture has changed since.
    bool finishLayers(LayersToDraw wanted);
    bool holdsLayers(std::size_t index) const;

    // Draws ahead, while the table rests, the place of the card at `index` as it will lie once
    // that card is taken away (`draw` draws the cards held now); an update that takes just that
    // card away, with the picture unchanged meanwhile, lays it in instead of drawing there again.
    void prepareTakingOut(std::size_t index, const DrawCard& draw);

    // The same in three steps, so that the drawing can go to a worker: at 4K the cards under a
    // large one take a good part of a second to draw on a busy machine.
    struct TakingOut {
        QUuid card;
        std::vector<Card> after; // the cards once it is gone
        QRect place;
        double devicePixelRatio = 1;
        QColor ground;
        QImage::Format format = QImage::Format_RGB32;
        // The cards held now that reach into the place, bottom first; the place is left undrawn
        // where a card playing frames reaches in, as it changes from frame to frame.
        std::vector<std::size_t> drawn;
        bool drawsPlace = false;
        bool drawnOnPaintingThread = false;
        int changes = 0; // the picture it was drawn from
        QImage pixels;   // the place without the card
        QImage memory;   // touched ahead for `placeNow`
    };
    // What taking the card at `index` out will draw; forgets what was drawn ahead before.
    std::optional<TakingOut> beginTakingOut(std::size_t index);
    // Draws the place and touches its memory, with `draw` drawing the card held at an index
    // whole. Any thread, where `draw` may run.
    static void drawTakingOut(TakingOut& takingOut, const std::function<void(QPainter&, std::size_t)>& draw);
    // Keeps what was drawn ahead; false where the picture has changed since it began.
    bool finishTakingOut(TakingOut takingOut);
    // The pixels of the picture where `card` lies, as they are now.
    QImage placeNow(const Card& card);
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
    // Layers of moving cards drawn on the painting thread itself (tests).
    int layersDrawnOnPaintingThread() const { return m_layersDrawnOnPaintingThread; }
    // Places drawn ahead for taking a card out on the painting thread itself (tests).
    int placesDrawnAheadOnPaintingThread() const { return m_placesDrawnOnPaintingThread; }
    // Pictures of the whole table made by `update` itself (tests).
    int picturesMadeOnPaintingThread() const { return m_picturesMadeOnPaintingThread; }
    // Places `placeNow` copied into memory it had not touched ahead (tests).
    int placesCopiedIntoFreshMemory() const { return m_placesIntoFreshMemory; }

private:
    Layers layersFor(std::size_t index, const DrawCard& draw) const;
    // Forgets the layers of every place a card changed in.
    void forgetLayersAt(const QRect& place);
    QRectF logical(const QRect& pixels) const;

    // Memory for the pixels of the place of the card prepared for taking out, as `placeNow` gives
    // them: at 4K the first touch of some fresh megabytes takes longer than a frame may.
    struct PlaceMemory {
        QUuid card;
        QRect place;
        QImage pixels;
    };

    QImage m_image;
    std::map<QUuid, Layers> m_layers;
    std::optional<TakingOut> m_takingOut;
    std::optional<PlaceMemory> m_placeMemory;
    QColor m_ground;
    std::vector<Card> m_cards;
    int m_cardsDrawn = 0;
    int m_placesIntoFreshMemory = 0;
    int m_picturesMadeOnPaintingThread = 0;
    int m_placesDrawnOnPaintingThread = 0;
    mutable int m_layersDrawnOnPaintingThread = 0;
    int m_changes = 0;
};

} // namespace engine
