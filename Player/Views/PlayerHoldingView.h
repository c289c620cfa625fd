#pragma once

#include "DisplayEngine/Bundle/BundleBranding.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <optional>

namespace player {

// What every screen shows when there is nothing to play: a gold rule, the funeral home's logo
// and name when the branding may show here, else the product's name, and "Waiting for photos";
// below it, when the bundle beside the player cannot be played at all, one sentence that says so.
class PlayerHoldingView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* productName = "Orvella";
    static constexpr const char* waitingLine = "Waiting for photos";
    static constexpr const char* unplayableLine =
        "This copy of the slideshow cannot be played. Please copy the slideshow again from Orvella.";
    static constexpr const char* noBundleLine =
        "No slideshow was found beside the player (\"bundle.json\" is missing). Please copy the whole "
        "slideshow folder again from Orvella.";

    PlayerHoldingView(std::optional<engine::OpenedBundleBranding> branding, QImage logo, QWidget* parent = nullptr,
                      QString problem = {});

    QString displayName() const;
    QImage shownLogo() const;
    const QString& problem() const { return m_problem; }
    // The logo's place: fitted into 520 × 120, enlarged or shrunk, aspect kept.
    static QSize logoSize(QSize image);
    // Where anything but the ground is drawn at the view's size; the rest is the ground alone.
    QRect drawnArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where each part goes at the view's size; a part not shown is empty.
    struct Layout {
        QRect rule;
        QRect logo;
        QRect name;
        QRect waiting;
        QRect problem;
    };
    Layout layout() const;
    bool brandingShows() const;

    std::optional<engine::OpenedBundleBranding> m_branding;
    QImage m_logo;
    QString m_problem;
};

} // namespace player
