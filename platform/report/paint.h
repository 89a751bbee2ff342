// Paints laid-out pages on any Qt paint device.
#pragma once

#include <QImage>
#include <QString>

#include "platform/report/page.h"

class QPainter;

namespace report {

// Paints the page with the painter, whose device has the given resolution;
// the paper's top-left corner is the device's origin. A device that cannot
// print the margins (a printer) passes the paper's offset to subtract, in mm.
void PaintPage(QPainter& painter, const Page& page, double dpi, QPointF offsetMm = {});

// The page on white paper at the resolution (96 dpi is the screen's 100 percent).
QImage RenderPage(const Document& doc, size_t pageIndex, double dpi);
// The same for a page on paper of the setup.
QImage RenderPage(const Page& page, const PageSetup& setup, double dpi);

// Writes one page as a PNG to look at; false when the file cannot be written.
bool RenderPageToPng(const Document& doc, size_t pageIndex, const QString& path, double dpi = 96);

}  // namespace report
