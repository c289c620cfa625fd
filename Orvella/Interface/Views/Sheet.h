#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace orvella {

// Presents content as a sheet: a window-modal dialog over the owner's window, in the dark
// appearance, deleted once closed. `onDismissed` runs once when it goes by any means (its
// own buttons, Escape, the window manager), so the model that asked for it hears of it.
QDialog* presentSheet(QWidget* owner, QWidget* content, std::function<void()> onDismissed);

} // namespace orvella
