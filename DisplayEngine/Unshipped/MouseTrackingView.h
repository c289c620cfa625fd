#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace engine {

class SlideshowViewModel;

// Reports every pointer movement over it, and makes its window the active one when the
// pointer enters while the view model's manager runs two or more slideshows (so each
// screen's window takes keys as the pointer crosses to it).
class MouseTrackingView final : public QWidget {
    Q_OBJECT

public:
    using MouseMoved = std::function<void(bool moved)>;

    explicit MouseTrackingView(MouseMoved onMouseMoved = {}, QWidget* parent = nullptr);
    void setOnMouseMoved(MouseMoved onMouseMoved) { m_onMouseMoved = std::move(onMouseMoved); }
    void setViewModel(SlideshowViewModel* viewModel);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    MouseMoved m_onMouseMoved;
    QPointer<SlideshowViewModel> m_viewModel;
};

} // namespace engine
