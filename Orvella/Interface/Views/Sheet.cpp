#include "Orvella/Interface/Views/Sheet.h"

#include "Orvella/Interface/Theme.h"

#include <QDialog>
#include <QVBoxLayout>

namespace orvella {

QDialog* presentSheet(QWidget* owner, QWidget* content, std::function<void()> onDismissed)
{
    auto* sheet = new QDialog(owner ? owner->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The window's own palette, which carries its shell's accent.
    if (owner)
        sheet->setPalette(owner->window()->palette());
    sheet->setWindowTitle(content->windowTitle());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    content->setParent(sheet);
    layout->addWidget(content);
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet, onDismissed = std::move(onDismissed)] {
        if (onDismissed)
            onDismissed();
        // Without a window manager nothing else hands the keyboard back.
        if (QWidget* over = sheet->parentWidget())
            over->activateWindow();
    });
    sheet->open();
    return sheet;
}

} // namespace orvella
