#pragma once

#include <string>

namespace engine {

// Metrics of the on-screen control bar, in points, by the settings' controlSize text:
// exactly "small" or "large" pick those sizes, every other text the medium one.
class SlideshowControlSizing {
public:
    enum class SizeClass { small, medium, large };

    explicit SlideshowControlSizing(std::string controlSize);

    const std::string& controlSize() const { return m_controlSize; }
    SizeClass sizeClass() const;

    double iconSize() const { return pick(16, 24, 32); }
    double buttonSize() const { return pick(15, 22, 30); }
    double itemSpacing() const { return pick(8, 15, 20); }
    double cornerRadius() const { return pick(8, 10, 12); }
    double textSize() const { return pick(9, 11, 14); }
    double barInset() const { return pick(20, 25, 30); }
    double menuButtonSize() const { return pick(20, 25, 30); }
    double captionSize() const { return pick(7, 8, 10); }
    double wideControlSize() const { return pick(35, 40, 50); }
    // Padding inside the bar, across and up-and-down.
    double horizontalPadding() const { return pick(12, 18, 24); }
    double verticalPadding() const { return pick(8, 12, 16); }

private:
    double pick(double small, double medium, double large) const;

    std::string m_controlSize;
};

} // namespace engine
