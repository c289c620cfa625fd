#pragma once

#include <QObject>
#include <QPointer>

#include <string>

class QCoreApplication;
class QWidget;

namespace platform {
class KeyValueStore;
}

namespace orvella {

// Keeps a window's position and size in the program's preferences (the store it is given) under a name, and gives
// them back when the window is next placed: the window reopens where it was last left.
class WindowFrameAutosave final : public QObject {
    Q_OBJECT
public:
    // The frame is saved too as `application` quits.
    WindowFrameAutosave(std::string name, QWidget& window, platform::KeyValueStore& preferences,
                        QCoreApplication& application);

    const std::string& name() const { return m_name; }
    // Puts the window where it was saved; false when nothing usable was saved.
    bool restore();
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string m_name;
    QPointer<QWidget> m_window;
    platform::KeyValueStore& m_preferences;
    bool m_placed = false;
};

} // namespace orvella
