#pragma once

#include "DisplayEngine/Collage/Views/CollageTableCanvas.h"
#include "DisplayEngine/Collage/Views/CollageWallPainter.h"
#include "DisplayEngine/Core/CollageWallState.h"

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace engine {

// The Memory Table: cards that land turned on a dark table, each framed in white; the cards that
// have landed lie in one picture, so a frame copies it and draws only what moves.
class CollageTablePainter final : public CollageWallPainter {
public:
    explicit CollageTablePainter(Host& host);

    bool paintsGround() const override { return true; }
    // A card falls and settles across a good part of the screen: at 30 frames a second it steps.
    int frameInterval() const override { return 16; }
    void appeared() override;
    void wallChanged(const CollageWallChange& change, double now) override;
    void paint(QPainter& painter, CollageWallLayout& layout, double now) override;
    QRegion frameRegion(const CollageWallLayout& layout, double now, double devicePixelRatio) override;
    QSize pictureBox(QSizeF size, double devicePixelRatio) const override;
    bool prefetch(const CollageWallLayout& layout) override;
    void prepare() override;
    std::size_t cardFacesMade() const override { return m_facesMade; }
    std::size_t cardFacesMadeOnPaintingThread() const override { return m_facesMadeOnPaintingThread; }
    std::size_t cardTurnsMade() const override { return m_turnsMade; }
    std::size_t cardTurnsIntoFreshMemory() const override { return m_turnsIntoFreshMemory; }
    std::vector<ImageItem> picturesShown() const override;
    std::size_t rememberedCards() const override;
    const CollageTableCanvas* tableCanvas() const override { return &m_table; }
    std::size_t cardsDrawnLastFrame() const override { return m_cardsDrawnLastFrame; }

private:
    void drawCard(QPainter& painter, const CollageDrop& drop, const CollagePlacedTile& tile, double now,
                  double opacity = 1, CollageTableCanvas::Part part = CollageTableCanvas::Part::whole);
    // The frame a card that plays frames shows now; none for any other card.
    std::optional<qint64> movingFrame(const CollagePlacedTile& tile);
    void prepareTakingOutOldest();
    // A landed card as the table's picture holds it, to be drawn on a worker: its face (of a card
    // that plays frames, its print and the black under its frames) turned where it lies.
    struct LaidCard {
        QImage face;
        QRectF card;
        QPointF centre;
        double rotation = 0;
        bool blackInner = false;
        void draw(QPainter& painter) const;
    };
    // The landed cards at `indexes` of the layout (`moving` the one whose still part is wanted);
    // none where a face is still to be made.
    std::optional<std::map<std::size_t, LaidCard>> laidCards(const CollageWallLayout& layout,
                                                             const std::vector<std::size_t>& indexes,
                                                             std::optional<std::size_t> moving, double ratio);
    // Asks a worker for what lies under and over the moving card at `index`, once.
    void drawLayersOffPaintingThread(const CollageWallLayout& layout, std::size_t index);
    std::set<QUuid> m_layersAsked;
    // Draws the item's picture within a card's print as the wall shows it now (a spinner while it
    // comes); painting thread only.
    std::function<void(QPainter&, const QRectF&)> hostPicture(const ImageItem& item);
    // The card's shadow and white print, and the item's picture on it as it shows now (a spinner
    // while it comes).
    void drawCardFace(QPainter& painter, const ImageItem& item, const QRectF& card, const QImage& shadow);
    // A card that has landed and shows its photo, as the table's picture holds it; none otherwise.
    std::optional<CollageTableCanvas::Card> landedCard(const CollagePlacedTile& tile, double now);
    bool onTableOrLeaving(const QUuid& card) const;
    // Whether the card was dealt before its face came from the worker: it is not drawn until then.
    bool waitsForFace(const QUuid& card) const;

    std::vector<CollageDrop> m_lastDrops;
    std::unordered_map<QUuid, double, UuidHash> m_appearedAt; // card id -> time it landed
    // A card that left, fading out where it lay, over the cards that lay under it. Where the
    // table's picture held it, a frame blends its place as it looked with the card into the
    // picture without it, so the cards above it are not drawn again.
    struct Departure {
        CollageDrop drop;
        double start = 0;
        std::set<QUuid> below;
        bool looked = false; // whether the picture was asked for its place
        QRect place;         // pixels
        QImage with;         // the place with the card, or nothing to draw the card instead
    };
    struct Plan {
        std::vector<std::size_t> departsAt; // how many cards lie under each departing card
        std::vector<CollageTableCanvas::Card> landed;
    };
    // What the picture holds this frame: the cards from the bottom up to the first one still
    // landing or loading, or under a departing card drawn on its own.
    Plan plan(const CollageWallLayout& layout, double now);
    // The plan of a frame at `now`, once the departures that ended are gone and those that began
    // have looked at the picture.
    Plan planFrame(const CollageWallLayout& layout, double now, double devicePixelRatio);
    // What the picture will hold once the departures have taken their places out of it.
    std::vector<CollageTableCanvas::Card> settleDepartures(double now, double devicePixelRatio);
    bool tableFits(double devicePixelRatio) const;
    // Asks a worker, once, for a new table's picture of the bare ground.
    void askForGround(QSize size, double devicePixelRatio);
    bool m_groundAsked = false;
    // Everything the last frame drew over the picture: the next one draws there again.
    QRegion m_lastDrawnOnTheirOwn;
    std::unordered_map<QUuid, qint64, UuidHash> m_movingFrames; // card id -> the frame the picture holds
    std::vector<Departure> m_departures;
    // A card drawn once, unturned (shadow, white print border, photo), by card id: a frame only
    // turns and places it.
    struct CardFace {
        QImage shadow;
        QImage image;
        QSizeF size;
        qint64 picture = 0;
        // Touched ahead for the face turned as far as a card is dealt turned: at 4K, fresh memory
        // of that size takes longer to touch than the frame a card starts to fall in may.
        QImage turnMemory;
        // The face turned once, from the moment it falls until it lies in the table's picture: a
        // falling frame only scales it and the frame it lands in lays it in without resampling.
        struct Turned {
            QImage image;
            double rotation = 0;
            QPointF fraction; // of a pixel, where the card's centre lies
            qint64 face = 0;
            QPoint origin;    // the image's corner against the centre's pixel, in pixels
        } turned;
    };
    // Draws the face of a card whose centre the painter is at, unturned, at `scale`.
    void drawTurnedFace(QPainter& painter, CardFace& face, const QRectF& card, double rotation, double scale,
                        double ratio);
    std::unordered_map<QUuid, CardFace, UuidHash> m_cardFaces;
    CollageTableCanvas m_table;
    std::size_t m_cardsDrawnLastFrame = 0;
    std::optional<CollageComingCard> m_coming; // the next card, its photo decoded before it is dealt
    std::optional<CardFace> m_comingFace;      // and its face, made on a worker once its photo came
    // A face being made on a worker, for the coming card or for the card dealt as it was.
    struct FaceInMaking {
        std::uint64_t number = 0;
        QUuid item;
        double scale = 0;
        std::optional<QUuid> card; // dealt meanwhile: it lands once its face comes
        double dealtAt = 0;
    };
    std::optional<FaceInMaking> m_making;
    std::uint64_t m_facesAsked = 0;
    void faceMade(std::uint64_t number, CardFace face, bool onPaintingThread);
    double m_ratio = 0;                        // the device pixel ratio of the last frame
    bool m_takingOutPrepared = false;          // the table's picture without its oldest card
    std::size_t m_facesMade = 0;
    std::size_t m_facesMadeOnPaintingThread = 0;
    std::size_t m_turnsMade = 0;
    std::size_t m_turnsIntoFreshMemory = 0;
};

// Made for its layout's row (`Core/CollageLayouts.def`).
std::unique_ptr<CollageWallPainter> makeCollageTablePainter(CollageWallPainter::Host& host);

} // namespace engine
