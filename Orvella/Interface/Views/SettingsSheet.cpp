/*
 * Builds the settings window in code and keeps it in step with the model. The constructor lays out
 * a tab picker, a scrolling area with the three tabs and a footer, then wires the controls, and
 * ends with setTab and refresh so that the sheet is filled before it is first shown. An edit
 * travels from a control through a lambda into the model; the model's changed signal then runs
 * refresh, which sets the controls from the model again. Some controls exist only where the
 * brand's feature flags allow them, so refresh tests their pointers before use.
 */
#include "Orvella/Interface/Views/SettingsSheet.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/BrandSettingsSection.h"
#include "Orvella/Interface/Views/FocusRing.h"
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"
#include "Orvella/Interface/Views/SectionLabel.h"
#include "Orvella/Interface/Views/SegmentedPicker.h"
#include "Orvella/Interface/Views/ShownText.h"
#include "Orvella/Interface/Views/SurfacePanel.h"
#include "Orvella/Interface/Views/ThemedLabel.h"
#include "Orvella/Interface/Views/ToggleSwitch.h"
#include "Orvella/Model/Update/AppUpdateService.h"
#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/MainViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace orvella {

namespace {

// Stands in when the config holds no transition time of its own; refresh puts it on the slider
// without storing it.
constexpr double defaultTransitionSeconds = 0.25;
// The slider moves in hundredths of a second.
constexpr int transitionSteps = 200;

// Adds a titled block to the end of a tab and returns its inner column, still empty, for the
// caller to fill. The title sits 8 above the content, while `spacing` sets only the gaps between
// the rows the caller adds.
QVBoxLayout* settingsSection(const QString& title, QWidget* parent, QVBoxLayout& tab, int spacing)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(new SectionLabel(title, parent));
    auto* content = new QVBoxLayout;
    content->setSpacing(spacing);
    column->addLayout(content);
    tab.addLayout(column);
    return content;
}

QLabel* smallPrint(const QString& words, QWidget* parent)
{
    return wrappingLabel(words, Theme::captionFont(), Theme::textMuted(), parent);
}

// Hands back two things: the widget as the result and its layout through `column`, whose old value
// is overwritten. The margins are zero because the scrolled content around the tabs has its own.
QWidget* tabWidget(QWidget* parent, QVBoxLayout*& column)
{
    auto* widget = new QWidget(parent);
    column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    return widget;
}

// The position of an order among the picker's titles. It must agree with both the titles and the
// `orders` array in buildSlideshow: byName gives 2, the third title, and a click on index 2 stores
// byName again.
int orderIndex(PhotoOrder order)
{
    switch (order) {
    case PhotoOrder::shuffled:
        return 0;
    case PhotoOrder::chronological:
        return 1;
    case PhotoOrder::byName:
        return 2;
    }
    // Reached only by a value outside the listed orders, which then shows as shuffled.
    return 0;
}

} // namespace

// The order of the body matters. The tabs are built before the signals are connected, because
// m_brand is one of the senders, and setTab and refresh come last, because they use the picker,
// the tabs, m_updateLine, m_checkNow and m_brand without a null test.
SettingsSheet::SettingsSheet(MainViewModel& model, UpdateChecking* updates, const BrandProfile& brand, QWidget* parent)
    : QWidget(parent), m_model(model), m_profile(brand), m_updates(updates), m_updateLineText(defaultUpdateLine())
{
    setFixedSize(sheetSize);
    setPalette(Theme::darkPalette(brand.accent));
    // Comes after setPalette because it changes one colour in the palette that is already there;
    // the other way round, the whole palette would replace this ground.
    setGround(*this, Theme::background());
    setWindowTitle(QStringLiteral("Settings"));
    auto* sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);

    m_tabs = new SegmentedPicker({QStringLiteral("General"), QStringLiteral("Slideshow"), QStringLiteral("Your brand")},
                                 this);
    auto* picker = new QHBoxLayout;
    picker->setContentsMargins(26, 22, 26, 18);
    picker->addWidget(m_tabs);
    sheet->addLayout(picker);
    sheet->addWidget(hairlineDivider(this));

    QWidget* content = nullptr;
    QScrollArea* scroll = verticalScrollArea(this, content);
    auto* tabs = new QVBoxLayout(content);
    tabs->setContentsMargins(26, 24, 26, 24);
    tabs->setSpacing(26);
    m_general = buildGeneral();
    m_slideshow = buildSlideshow();
    m_brand = new BrandSettingsSection(m_profile, content);
    m_brandTab = m_brand;
    // The list needs one pointer type for its three entries, so the brand section goes in through
    // m_brandTab. The first two tabs were built as children of the sheet and move into the
    // scrolled content here. All three share one column, which works because a layout gives hidden
    // widgets no room.
    for (QWidget* tab : {m_general, m_slideshow, m_brandTab}) {
        tab->setParent(content);
        tabs->addWidget(tab);
    }
    // Takes the height left over, so a short tab stays at the top.
    tabs->addStretch(1);
    sheet->addWidget(scroll, 1);
    sheet->addWidget(hairlineDivider(this));

    auto* footer = new QWidget(this);
    setGround(*footer, Theme::surface());
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(26, 18, 26, 18);
    footerRow->setSpacing(16);
    footerRow->addWidget(smallPrint(QStringLiteral("Changes take effect the next time a slideshow starts. Nothing here can "
                                                   "affect a slideshow that's already showing."),
                                    footer),
                         1, Qt::AlignTop);
    footerRow->addSpacing(12);
    m_done = OrvellaButtonStyle::makeButton(QStringLiteral("Done"), false, footer);
    footerRow->addWidget(m_done, 0, Qt::AlignTop);
    sheet->addWidget(footer);

    // The index is cast straight to Tab, so the titles above must stand in the order of the enum:
    // index 1 is both "Slideshow" and Tab::slideshow.
    connect(m_tabs, &SegmentedPicker::picked, this, [this](int index) { setTab(Tab(index)); });
    // Only the model is told; the sheet does not close itself here.
    connect(m_done, &QPushButton::clicked, this, [this] { m_model.setShowingSettings(false); });
    connect(m_brand, &BrandSettingsSection::brandingEdited, this, [this](const CustomerBranding& branding) {
        m_model.setBranding(branding);
        m_model.saveBranding();
    });
    connect(m_brand, &BrandSettingsSection::chooseLogoRequested, this, [this] { m_model.chooseLogo(); });
    connect(m_brand, &BrandSettingsSection::removeLogoRequested, this, [this] { m_model.removeLogo(); });
    connect(&m_model, &MainViewModel::changed, this, &SettingsSheet::refresh);
    // The brand section is given the first thumbnail, so new thumbnails need a refresh as well.
    connect(&m_model, &MainViewModel::thumbnailsChanged, this, &SettingsSheet::refresh);
    setTab(Tab::general);
    refresh();
}

// Runs in the constructor's initialiser list, so it may read only members declared before
// m_updateLineText, as m_profile is.
QString SettingsSheet::defaultUpdateLine() const
{
    return shownText(m_profile.name) +
           QStringLiteral(" looks for updates by itself once a day, a few minutes after it opens.");
}

QString SettingsSheet::outcomeLine(const UpdateCheckOutcome& outcome)
{
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::upToDate:
        return QStringLiteral("This is the newest version. You're running ") + shownText(outcome.version) + QLatin1Char('.');
    case UpdateCheckOutcome::Kind::updateAvailable:
        return QStringLiteral("Version ") + shownText(outcome.version) + QStringLiteral(" is available.");
    // Leaves the switch for the last return, which also answers for a value outside the enum.
    case UpdateCheckOutcome::Kind::couldNotReach:
        break;
    case UpdateCheckOutcome::Kind::unreadableResponse:
        return QStringLiteral("The update service answered with something this version couldn't read. Nothing has "
                              "changed on this computer.");
    }
    return QStringLiteral("Couldn't reach the update service. Being offline doesn't affect anything that's running.");
}

// Sets m_version, m_updateLine and m_checkNow whatever the brand allows, which refresh relies on,
// and m_login only with autoStartToggle. The version is read once, here, and is empty without an
// update service.
QWidget* SettingsSheet::buildGeneral()
{
    QVBoxLayout* column = nullptr;
    QWidget* tab = tabWidget(this, column);
    QVBoxLayout* version = settingsSection(QStringLiteral("Version"), tab, *column, 8);
    m_version = themedLabel(m_updates ? shownText(m_updates->currentVersion()) : QString(), Theme::bodyFont(),
                            Theme::textPrimary(), tab);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    version->addWidget(m_version);

    QVBoxLayout* updates = settingsSection(QStringLiteral("Updates"), tab, *column, 8);
    // Stays empty until the refresh at the end of the constructor.
    m_updateLine = wrappingLabel({}, Theme::captionFont(), Theme::textSecondary(), tab);
    updates->addWidget(m_updateLine);
    m_checkNow = OrvellaButtonStyle::makeButton(QStringLiteral("Check now"), false, tab);
    OrvellaButtonStyle::dimWhileDisabled(*m_checkNow);
    updates->addWidget(m_checkNow, 0, Qt::AlignLeading);
    connect(m_checkNow, &QPushButton::clicked, this, &SettingsSheet::checkForUpdates);

    if (m_profile.isFeatureEnabled(ShellFeatureFlag::autoStartToggle)) {
        QVBoxLayout* startup = settingsSection(QStringLiteral("Startup"), tab, *column, 6);
        m_login = new ToggleSwitch(QStringLiteral("Open automatically when this computer signs in"), tab);
        startup->addWidget(m_login);
        startup->addWidget(smallPrint(QStringLiteral("A login item, so this happens when someone signs in rather than "
                                                     "when the computer is switched on."),
                                      tab));
        connect(m_login, &ToggleSwitch::switched, this, [this](bool wanted) { m_model.setStartWithLogin(wanted); });
    }
    column->addStretch(1);
    return tab;
}

// Without advancedPanel the tab is one sentence and the method returns early, so m_order,
// m_transition, m_videos, m_everyScreen and m_samePhoto stay null whatever the flags for videos
// and screens say.
QWidget* SettingsSheet::buildSlideshow()
{
    QVBoxLayout* column = nullptr;
    QWidget* tab = tabWidget(this, column);
    if (!m_profile.isFeatureEnabled(ShellFeatureFlag::advancedPanel)) {
        column->addWidget(themedLabel(QStringLiteral("There is nothing to change here."), Theme::bodyFont(),
                                      Theme::textSecondary(), tab));
        column->addStretch(1);
        return tab;
    }

    QVBoxLayout* order = settingsSection(QStringLiteral("Photo order"), tab, *column, 6);
    m_order = new SegmentedPicker({QStringLiteral("Shuffled"), QStringLiteral("Oldest first"), QStringLiteral("By file name")},
                                  tab);
    order->addWidget(m_order);
    order->addWidget(smallPrint(QStringLiteral("Shuffled is right for a wall that runs for an hour or more. The other two "
                                               "keep a folder the family arranged in the order they arranged it."),
                                tab));
    connect(m_order, &SegmentedPicker::picked, this, [this](int index) {
        static constexpr PhotoOrder orders[] = {PhotoOrder::shuffled, PhotoOrder::chronological, PhotoOrder::byName};
        writeConfig([index](ShellConfig& config) { config.order = orders[index]; });
    });

    QVBoxLayout* transition = settingsSection(QStringLiteral("Transition"), tab, *column, 6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_transition = new QSlider(Qt::Horizontal, tab);
    m_transition->setRange(0, transitionSteps);
    m_transition->setAccessibleName(QStringLiteral("Transition"));
    showFocusRingOn(*m_transition, 4);
    row->addWidget(m_transition, 1);
    m_transitionValue = themedLabel({}, Theme::captionFont(), Theme::textSecondary(), tab);
    // A fixed width keeps the slider's length steady while the number beside it changes.
    m_transitionValue->setFixedWidth(46);
    m_transitionValue->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(m_transitionValue);
    transition->addLayout(row);
    transition->addWidget(smallPrint(QStringLiteral("How long one photo takes to become the next."), tab));
    // Every step of a drag is stored, not only the release.
    connect(m_transition, &QSlider::valueChanged, this, [this](int value) {
        // Turns steps into seconds: step 25 gives 25 * 2.0 / 200 = 0.25, and the last step, 200,
        // gives 2 seconds. The 2.0 keeps the division from being done in whole numbers, where step
        // 25 would give 0.
        writeConfig([value](ShellConfig& config) { config.transitionSeconds = value * 2.0 / transitionSteps; });
    });

    if (m_profile.isFeatureEnabled(ShellFeatureFlag::includeVideosToggle)) {
        QVBoxLayout* videos = settingsSection(QStringLiteral("Videos"), tab, *column, 6);
        m_videos = new ToggleSwitch(QStringLiteral("Play videos as well as photos"), tab);
        videos->addWidget(m_videos);
        connect(m_videos, &ToggleSwitch::switched, this, [this](bool on) { m_model.setIncludeVideos(on); });
    }
    if (m_profile.isFeatureEnabled(ShellFeatureFlag::multiDisplayToggle)) {
        QVBoxLayout* screens = settingsSection(QStringLiteral("Screens"), tab, *column, 10);
        m_everyScreen = new ToggleSwitch(QStringLiteral("Use every screen that's connected"), tab);
        m_samePhoto = new ToggleSwitch(QStringLiteral("Never show the same photo on two screens at once"), tab);
        screens->addWidget(m_everyScreen);
        screens->addWidget(m_samePhoto);
        screens->addWidget(smallPrint(QStringLiteral("On more than one screen, the same photo showing twice at once "
                                                     "reads as a fault rather than a choice."),
                                      tab));
        // The first switch has a setter of its own in the model, the second is a field of the
        // config; refresh reads each back from the same place.
        connect(m_everyScreen, &ToggleSwitch::switched, this, [this](bool on) { m_model.setUseEveryScreen(on); });
        connect(m_samePhoto, &ToggleSwitch::switched, this, [this](bool on) {
            writeConfig([on](ShellConfig& config) { config.preventSamePhotoOnTwoScreens = on; });
        });
    }
    column->addStretch(1);
    return tab;
}

// Changes a copy of the current config and hands the whole of it back, so the fields that `change`
// leaves alone keep their values.
void SettingsSheet::writeConfig(const std::function<void(ShellConfig&)>& change)
{
    ShellConfig config = m_model.config();
    change(config);
    m_model.setConfig(config);
}

QWidget& SettingsSheet::tabContent(Tab tab) const
{
    switch (tab) {
    case Tab::general:
        return *m_general;
    case Tab::slideshow:
        return *m_slideshow;
    case Tab::brand:
        break;
    }
    return *m_brandTab;
}

// Also moves the picker's mark, since a click there only reports an index. Needs the picker and
// all three tabs to exist.
void SettingsSheet::setTab(Tab tab)
{
    m_tab = tab;
    m_tabs->setSelected(int(tab));
    m_general->setVisible(tab == Tab::general);
    m_slideshow->setVisible(tab == Tab::slideshow);
    m_brandTab->setVisible(tab == Tab::brand);
}

// Does nothing without an update service or while a check is still running, so a second call
// starts no second check. The flag is set before checkNow: an answer that came before that call
// returned would still clear it, while a flag set afterwards would stay up and block later checks.
void SettingsSheet::checkForUpdates()
{
    if (!m_updates || m_isCheckingUpdate)
        return;
    m_isCheckingUpdate = true;
    refresh();
    // A check that ends after the sheet closed is shown nowhere.
    const QPointer<SettingsSheet> self(this);
    m_updates->checkNow([self](UpdateCheckOutcome outcome) {
        if (SettingsSheet* sheet = self.data())
            sheet->showOutcome(outcome);
    });
}

// The flag has to drop before refresh, which would otherwise go on showing "Checking…" with the
// button disabled. The new line then stays until another check ends.
void SettingsSheet::showOutcome(const UpdateCheckOutcome& outcome)
{
    m_updateLineText = outcomeLine(outcome);
    m_isCheckingUpdate = false;
    refresh();
}

// Copies the model's state into the controls. The setChecked calls do not write back to the model,
// because ToggleSwitch emits `switched` from a click and not from setChecked.
void SettingsSheet::refresh()
{
    const ShellConfig& config = m_model.config();
    m_updateLine->setText(m_isCheckingUpdate ? QStringLiteral("Checking…") : m_updateLineText);
    m_checkNow->setEnabled(!m_isCheckingUpdate && m_updates);
    if (m_login)
        m_login->setChecked(m_model.startWithLogin());
    if (m_order)
        m_order->setSelected(orderIndex(config.order));
    // The slider and its value label are made together, so one test covers both.
    if (m_transition) {
        const double seconds = config.transitionSeconds.value_or(defaultTransitionSeconds);
        // Without the blocker, setValue would emit valueChanged and store what is only being
        // shown: a config with no time set would gain 0.25 as soon as the sheet opened.
        const QSignalBlocker blocker(m_transition);
        // Seconds back to steps, rounded because the product can fall just short of a whole
        // number: 0.29 comes out slightly under 29, and cutting it off would pull the slider back
        // to 28 during a drag.
        m_transition->setValue(int(std::lround(std::clamp(seconds, 0.0, 2.0) * transitionSteps / 2.0)));
        m_transitionValue->setText(QString::asprintf("%.2fs", seconds));
    }
    if (m_videos)
        m_videos->setChecked(m_model.includeVideos());
    if (m_everyScreen)
        m_everyScreen->setChecked(m_model.useEveryScreen());
    if (m_samePhoto)
        m_samePhoto->setChecked(config.preventSamePhotoOnTwoScreens);
    // The list may be empty, and first() needs an element, so the preview photo is passed as an
    // optional.
    const QList<QImage>& thumbnails = m_model.thumbnails();
    m_brand->setContents({m_model.branding(), m_model.logoImage(), shownText(m_model.logoLine()),
                          thumbnails.isEmpty() ? std::nullopt : std::optional<QImage>(thumbnails.first())});
}

// Labels on the two tabs not chosen are left out, because setTab has hidden them.
QStringList SettingsSheet::shownTexts() const { return visibleTexts(*this); }

} // namespace orvella
