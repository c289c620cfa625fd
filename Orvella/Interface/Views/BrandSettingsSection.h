#pragma once

#include "Orvella/Model/Branding/CustomerBranding.h"

#include <QAbstractButton>
#include <QImage>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace orvella {

class BrandOverlayPreview;
struct BrandProfile;
class ElidedLabel;
class ToggleSwitch;

// One corner of the screen as a small tile; the mark sits in the tile's own corner.
class CornerTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 34;

    CornerTile(OverlayCorner corner, QWidget* parent = nullptr);

    OverlayCorner corner() const { return m_corner; }
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    // Where the mark is drawn inside the tile.
    QRectF markRect() const;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    OverlayCorner m_corner;
};

// The "Your brand" tab: logo, name, where the branding appears and the corner mark with its
// live preview. It keeps no state: it shows what it is given and reports every edit at once
// as the whole branding with that one change, for the owner to store.
class BrandSettingsSection final : public QWidget {
    Q_OBJECT
public:
    struct Contents {
        CustomerBranding branding;
        std::optional<QImage> logoImage;
        QString logoLine;
        // The first scanned photo, the preview's ground.
        std::optional<QImage> sample;
    };

    // `brand` names the product in the section's texts.
    explicit BrandSettingsSection(const BrandProfile& brand, QWidget* parent = nullptr);

    void setContents(const Contents& contents);
    const Contents& contents() const { return m_contents; }

    // "Shown on the waiting screen in place of <name>. Leave it blank to keep the <name> name."
    static QString displayNameHint(const QString& productName);
    static QString sizeText(double sizePercent);
    static QString fadeText(double opacity);
    static QString marginText(double marginPercent);

    // For tests and for the settings sheet's own layout.
    QWidget& logoWell() const { return *m_logoWell; }
    const ElidedLabel& logoNameLabel() const { return *m_logoName; }
    const QLabel& logoLineLabel() const { return *m_logoLine; }
    QAbstractButton& chooseButton() const { return *m_choose; }
    QAbstractButton& removeButton() const { return *m_remove; }
    QLineEdit& nameField() const { return *m_nameField; }
    const QLabel& nameHintLabel() const { return *m_nameHint; }
    ToggleSwitch& holdingScreenSwitch() const { return *m_onHolding; }
    ToggleSwitch& controlWindowSwitch() const { return *m_onControlWindow; }
    ToggleSwitch& overlaySwitch() const { return *m_onSlideshow; }
    const QLabel& chooseLogoFirstLabel() const { return *m_chooseFirst; }
    QWidget& overlayControls() const { return *m_overlayRow; }
    CornerTile& cornerTile(OverlayCorner corner) const { return *m_corners[std::size_t(corner)]; }
    QSlider& sizeSlider() const { return *m_size; }
    QSlider& fadeSlider() const { return *m_fade; }
    QSpinBox& marginStepper() const { return *m_margin; }
    const QLabel& sizeValueLabel() const { return *m_sizeValue; }
    const QLabel& fadeValueLabel() const { return *m_fadeValue; }
    const BrandOverlayPreview& preview() const { return *m_preview; }

signals:
    // The whole branding with one edit applied; the owner writes it into the model and saves.
    void brandingEdited(const orvella::CustomerBranding& branding);
    void chooseLogoRequested();
    void removeLogoRequested();

private:
    void edit(const std::function<void(CustomerBranding&)>& change);

    Contents m_contents;
    QWidget* m_logoWell = nullptr;
    ElidedLabel* m_logoName = nullptr;
    QLabel* m_logoLine = nullptr;
    QAbstractButton* m_choose = nullptr;
    QAbstractButton* m_remove = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLabel* m_nameHint = nullptr;
    ToggleSwitch* m_onHolding = nullptr;
    ToggleSwitch* m_onControlWindow = nullptr;
    ToggleSwitch* m_onSlideshow = nullptr;
    QLabel* m_chooseFirst = nullptr;
    QWidget* m_overlayRow = nullptr;
    std::array<CornerTile*, 4> m_corners{};
    QSlider* m_size = nullptr;
    QSlider* m_fade = nullptr;
    QSpinBox* m_margin = nullptr;
    QLabel* m_sizeValue = nullptr;
    QLabel* m_fadeValue = nullptr;
    BrandOverlayPreview* m_preview = nullptr;
};

} // namespace orvella
