#pragma once

#include <QWidget>

#include <vector>

class QAbstractButton;

namespace orvella {

// A row of segments of which one is chosen, tinted with the shell's accent. It shows the
// index it is given; a click reports the wanted index and the owner sets what the model says.
class SegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    int selected() const { return m_selected; }
    void setSelected(int index);
    QAbstractButton& segment(int index) const { return *m_segments[std::size_t(index)]; }
    int count() const { return int(m_segments.size()); }

signals:
    void picked(int index);

private:
    std::vector<QAbstractButton*> m_segments;
    int m_selected = -1;
};

} // namespace orvella
