#pragma once

#include <QLabel>

namespace orvella {

// The heading that opens each section of a window: given in normal case, shown in capitals.
class SectionLabel final : public QLabel {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr);
};

} // namespace orvella
