// What a person sees of a printed page: whether each text shows whole where
// the report puts it. The printed counterpart of text_fit.h for windows.
//
//   for (const std::string& f : report_fit::Faults(doc)) ADD_FAILURE() << f;
#pragma once

#include <QRectF>

#include <string>
#include <vector>

#include "platform/report/page.h"

namespace report_fit {

// Where a text is painted: from its box's aligned edge, as wide as the text
// in its font and one line high.
QRectF Ink(const report::PageItem& text);

// Every text of the document that runs off the printable area, runs past
// its own box by more than a hair (the designer would cut it there), or
// overlaps another text; each named with its page, element and text.
std::vector<std::string> Faults(const report::Document& doc);

}  // namespace report_fit
