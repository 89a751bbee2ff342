// The error listing of a writer run (ppReport1 of the run forms): the user's
// logged messages of the run on A4 landscape, the title "IRASLINE ERROR
// LISTING" and the print date at the top of each page, one line per message.
// It opens in the preview window ("Error Report", maximised at 100 %), from
// which the user prints it.
#pragma once

#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/report/page.h"

class QWidget;

namespace submission {

// The listing laid out: landscape on the named paper (the report printer's,
// A4 by design); a null print date prints today's.
report::Document ErrorListingDocument(const std::vector<std::string>& messages, core::Date printDate,
                                      const std::string& paperName = "A4");

// Shows the listing in the preview window until the user closes it.
void ShowErrorListing(const std::vector<std::string>& messages, core::Date printDate, const std::string& paperName,
                      QWidget* parent = nullptr);

}  // namespace submission
