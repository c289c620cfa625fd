#pragma once

#include "Orvella/Model/Wall/DisplayPreset.h"

#include <QAbstractButton>
#include <QImage>
#include <QRectF>

#include <functional>
#include <QList>
#include <vector>

class QLabel;

namespace orvella {
class RoundedFrame;
}

namespace orvella {

// A small drawing of what a style looks like on the screens, made from the family's own
// thumbnails (or warm placeholder tones before a scan). It keeps nothing but what it is given.
class PresetMiniature final : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardHeight = 118;

    // Where one tile of the drawing goes: which tile (the thumbnail k modulo the count), its
    // frame before turning, and the turn about the frame's centre in degrees.
    struct Tile {
        int number = 0;
        QRectF frame;
        double angle = 0;
        bool onPaper = false;
    };

    PresetMiniature(const DisplayPreset& preset, QList<QImage> thumbnails, QWidget* parent = nullptr);

    void setThumbnails(QList<QImage> thumbnails);
    const QList<QImage>& thumbnails() const { return m_thumbnails; }

    // The tiles of the drawing for a miniature of this size, in drawing order.
    static std::vector<Tile> tiles(const DisplayPreset& preset, QSizeF size);
    // The colour of a tile without thumbnails.
    static QColor placeholderColour(int number);

    QSize sizeHint() const override { return {220, cardHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayPreset m_preset;
    QList<QImage> m_thumbnails;
};

// One display style as a card: the miniature, then the style's name and description. The
// whole card is one button; it is told whether it is selected and never decides it itself.
class PresetCard final : public QAbstractButton {
    Q_OBJECT
public:
    PresetCard(const DisplayPreset& preset, bool isSelected, QList<QImage> thumbnails,
               std::function<void()> onSelect, QWidget* parent = nullptr);

    const DisplayPreset& preset() const { return m_preset; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    void setThumbnails(QList<QImage> thumbnails);

    const PresetMiniature& miniature() const { return *m_miniature; }
    const QLabel& nameLabel() const { return *m_name; }
    const QLabel& descriptionLabel() const { return *m_description; }
    QWidget& caption() const { return *m_caption; }
    const RoundedFrame& frame() const { return *m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Clicking reports the choice; the selection only changes when the owner says so.
    void nextCheckState() override {}

private:
    void applySelection();

    DisplayPreset m_preset;
    std::function<void()> m_onSelect;
    PresetMiniature* m_miniature = nullptr;
    QWidget* m_caption = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_description = nullptr;
    RoundedFrame* m_frame = nullptr;
};

} // namespace orvella
