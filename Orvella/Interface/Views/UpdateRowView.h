#pragma once

#include "Orvella/Model/Update/UpdateRowController.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace orvella {
class ElidedLabel;
}
class QProgressBar;
class QPushButton;

namespace orvella {

// The update banner in the control window's bottom bar: what the update row controller says,
// with its two answers. Absent (taking no space) while the row is hidden; it never changes
// the state itself.
class UpdateRowView final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString eyebrow;
        QString headline;
        QString detail;
        std::optional<double> progress;
        bool isIndeterminate = false;
        bool showsActions = false;
        QString actionTitle;
    };

    explicit UpdateRowView(UpdateRowController& controller, QWidget* parent = nullptr);

    // Nothing for the hidden state.
    static std::optional<Content> content(const UpdateRowState& state);
    // The height of the banner at its fullest (an update with two lines of notes and both
    // answers) at `width`, so that a window can keep room for it before it shows.
    static int tallestHeight(int width);
    // Whether the banner has anything to show; the window also hides it while the wall is up.
    bool hasContent() const;
    void setVisible(bool visible) override;

    const QLabel& eyebrowLabel() const { return *m_eyebrow; }
    const QLabel& headlineLabel() const { return *m_headline; }
    const ElidedLabel& detailLabel() const { return *m_detail; }
    const QProgressBar& progressBar() const { return *m_progress; }
    QPushButton& actionButton() const { return *m_action; }
    QPushButton& notNowButton() const { return *m_notNow; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    UpdateRowController& m_controller;
    bool m_allowed = true;
    QWidget* m_banner = nullptr;
    QLabel* m_eyebrow = nullptr;
    QLabel* m_headline = nullptr;
    ElidedLabel* m_detail = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_actions = nullptr;
    QPushButton* m_action = nullptr;
    QPushButton* m_notNow = nullptr;
};

} // namespace orvella
