#pragma once

#include <QWidget>

namespace orvella {

// A rounded panel on the surface colour that holds a group of controls or a banner.
class SurfacePanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr double radius = 3;

    explicit SurfacePanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvella
