#pragma once

#include "DisplayEngine/Screen/AnimationFrames.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace engine {

// One of the manager's short notices (control scope changed, image filter changed): a dark
// pill with a symbol and the message, centred 120 points above the bottom edge. It rises in
// from the bottom edge while fading in and leaves the same way, over 0.3 s.
class SlideshowNoticeView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double bottomDistance = 120;
    static constexpr double animationSeconds = 0.3;

    // It moves on `scheduler`, which outlives it.
    explicit SlideshowNoticeView(platform::Scheduler& scheduler, QWidget* parent = nullptr);

    // Nothing hides the notice.
    void setMessage(std::optional<QString> message, QString symbol);
    const std::optional<QString>& message() const { return m_message; }
    const QString& symbol() const { return m_symbol; }
    // Where the pill is drawn at rest; what it shows while it leaves is the last message.
    QRectF pillRect() const;
    // 0 hidden, 1 fully in.
    double presence() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_message;
    QString m_shownText;
    QString m_symbol;
    std::optional<AnimationRecord> m_presence;
    AnimationFrames m_frames;
};

} // namespace engine
