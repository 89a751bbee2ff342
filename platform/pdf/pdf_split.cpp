// qpdf 11 keeps its old smart pointer for compatibility; this code uses none of it.
#define POINTERHOLDER_TRANSITION 3
#include "platform/pdf/pdf_split.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <numeric>

namespace pdf {

std::vector<std::string> SplitPdf(std::string_view bytes, const std::vector<int>& pageCounts)
{
    for (int n : pageCounts)
        if (n < 1) throw PdfSplitError("A part of a PDF must have at least one page.");
    try {
        QPDF src;
        src.setSuppressWarnings(true);
        src.processMemoryFile("painted document", bytes.data(), bytes.size());
        QPDFPageDocumentHelper srcPages(src);
        // Attributes a page inherits from the page tree go on the page itself,
        // so that the copy of a page needs nothing of the source's tree.
        srcPages.pushInheritedAttributesToPage();
        const std::vector<QPDFPageObjectHelper> pages = srcPages.getAllPages();
        if (std::accumulate(pageCounts.begin(), pageCounts.end(), size_t{0}) != pages.size())
            throw PdfSplitError("The PDF has " + std::to_string(pages.size()) +
                                " pages, not as many as its parts together.");
        QPDFObjectHandle info = src.getTrailer().getKey("/Info");

        std::vector<std::string> parts;
        parts.reserve(pageCounts.size());
        size_t next = 0;
        for (int count : pageCounts) {
            QPDF part;
            part.emptyPDF();
            QPDFPageDocumentHelper partPages(part);
            for (int i = 0; i < count; ++i) partPages.addPage(pages[next++], false);
            if (info.isIndirect() && info.isDictionary())
                part.getTrailer().replaceKey("/Info", part.copyForeignObject(info));
            QPDFWriter w(part);
            w.setOutputMemory();
            // Streams go over as they are, compressed once by the painter.
            w.setDecodeLevel(qpdf_dl_none);
            w.setStreamDataMode(qpdf_s_preserve);
            w.setMinimumPDFVersion(src.getPDFVersion());
            w.write();
            const std::shared_ptr<Buffer> buffer = w.getBufferSharedPointer();
            parts.emplace_back(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
        }
        return parts;
    } catch (const PdfSplitError&) {
        throw;
    } catch (const std::exception& e) {
        throw PdfSplitError(std::string("The PDF cannot be cut into parts: ") + e.what());
    }
}

}  // namespace pdf
