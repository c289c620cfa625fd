/*
 * Keeps the window's geometry by watching its events as an event filter. Showing the window arms
 * saving, and closing it, hiding it or quitting the application then writes the geometry to the
 * store under the name.
 */
#include "Orvella/Interface/Views/WindowFrameAutosave.h"

#include "Platform/KeyValueStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace orvella {

WindowFrameAutosave::WindowFrameAutosave(std::string name, QWidget& window, platform::KeyValueStore& preferences,
                                         QCoreApplication& application)
    : QObject(&window), m_name(std::move(name)), m_window(&window), m_preferences(preferences)
{
    // The object is also the window's child, so it lives no longer than the window it filters.
    window.installEventFilter(this);
    // Quitting with the window up saves it too; the window is still there then.
    connect(&application, &QCoreApplication::aboutToQuit, this, &WindowFrameAutosave::save);
}

bool WindowFrameAutosave::restore()
{
    const auto saved = m_preferences.dataValue(m_name);
    if (!saved || !m_window)
        return false;
    // Restoring doesn't count as showing: a window restored but never shown writes nothing back.
    return m_window->restoreGeometry(QByteArray::fromStdString(*saved));
}

void WindowFrameAutosave::save()
{
    // A window never shown has no frame worth keeping.
    if (!m_window || !m_placed)
        return;
    m_preferences.setData(m_name, m_window->saveGeometry().toStdString());
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Show)
            m_placed = true;
        else if (event->type() == QEvent::Close || event->type() == QEvent::Hide)
            save();
    }
    // The base answer lets the event go on to the window.
    return QObject::eventFilter(watched, event);
}

} // namespace orvella
