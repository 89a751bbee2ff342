// Renders a form to a PNG file, so that a layout can be looked at without a screen.
#pragma once

#include <QString>

class QWidget;

namespace ui {

// Lays the widget out as it would be shown and writes it as PNG; false when the
// file cannot be written.
bool GrabToPng(QWidget& widget, const QString& path);

}  // namespace ui
