#pragma once

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QToolButton;

namespace engine {

class SlideshowViewModel;
class SlideshowViewRouting;

// The on-screen controls of a slideshow window for a host outside kiosk mode: a row along the
// top (position, zoom, close) and a bar along the bottom (scope, playback, interval, order,
// scaling, transition, zoom, full screen, external player, collage columns, filter, layout,
// help). Every control calls the manager with this window's view model as the sender and then
// keeps the controls up; the manager decides which screens a command reaches. The controls
// are rebuilt from the model whenever it changes.
class SlideshowOverlayControls final : public QWidget {
    Q_OBJECT
public:
    SlideshowOverlayControls(SlideshowViewModel& viewModel, SlideshowViewRouting* routing, double minimumZoomLevel,
                             std::function<void()> onCloseSlideshow, std::function<void()> onShowHelp,
                             QWidget* parent = nullptr);

    // The buttons by the names used in their tooltips' first word (tests).
    QToolButton* button(const QString& name) const;
    QWidget* bar() const { return m_bar; }
    void rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* addButton(QHBoxLayout* row, const QString& name, const QString& text, bool disabled,
                           std::function<void()> action, const QString& caption = {});
    void reveal();
    void addDivider(QHBoxLayout* row);

    SlideshowViewModel& m_viewModel;
    SlideshowViewRouting* m_routing;
    double m_minimumZoomLevel;
    std::function<void()> m_onCloseSlideshow;
    std::function<void()> m_onShowHelp;
    QWidget* m_topRow = nullptr;
    QWidget* m_bar = nullptr;
};

} // namespace engine
