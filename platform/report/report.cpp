#include "platform/report/report.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <stdexcept>

#include "platform/db/dataset.h"
#include "platform/report/paint.h"
#include "platform/report/preview.h"
#include "platform/ui/modal.h"

namespace report {

Element& Band::AddLabel(const QString& name, const QRectF& rect, const QString& text, const FontSpec& font,
                        Align align)
{
    Element e;
    e.name = name;
    e.rect = rect;
    e.text = text;
    e.font = font;
    e.align = align;
    elements.push_back(std::move(e));
    return elements.back();
}

Element& Band::AddText(const QString& name, const QRectF& rect, std::function<QString()> getText,
                       const FontSpec& font, Align align)
{
    Element& e = AddLabel(name, rect, {}, font, align);
    e.getText = std::move(getText);
    return e;
}

Element& Band::AddVariable(const QString& name, const QRectF& rect, SystemVariable variable, const FontSpec& font,
                           Align align)
{
    Element& e = AddLabel(name, rect, {}, font, align);
    e.variable = variable;
    return e;
}

Element& Band::AddLine(const QString& name, const QRectF& rect, double penWidth)
{
    Element e;
    e.kind = Element::Kind::Line;
    e.name = name;
    e.rect = rect;
    e.penWidth = penWidth;
    elements.push_back(std::move(e));
    return elements.back();
}

void DatasetPipeline::First()
{
    ds_.First();
}

bool DatasetPipeline::Eof() const
{
    return ds_.Eof();
}

void DatasetPipeline::Next()
{
    ds_.Next();
}

Report::Report() = default;
Report::~Report() = default;

namespace {

// The left part of a text that fits the width.
QString CutToWidth(const FontSpec& font, const QString& text, double widthMm)
{
    if (TextWidthMm(font, text) <= widthMm) return text;
    int lo = 0, hi = static_cast<int>(text.size());
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (TextWidthMm(font, text.left(mid)) <= widthMm) lo = mid;
        else hi = mid - 1;
    }
    return text.left(lo);
}

// A band's items for the current row, placed at (left, top); its height after stretching.
struct PlacedBand {
    std::vector<PageItem> items;
    std::vector<size_t> pageSetDesc;  // items whose text waits for the page count
    double height = 0;
};

PlacedBand PlaceBand(const Band& band, double left, double top, const QDateTime& printed, int pageNo)
{
    PlacedBand out;
    out.height = band.height;
    for (const Element& e : band.elements) {
        if (!e.visible) continue;
        const QRectF r = e.rect.translated(left, top);
        PageItem item;
        item.name = e.name;
        item.rect = r;
        item.font = e.font;
        item.align = e.align;
        item.penWidth = e.penWidth;
        switch (e.kind) {
        case Element::Kind::Text: {
            QString text = e.getText ? e.getText() : e.text;
            switch (e.variable) {
            case SystemVariable::None: break;
            case SystemVariable::PrintDateTime: text = printed.toString("dd/MM/yyyy HH:mm:ss"); break;
            case SystemVariable::PrintDate: text = printed.toString("dd/MM/yyyy"); break;
            case SystemVariable::PageNo: text = QString::number(pageNo); break;
            case SystemVariable::PageSetDesc:
                out.pageSetDesc.push_back(out.items.size());
                text = QString::number(pageNo);  // completed once the pages are counted
                break;
            }
            if (e.wordWrap) {
                const double lh = LineHeightMm(e.font);
                const std::vector<QString> lines = WrapText(e.font, text, r.width());
                for (size_t i = 0; i < lines.size(); ++i) {
                    PageItem line = item;
                    line.text = lines[i];
                    line.rect = QRectF(r.left(), r.top() + lh * static_cast<double>(i), r.width(), lh);
                    out.items.push_back(std::move(line));
                }
                out.height = std::max(out.height, e.rect.top() + lh * static_cast<double>(lines.size()));
            } else {
                // A left-aligned text is cut at its width, as the designer
                // clips it; an aligned amount is never shortened.
                item.text = e.align == Align::Left ? CutToWidth(e.font, text, r.width()) : text;
                out.items.push_back(std::move(item));
            }
            break;
        }
        case Element::Kind::Line: item.kind = PageItem::Kind::Line; out.items.push_back(std::move(item)); break;
        case Element::Kind::Rect: item.kind = PageItem::Kind::Rect; out.items.push_back(std::move(item)); break;
        case Element::Kind::Fill: item.kind = PageItem::Kind::Fill; out.items.push_back(std::move(item)); break;
        case Element::Kind::CheckBox:
            item.kind = PageItem::Kind::CheckBox;
            item.checked = e.checked && e.checked();
            out.items.push_back(std::move(item));
            break;
        }
    }
    return out;
}

}  // namespace

Document Report::Build()
{
    Document doc;
    doc.name = DocumentName;
    doc.setup = Page;
    const QDateTime printed = PrintDateTime.isValid() ? PrintDateTime : QDateTime::currentDateTime();
    const QRectF area = Page.PrintableMm();
    const double left = area.left();
    const double footerHeight = PageFooter.visible ? PageFooter.height : 0;
    const double bodyBottom = area.bottom() - footerHeight;

    struct Pending {
        size_t page, item;
    };
    std::vector<Pending> pageSetDesc;
    double y = 0;
    bool pageHasBody = false;

    auto put = [&](PlacedBand&& placed) {
        for (size_t i : placed.pageSetDesc) pageSetDesc.push_back({doc.pages.size() - 1, doc.pages.back().items.size() + i});
        auto& items = doc.pages.back().items;
        for (PageItem& it : placed.items) items.push_back(std::move(it));
    };
    auto startPage = [&] {
        doc.pages.emplace_back();
        y = area.top();
        pageHasBody = false;
        const int pageNo = static_cast<int>(doc.pages.size());
        if (PageHeader.visible) {
            PlacedBand b = PlaceBand(PageHeader, left, y, printed, pageNo);
            y += b.height;
            put(std::move(b));
        }
    };
    auto endPage = [&] {
        if (PageFooter.visible) put(PlaceBand(PageFooter, left, bodyBottom, printed, static_cast<int>(doc.pages.size())));
    };
    // A body band goes on the current page when it fits, else on a new one;
    // a band taller than a whole page still goes on a page of its own.
    auto body = [&](const Band& band) {
        if (!band.visible) return;
        if (band.beforePrint && !band.beforePrint()) return;
        PlacedBand b = PlaceBand(band, left, y, printed, static_cast<int>(doc.pages.size()));
        if (y + b.height > bodyBottom + 1e-6 && pageHasBody) {
            endPage();
            startPage();
            b = PlaceBand(band, left, y, printed, static_cast<int>(doc.pages.size()));
        }
        y += b.height;
        pageHasBody = true;
        put(std::move(b));
    };

    startPage();
    body(Title);
    if (Data) {
        for (Data->First(); !Data->Eof(); Data->Next()) body(Detail);
    } else {
        body(Detail);
    }
    body(Summary);
    endPage();

    // The page count is known only now.
    const QString total = QString::number(doc.pages.size());
    for (const Pending& p : pageSetDesc) {
        PageItem& it = doc.pages[p.page].items[p.item];
        it.text = QString("Page %1 of %2").arg(p.page + 1).arg(total);
    }
    return doc;
}

void Report::Print(QWidget* parent)
{
    last_ = Build();
    switch (DeviceType) {
    case Device::Screen: {
        PreviewWindow preview(last_, PrinterName, parent);
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        if (OnPreviewFormCreate) OnPreviewFormCreate(preview);
        ui::ShowModal(preview);
        break;
    }
    case Device::Printer: PrintOnPrinter(last_, PrinterName, ShowPrintDialog, parent); break;
    case Device::PdfFile:
        if (TextFileName.isEmpty()) throw std::runtime_error("No file name was given for the PDF file.");
        WritePdf(last_, TextFileName);
        break;
    }
}

void WritePdf(const Document& doc, const QString& path)
{
    {
        QPdfWriter writer(path);
        constexpr int kDpi = 1200;
        writer.setResolution(kDpi);
        writer.setPageSize(QPageSize(doc.setup.paper));
        writer.setPageOrientation(doc.setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setTitle(doc.name);
        writer.setCreator("Velmarin year-end");
        QPainter painter;
        if (!painter.begin(&writer)) throw std::runtime_error("The PDF file cannot be written: " + path.toStdString());
        for (size_t i = 0; i < doc.pages.size(); ++i) {
            if (i && !writer.newPage()) {
                painter.end();
                throw std::runtime_error("The PDF file cannot be written: " + path.toStdString());
            }
            PaintPage(painter, doc.pages[i], kDpi);
        }
        painter.end();
    }
    QFile f(path);
    if (!f.exists() || f.size() == 0) throw std::runtime_error("The PDF file cannot be written: " + path.toStdString());
}

void SetUpPrinter(QPrinter& printer, const Document& doc, const QString& printerName)
{
    const QString name = printerName.trimmed();
    if (!name.isEmpty() && name.compare("Default", Qt::CaseInsensitive) != 0) printer.setPrinterName(name);
    else if (printer.outputFormat() == QPrinter::NativeFormat)
        printer.setPrinterName(QPrinterInfo::defaultPrinterName());
    printer.setPageSize(QPageSize(doc.setup.paper));
    printer.setPageOrientation(doc.setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(doc.name);
    printer.setFullPage(true);
}

bool PrintOnPrinter(const Document& doc, const QString& printerName, bool showDialog, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, doc, printerName);
    if (showDialog) {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, static_cast<int>(doc.pages.size()));
        if (ui::ShowModal(dialog) != QDialog::Accepted) return false;
    }
    PrintDocument(doc, printer);
    return true;
}

void PrintDocument(const Document& doc, QPrinter& printer)
{
    if (!printer.isValid()) throw std::runtime_error("No printer is available.");
    printer.setFullPage(true);
    const int count = static_cast<int>(doc.pages.size());
    int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    int to = printer.toPage() > 0 ? std::min(printer.toPage(), count) : count;
    QPainter painter;
    if (!painter.begin(&printer)) throw std::runtime_error("The printer cannot be started.");
    for (int n = from; n <= to; ++n) {
        if (n > from && !printer.newPage()) {
            painter.end();
            throw std::runtime_error("The printer stopped.");
        }
        PaintPage(painter, doc.pages[static_cast<size_t>(n - 1)], printer.resolution());
    }
    painter.end();
}

}  // namespace report
