#pragma once

#include <QWidget>

#include <functional>

namespace engine {

// Reports every pointer movement over it, and makes its window the active one when the
// pointer enters while two or more slideshows run (so each screen's window takes keys as
// the pointer crosses to it).
class MouseTrackingView final : public QWidget {
    Q_OBJECT

public:
    using MouseMoved = std::function<void(bool moved)>;

    explicit MouseTrackingView(MouseMoved onMouseMoved = {}, QWidget* parent = nullptr);
    void setOnMouseMoved(MouseMoved onMouseMoved) { m_onMouseMoved = std::move(onMouseMoved); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    MouseMoved m_onMouseMoved;
};

} // namespace engine
