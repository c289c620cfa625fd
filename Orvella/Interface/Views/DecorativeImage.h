#pragma once

#include <QLabel>

namespace orvella {

// A picture that only decorates (a logo beside the name it stands for): screen readers are
// not offered it, so they do not announce an unnamed image.
class DecorativeImage final : public QLabel {
    Q_OBJECT
public:
    explicit DecorativeImage(QWidget* parent = nullptr);
};

} // namespace orvella
