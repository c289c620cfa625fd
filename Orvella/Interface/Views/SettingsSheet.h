/*
 * Declares the settings window together with the accessors through which other code reaches its
 * controls. The widget pointers are filled while the constructor runs and belong to Qt's parent
 * chain, so the class deletes nothing itself. Settings are read from the model and written to it,
 * and refresh may be called whenever the controls should match it again.
 */
#pragma once

#include "Orvella/Model/ShellConfig.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace orvella {

class BrandSettingsSection;
struct BrandProfile;
class MainViewModel;
class SegmentedPicker;
class ToggleSwitch;
class UpdateChecking;
struct UpdateCheckOutcome;

// What staff rarely change, in three tabs: General, Slideshow and Your brand. Every change is
// stored at once; the sheet keeps only which tab is shown and the last manual update check.
class SettingsSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize sheetSize{600, 620};
    // The values double as positions in the tab picker and are cast both ways, so their order must
    // match the titles there.
    enum class Tab { general, slideshow, brand };

    // `brand` names the product in the sheet's texts.
    SettingsSheet(MainViewModel& model, UpdateChecking* updates, const BrandProfile& brand, QWidget* parent = nullptr);

    QString defaultUpdateLine() const;
    static QString outcomeLine(const UpdateCheckOutcome& outcome);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    void checkForUpdates();
    bool isCheckingUpdate() const { return m_isCheckingUpdate; }

    SegmentedPicker& tabPicker() const { return *m_tabs; }
    QWidget& tabContent(Tab tab) const;
    const QLabel& versionLabel() const { return *m_version; }
    const QLabel& updateLineLabel() const { return *m_updateLine; }
    QPushButton& checkNowButton() const { return *m_checkNow; }
    // Null when the brand's features leave the control out; the same holds for the other accessors
    // that return a pointer. Those that return a reference have a control for every brand.
    ToggleSwitch* loginSwitch() const { return m_login; }
    SegmentedPicker* orderPicker() const { return m_order; }
    QSlider* transitionSlider() const { return m_transition; }
    const QLabel* transitionValueLabel() const { return m_transitionValue; }
    ToggleSwitch* videosSwitch() const { return m_videos; }
    ToggleSwitch* everyScreenSwitch() const { return m_everyScreen; }
    ToggleSwitch* samePhotoSwitch() const { return m_samePhoto; }
    BrandSettingsSection& brandSection() const { return *m_brand; }
    QPushButton& doneButton() const { return *m_done; }
    // Every visible text of the sheet.
    QStringList shownTexts() const;

public slots:
    void refresh();

private:
    QWidget* buildGeneral();
    QWidget* buildSlideshow();
    void writeConfig(const std::function<void(ShellConfig&)>& change);
    void showOutcome(const UpdateCheckOutcome& outcome);

    // The model, the profile and the update service are not owned and must outlive the sheet.
    MainViewModel& m_model;
    const BrandProfile& m_profile;
    // May be null: the version is then empty and "Check now" stays disabled.
    UpdateChecking* m_updates;
    Tab m_tab = Tab::general;
    // Must stay below m_profile, since members are initialised in this order and its first value
    // is built from the profile's name.
    QString m_updateLineText;
    bool m_isCheckingUpdate = false;

    SegmentedPicker* m_tabs = nullptr;
    QWidget* m_general = nullptr;
    QWidget* m_slideshow = nullptr;
    // The same widget as m_brand, held as a plain QWidget for showing and hiding.
    QWidget* m_brandTab = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_updateLine = nullptr;
    QPushButton* m_checkNow = nullptr;
    ToggleSwitch* m_login = nullptr;
    SegmentedPicker* m_order = nullptr;
    QSlider* m_transition = nullptr;
    QLabel* m_transitionValue = nullptr;
    ToggleSwitch* m_videos = nullptr;
    ToggleSwitch* m_everyScreen = nullptr;
    ToggleSwitch* m_samePhoto = nullptr;
    BrandSettingsSection* m_brand = nullptr;
    QPushButton* m_done = nullptr;
};

} // namespace orvella
