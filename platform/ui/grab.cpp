#include "platform/ui/grab.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

namespace ui {

bool GrabToPng(QWidget& widget, const QString& path)
{
    // A form never shown has not run its layout yet; without this the grab
    // would show every child piled up at the top left.
    widget.ensurePolished();
    if (QLayout* l = widget.layout()) l->activate();
    if (!widget.isVisible() && widget.size().isEmpty()) widget.adjustSize();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPixmap pm = widget.grab();
    if (pm.isNull()) return false;
    return pm.save(path, "PNG");
}

}  // namespace ui
