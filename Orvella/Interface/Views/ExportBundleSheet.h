#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace orvella {

class ElidedLabel;
class ExportBundleViewModel;
class FolderChooser;

// "Export to a USB stick": one export model through its four stages. It keeps nothing of its
// own; every action calls the model, or the close action its presenter gave it.
class ExportBundleSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 440;

    // Drawn with `accent`, its shell's.
    ExportBundleSheet(ExportBundleViewModel& model, std::shared_ptr<FolderChooser> chooser, QColor accent,
                      std::function<void()> onClose, QWidget* parent = nullptr);

    static QString subtitle(const ExportBundleViewModel& model);

    ExportBundleViewModel& model() const { return m_model; }
    const QLabel& titleLabel() const { return *m_title; }
    const QLabel& subtitleLabel() const { return *m_subtitle; }
    const ElidedLabel& destinationLabel() const { return *m_destination; }
    QPushButton& chooseButton() const { return *m_choose; }
    QPushButton& exportButton() const { return *m_export; }
    QPushButton& cancelButton() const { return *m_cancel; }
    QPushButton& stopButton() const { return *m_stop; }
    QPushButton& doneButton() const { return *m_done; }
    QPushButton& closeButton() const { return *m_close; }
    const QProgressBar& progressBar() const { return *m_progress; }
    // Every line of text the current stage shows, in order (for tests and accessibility).
    QStringList shownTexts() const;

    void chooseDestination();
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ExportBundleViewModel& m_model;
    std::shared_ptr<FolderChooser> m_folderChooser;
    std::function<void()> m_onClose;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_configuring = nullptr;
    QWidget* m_exporting = nullptr;
    QWidget* m_finished = nullptr;
    QWidget* m_failed = nullptr;

    ElidedLabel* m_destination = nullptr;
    QPushButton* m_choose = nullptr;
    QLabel* m_noPlayer = nullptr;
    QLabel* m_about = nullptr;
    QLabel* m_free = nullptr;
    QLabel* m_replace = nullptr;
    QVBoxLayout* m_capacityLines = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_export = nullptr;

    QProgressBar* m_progress = nullptr;
    QLabel* m_phase = nullptr;
    ElidedLabel* m_count = nullptr;
    QPushButton* m_stop = nullptr;

    QVBoxLayout* m_summaryLines = nullptr;
    QLabel* m_savedIn = nullptr;
    QPushButton* m_done = nullptr;

    QLabel* m_failure = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace orvella
