// Cutting one PDF into several: a run paints many short documents as one
// (fonts are embedded once, which is most of a PDF writer's work) and cuts
// the result into one file per document. Each part is a whole PDF of its own:
// its pages with everything they use (fonts, colour spaces, graphics states)
// and the document information (title, creator, date) of the source.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

class PdfSplitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parts of `pdf`: the first `pageCounts[0]` pages, then the next
// `pageCounts[1]`, and so on. Throws PdfSplitError when the input cannot be
// read, when the counts do not add up to its pages or a count is below one.
std::vector<std::string> SplitPdf(std::string_view pdf, const std::vector<int>& pageCounts);

}  // namespace pdf
