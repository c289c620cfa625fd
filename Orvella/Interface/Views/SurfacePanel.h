#pragma once

#include <QWidget>

class QScrollArea;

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

// A one-point divider line in the hairline colour, as wide as its layout makes it.
QWidget* hairlineDivider(QWidget* parent);

// A vertical scroll area on the window's ground whose content is as wide as the area; the
// content widget is made here and handed back for the caller to fill.
QScrollArea* verticalScrollArea(QWidget* parent, QWidget*& content);

} // namespace orvella
