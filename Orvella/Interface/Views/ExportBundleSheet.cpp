/*
 * Shows an export from choosing a destination to its result, as one sheet with four blocks of
 * which one is visible at a time. The constructor builds every block once; after that the model
 * holds the state, and each change it signals rewrites all the widgets from it. Button presses
 * travel the other way, as calls to the model or to the close action, and do not touch the labels
 * themselves. The sheet holds the model by reference, so the model must outlive it.
 */
#include "Orvella/Interface/Views/ExportBundleSheet.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"
#include "Orvella/Interface/Views/ShownText.h"
#include "Orvella/Interface/Views/SurfacePanel.h"
#include "Orvella/Interface/Views/ElidedLabel.h"
#include "Orvella/Interface/Views/ThemedLabel.h"
#include "Orvella/Model/CountText.h"
#include "Orvella/Model/Export/ExportBundleViewModel.h"
#include "Orvella/Model/Library/FolderChooser.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvella {

namespace {

// Makes one stage's container and hands its layout back through `column`. The widget owns that
// layout, so callers only fill it. Zero margins leave the outer spacing to the sheet's content
// layout, and hiding the container hides the whole stage.
QWidget* block(int spacing, QWidget* parent, QVBoxLayout*& column)
{
    auto* widget = new QWidget(parent);
    column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return widget;
}

// A flexible space, then the buttons, with extra space above.
QHBoxLayout* buttonRow(int spaceAbove, std::initializer_list<QPushButton*> buttons, QVBoxLayout& column)
{
    column.addSpacing(spaceAbove);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* each : buttons)
        row->addWidget(each);
    column.addLayout(row);
    return row;
}

// Empties a column of labels at once. Deleting a layout item does not delete the widget it holds,
// so the widget goes first; otherwise old labels would stay on the sheet as its children. A nested
// layout's widgets would be left behind, so the columns passed here should hold widgets directly.
void clearLines(QVBoxLayout& lines)
{
    while (QLayoutItem* item = lines.takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

ExportBundleSheet::ExportBundleSheet(ExportBundleViewModel& model, std::shared_ptr<FolderChooser> chooser,
                                     QColor accent, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_model(model), m_folderChooser(std::move(chooser)), m_onClose(std::move(onClose))
{
    setFixedWidth(sheetWidth);
    setPalette(Theme::darkPalette(accent));
    setGround(*this, Theme::background());
    setWindowTitle(QStringLiteral("Export to a USB stick"));
    auto* sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(22, 20, 22, 14);
    header->setSpacing(4);
    m_title = themedLabel(QStringLiteral("Export to a USB stick"), Theme::displayFont(), Theme::textPrimary(), this);
    header->addWidget(m_title);
    m_subtitle = wrappingLabel({}, Theme::captionFont(), Theme::textSecondary(), this);
    header->addWidget(m_subtitle);
    sheet->addLayout(header);
    sheet->addWidget(hairlineDivider(this));

    auto* content = new QVBoxLayout;
    content->setContentsMargins(22, 18, 22, 18);
    content->setSpacing(0);
    sheet->addLayout(content);

    // Configuring
    QVBoxLayout* configuring = nullptr;
    m_configuring = block(14, this, configuring);
    auto* destinationRow = new QHBoxLayout;
    destinationRow->setSpacing(8);
    // The ellipsis goes in the middle so that both the start and the end of a long name stay
    // readable. The stretch of 1 gives the label all the width the button leaves.
    m_destination = new ElidedLabel({}, Qt::ElideMiddle, font(), Theme::textMuted(), m_configuring);
    destinationRow->addWidget(m_destination, 1);
    m_choose = OrvellaButtonStyle::makeButton(QStringLiteral("Choose…"), false, m_configuring);
    destinationRow->addWidget(m_choose);
    configuring->addLayout(destinationRow);
    // The wording is fixed here; refresh only decides whether it shows.
    m_noPlayer = wrappingLabel(QStringLiteral("No player is available in this copy of Orvella, so this will export photos "
                                              "only. Copy the slideshow folder to another Orvella machine to play it."),
                               Theme::captionFont(), accent, m_configuring);
    configuring->addWidget(m_noPlayer);
    auto* sizes = new QVBoxLayout;
    sizes->setSpacing(4);
    m_about = themedLabel({}, Theme::captionFont(), Theme::textSecondary(), m_configuring);
    m_free = themedLabel({}, Theme::captionFont(), Theme::textMuted(), m_configuring);
    sizes->addWidget(m_about);
    sizes->addWidget(m_free);
    configuring->addLayout(sizes);
    m_replace = wrappingLabel({}, Theme::captionFont(), accent, m_configuring);
    configuring->addWidget(m_replace);
    // Left empty here: refresh fills it with one label for each capacity message.
    m_capacityLines = new QVBoxLayout;
    m_capacityLines->setSpacing(4);
    configuring->addLayout(m_capacityLines);
    m_cancel = OrvellaButtonStyle::makeButton(QStringLiteral("Cancel"), false, m_configuring);
    m_export = OrvellaButtonStyle::makeButton(QStringLiteral("Export"), true, m_configuring);
    OrvellaButtonStyle::dimWhileDisabled(*m_export);
    buttonRow(6, {m_cancel, m_export}, *configuring);
    content->addWidget(m_configuring);

    // Exporting
    QVBoxLayout* exporting = nullptr;
    m_exporting = block(12, this, exporting);
    m_progress = new QProgressBar(m_exporting);
    m_progress->setTextVisible(false);
    // A thousand steps stand for the whole export, so a fraction of 0.25 is drawn as 250.
    m_progress->setRange(0, 1000);
    exporting->addWidget(m_progress);
    m_phase = themedLabel({}, Theme::bodyFont(), Theme::textPrimary(), m_exporting);
    exporting->addWidget(m_phase);
    m_count = new ElidedLabel({}, Qt::ElideMiddle, Theme::captionFont(), Theme::textMuted(), m_exporting);
    exporting->addWidget(m_count);
    m_stop = OrvellaButtonStyle::makeButton(QStringLiteral("Stop"), false, m_exporting);
    buttonRow(0, {m_stop}, *exporting);
    content->addWidget(m_exporting);

    // Finished
    QVBoxLayout* finished = nullptr;
    m_finished = block(10, this, finished);
    m_summaryLines = new QVBoxLayout;
    m_summaryLines->setSpacing(10);
    finished->addLayout(m_summaryLines);
    m_savedIn = wrappingLabel({}, Theme::captionFont(), Theme::textSecondary(), m_finished);
    // The user can select and copy this text, by mouse or keyboard.
    m_savedIn->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    finished->addWidget(m_savedIn);
    m_done = OrvellaButtonStyle::makeButton(QStringLiteral("Done"), true, m_finished);
    buttonRow(6, {m_done}, *finished);
    content->addWidget(m_finished);

    // Failed
    QVBoxLayout* failed = nullptr;
    m_failed = block(10, this, failed);
    m_failure = wrappingLabel({}, Theme::bodyFont(), Theme::textPrimary(), m_failed);
    failed->addWidget(m_failure);
    m_close = OrvellaButtonStyle::makeButton(QStringLiteral("Close"), true, m_failed);
    buttonRow(6, {m_close}, *failed);
    content->addWidget(m_failed);

    // Cancel, Done and Close share this. The sheet does not hide itself; that is left to the
    // presenter's action. Calling an empty std::function would throw, hence the test. Nothing here
    // stops a running export: only the Stop button asks the model for that.
    const auto close = [this] {
        if (m_onClose)
            m_onClose();
    };
    connect(m_choose, &QPushButton::clicked, this, &ExportBundleSheet::chooseDestination);
    connect(m_cancel, &QPushButton::clicked, this, close);
    connect(m_done, &QPushButton::clicked, this, close);
    connect(m_close, &QPushButton::clicked, this, close);
    connect(m_export, &QPushButton::clicked, this, [this] { m_model.startExport(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_model.cancel(); });
    // Naming the sheet as receiver ends the connection when the sheet is destroyed, so a later
    // change in the model cannot reach a dead widget.
    connect(&m_model, &ExportBundleViewModel::changed, this, &ExportBundleSheet::refresh);
    // The first fill has to come last, because refresh dereferences widgets from all four blocks.
    refresh();
}

// Gives the line under the title for the model's current stage. It is static and reads only the
// model, so the wording can be had without building a sheet.
QString ExportBundleSheet::subtitle(const ExportBundleViewModel& model)
{
    switch (model.stage()) {
    case ExportBundleViewModel::Stage::configuring: {
        const auto count = std::int64_t(model.snapshot().items.size());
        // Only a count of exactly 1 takes the singular; 0 and 2 both read "photos".
        return shownText(CountText::format(count)) + (count == 1 ? QStringLiteral(" photo") : QStringLiteral(" photos")) +
               QStringLiteral(", copied to a stick that plays anywhere.");
    }
    case ExportBundleViewModel::Stage::exporting:
        return QStringLiteral("Copying the slideshow. You can stop at any time.");
    case ExportBundleViewModel::Stage::finished:
        return QStringLiteral("Ready. The stick will play this slideshow on its own.");
    // Leaves the switch for the sentence after it, which also gives the function a return value on
    // every path.
    case ExportBundleViewModel::Stage::failed:
        break;
    }
    return QStringLiteral("The export didn’t finish.");
}

void ExportBundleSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The stick may have been pulled or filled while the sheet was away.
    m_model.destinationChanged();
}

// Asks for a folder and passes it to the model. The label is not set here, since refresh is what
// writes the destination's name. Without a chooser the button does nothing, and a dismissed
// chooser returns no path, which leaves the earlier destination in place.
void ExportBundleSheet::chooseDestination()
{
    if (!m_folderChooser)
        return;
    FolderChooserRequest request;
    request.kind = FolderChooserRequest::Kind::folder;
    request.message = "Choose where to copy the slideshow — a USB stick or any folder.";
    // DialogFolderChooser follows this only when exactly one removable drive is mounted; with none
    // or several it opens in its usual start folder.
    request.opensOnRemovableDrive = true;
    if (const auto chosen = m_folderChooser->choose(request))
        m_model.setDestination(*chosen);
}

// Rewrites every widget from the model, whatever changed, so it can be called at any time and as
// often as needed. It fills the hidden stages too, which means that each model getter used here is
// called in every stage.
void ExportBundleSheet::refresh()
{
    using Stage = ExportBundleViewModel::Stage;
    const Stage stage = m_model.stage();
    m_subtitle->setText(subtitle(m_model));
    // All four tests compare the same stage value, so at most one block shows. Hidden widgets take
    // no room in the layout, which lets the sheet's height follow the visible block.
    m_configuring->setVisible(stage == Stage::configuring);
    m_exporting->setVisible(stage == Stage::exporting);
    m_finished->setVisible(stage == Stage::finished);
    m_failed->setVisible(stage == Stage::failed);

    const auto name = m_model.destinationName();
    m_destination->setText(name ? shownText(*name) : QStringLiteral("Choose a destination…"));
    setTextColour(*m_destination, name ? Theme::textPrimary() : Theme::textMuted());
    m_noPlayer->setVisible(!m_model.includesPlayer());
    m_about->setText(QStringLiteral("About ") + shownText(ByteCountText::format(m_model.estimate().totalBytes())));
    const auto& info = m_model.destinationInfo();
    // Hidden when nothing is known about the destination, and also when it is known not to exist.
    m_free->setVisible(info && info->exists);
    if (info)
        m_free->setText(shownText(ByteCountText::format(info->availableFreeBytes)) +
                        QStringLiteral(" free on that destination"));
    m_replace->setVisible(m_model.replaceNotice().has_value());
    // The empty fallback clears the label, so an old notice does not linger in it once the model
    // has none.
    m_replace->setText(shownText(m_model.replaceNotice().value_or(std::string())));
    // The number of messages varies, so the labels are made anew. Without clearing first, each
    // change would add the same lines again.
    clearLines(*m_capacityLines);
    for (const std::string& message : m_model.capacity().messages)
        m_capacityLines->addWidget(wrappingLabel(shownText(message), Theme::captionFont(), Theme::accent(*this), m_configuring));
    m_export->setEnabled(m_model.canExport());

    if (const auto fraction = m_model.progressFraction()) {
        // Set again on each pass, because an earlier one without a fraction may have left the
        // range at 0 to 0.
        m_progress->setRange(0, 1000);
        // The cast drops the remainder: 0.9996 gives 999, so the bar is full only when the
        // fraction reaches 1.
        m_progress->setValue(int(*fraction * 1000));
    } else {
        // An empty range turns QProgressBar into a busy indicator, for work whose share done is
        // unknown.
        m_progress->setRange(0, 0);
    }
    m_phase->setText(shownText(m_model.phaseLabel()));
    // Pressed once is heard: a second press would only look like the first went unnoticed.
    m_stop->setEnabled(!m_model.isStopping());
    const auto count = m_model.progressCountText();
    m_count->setVisible(count.has_value());
    m_count->setText(shownText(count.value_or(std::string())));

    // Rebuilt in the same way as the capacity lines, in the order the model lists them.
    clearLines(*m_summaryLines);
    for (const std::string& line : m_model.summaryLines())
        m_summaryLines->addWidget(wrappingLabel(shownText(line), Theme::bodyFont(), Theme::textPrimary(), m_finished));
    const auto& savedIn = m_model.finishedDestinationText();
    m_savedIn->setVisible(savedIn.has_value());
    m_savedIn->setText(shownText(savedIn.value_or(std::string())));

    // Without a message from the model, the block repeats the sentence the subtitle shows for a
    // failed export, so it is not blank.
    m_failure->setText(m_model.failureMessage() ? shownText(*m_model.failureMessage())
                                                : QStringLiteral("The export didn’t finish."));
}

QStringList ExportBundleSheet::shownTexts() const { return visibleTexts(*this); }

} // namespace orvella
