#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
#include <QDialog>
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QVBoxLayout;

namespace orvella {

struct BrandProfile;
class ElidedLabel;
class ExportBundleViewModel;
class MainViewModel;
class FolderChooser;
class PresetCard;
class ToggleSwitch;
struct OrvellaExportEnvironment;

// The control window's content: header, photos, display style, screens and the bottom bar.
// It keeps nothing of its own: everything it shows comes from the model, every control makes
// one call into it, and it presents the settings and export sheets while the model says so.
class MainView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumWindowSize{940, 720};

    struct Services {
        // What an export sheet's model works through; asked each time a sheet opens.
        std::function<OrvellaExportEnvironment()> exportEnvironment;
        std::shared_ptr<FolderChooser> folderChooser;
        // Makes the settings sheet's content each time it opens (nothing: no sheet).
        std::function<QWidget*()> makeSettingsSheet;
        // The update banner, placed in the bottom bar while the wall is down (nothing: none).
        QWidget* updateBanner = nullptr;
    };

    // `brand` is the active shell: the product's name and its first-run texts.
    MainView(MainViewModel& model, const BrandProfile& brand, Services services, QWidget* parent = nullptr);
    ~MainView() override;

    // The logo's frame in the header: fitted into 260 × 40 and scaled to touch it.
    static QSize headerLogoSize(QSize image);

    // Every section as it shows now without scrolling, with room kept for what every launch
    // brings (the scan's row, the folder's previews and the update banner); the window grows
    // for the rest (a logo chosen later, a notice).
    QSize sizeHint() const override;

    MainViewModel& model() const { return m_model; }
    const ElidedLabel& headerName() const { return *m_headerName; }
    const QLabel& headerLogo() const { return *m_headerLogo; }
    const QLabel& wallStatusLabel() const { return *m_wallStatus; }
    QWidget& emptyState() const { return *m_emptyState; }
    QWidget& folderView() const { return *m_folderView; }
    QPushButton& chooseFolderButton() const { return *m_chooseFolder; }
    QPushButton& changeFolderButton() const { return *m_changeFolder; }
    QPushButton& addAnotherButton() const { return *m_addAnother; }
    const ElidedLabel& photosHeadlineLabel() const { return *m_photosHeadline; }
    const QLabel& photosCountLabel() const { return *m_photosCount; }
    const ElidedLabel& photosPathLabel() const { return *m_photosPath; }
    QWidget& scanRow() const { return *m_scanRow; }
    // The scan row fades in when a scan starts and out, then leaves the layout, when it ends.
    QPropertyAnimation& scanRowFade() const { return *m_scanFade; }
    double scanRowOpacity() const;
    const QLabel& scanStatusLabel() const { return *m_scanStatus; }
    QWidget& thumbnailStrip() const { return *m_thumbnailStrip; }
    const QLabel& photosMoreLabel() const { return *m_photosMore; }
    const QLabel& folderNoticeLabel() const { return *m_folderNotice; }
    const QLabel& settingsNoticeLabel() const { return *m_settingsNotice; }
    PresetCard& presetCard(std::size_t index) const { return *m_cards[index]; }
    ToggleSwitch& everyScreenSwitch() const { return *m_everyScreen; }
    const QLabel& screensLineLabel() const { return *m_screensLine; }
    const QLabel& autoStartHintLabel() const { return *m_autoStartHint; }
    QPushButton& settingsButton() const { return *m_settings; }
    QPushButton& exportButton() const { return *m_export; }
    const QLabel& startHintLabel() const { return *m_startHint; }
    QPushButton& startButton() const { return *m_start; }
    QPushButton& stopButton() const { return *m_stop; }
    double startOpacity() const;
    const QLabel& productLineLabel() const { return *m_productLine; }
    QWidget* bottomBanner() const { return m_services.updateBanner; }
    // The open sheets, if any.
    QDialog* settingsSheet() const { return m_settingsSheet; }
    QDialog* exportSheet() const { return m_exportSheet; }

    // Every visible text of the window, in no particular order (for tests and accessibility).
    QStringList shownTexts() const;

public slots:
    void refresh();

protected:
    // The window coming back to the front: a folder may have been deleted or plugged in meanwhile.
    bool event(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildSections();
    QWidget* buildBottomBar();
    void refreshThumbnails();
    void showScanRow(bool shown);
    void presentSheets();
    void openExportSheet();
    void closeExportSheet();

    MainViewModel& m_model;
    const BrandProfile& m_brand;
    Services m_services;

    QWidget* m_header = nullptr;
    QWidget* m_sectionsContent = nullptr;
    QWidget* m_bottomBar = nullptr;
    // The room kept for the update banner before it shows; worked out once.
    mutable int m_bannerRoom = 0;
    QLabel* m_headerLogo = nullptr;
    // What the header's logo was scaled from, so it is scaled again only when that changes.
    struct ScaledLogo {
        qint64 image = 0;
        QSize frame;
        qreal ratio = 0;
        bool operator==(const ScaledLogo&) const = default;
    } m_headerLogoScaled;
    ElidedLabel* m_headerName = nullptr;
    QLabel* m_wallStatus = nullptr;

    QWidget* m_emptyState = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    QWidget* m_folderView = nullptr;
    ElidedLabel* m_photosHeadline = nullptr;
    QWidget* m_folderButtons = nullptr;
    QPushButton* m_changeFolder = nullptr;
    QPushButton* m_addAnother = nullptr;
    QLabel* m_photosCount = nullptr;
    ElidedLabel* m_photosPath = nullptr;
    QWidget* m_scanRow = nullptr;
    QLabel* m_scanStatus = nullptr;
    QGraphicsOpacityEffect* m_scanOpacity = nullptr;
    QPropertyAnimation* m_scanFade = nullptr;
    bool m_scanRowShown = false;
    QWidget* m_thumbnailStrip = nullptr;
    QHBoxLayout* m_thumbnailRow = nullptr;
    QLabel* m_photosMore = nullptr;
    QLabel* m_folderNotice = nullptr;
    QLabel* m_settingsNotice = nullptr;

    std::array<PresetCard*, 3> m_cards{};
    ToggleSwitch* m_everyScreen = nullptr;
    QLabel* m_screensLine = nullptr;

    QLabel* m_autoStartHint = nullptr;
    QPushButton* m_settings = nullptr;
    QPushButton* m_export = nullptr;
    QLabel* m_startHint = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_productLine = nullptr;

    QPointer<QDialog> m_settingsSheet;
    QPointer<QDialog> m_exportSheet;
};

} // namespace orvella
