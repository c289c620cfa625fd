#pragma once

#include "DisplayEngine/MediaViews/ScrollRouting.h"

#include <QWidget>

namespace engine {

// Hosts any content and gives it the wheel handling of the media views: Alt + wheel zooms;
// plain scrolling pans while enabled and travels on to the parent while not.
class ScrollableView final : public QWidget {
    Q_OBJECT

public:
    explicit ScrollableView(QWidget* parent = nullptr);

    // The content fills the view; the view takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    void setScrollHandling(ScrollHandling handling) { m_handling = std::move(handling); }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content = nullptr;
    bool m_scrollEnabled = false;
    ScrollHandling m_handling;
};

} // namespace engine
