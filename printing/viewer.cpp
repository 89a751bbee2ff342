/*
 * Implements the report text viewer, a modal dialog with plain text lines in a monospaced,
 * read-only, unwrapped pane, a font-size picker, find and find-next, and printing. ViewerMode
 * chooses the behaviour. CUSTOM hides Print and Setup; PAYSLIP makes Print do nothing and lets F10
 * show two hidden edits. BANKDISK prints the lines itself, page by page through BankdiskPages, and
 * any other mode prints the pane through QPlainTextEdit::print. The viewer owns its printer, so
 * choices made in Setup carry into later prints from the same viewer.
 */
#include "printing/viewer.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

#include "platform/ui/buttons.h"
#include "platform/ui/dialogs.h"

namespace printing {

std::vector<std::vector<int>> BankdiskPages(int lines, int linesPerPage)
{
    std::vector<std::vector<int>> pages(1);
    int counter = 3;  // the empty top lines
    for (int i = 0; i < lines; ++i) {
        ++counter;
        pages.back().push_back(i);
        if (counter > linesPerPage - 10) {
            pages.emplace_back();
            counter = 1;
        }
    }
    return pages;
}

}  // namespace printing

TFormViewer::TFormViewer(QWidget* parent) : QDialog(parent), printer_(std::make_unique<QPrinter>())
{
    setObjectName("FormViewer");
    setWindowTitle("Report Viewer");
    resize(648, 434);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setMinimumHeight(33);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 2, 4, 2);
    Label1 = new QLabel("Preview Size", Panel1);
    Label1->setObjectName("Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    wwDBComboBox1 = new QComboBox(Panel1);
    wwDBComboBox1->setObjectName("wwDBComboBox1");
    // The picker offers point sizes 5 to 14, which covers the pane's starting 9 points.
    for (int size = 5; size <= 14; ++size) wwDBComboBox1->addItem(QString::number(size));
    wwDBComboBox1->setFixedWidth(121);
    SpeedButton1 = ui::Button(Panel1, "SpeedButton1", "Print");
    SpeedButton2 = ui::Button(Panel1, "SpeedButton2", "Setup");
    SpeedButton3 = ui::Button(Panel1, "SpeedButton3", "&Cancel");
    // Cancel and both edits start hidden; only F10 in PAYSLIP mode shows the edits again.
    SpeedButton3->hide();
    Edit2 = new QLineEdit("A", Panel1);
    Edit2->setObjectName("Edit2");
    Edit2->hide();
    Edit1 = new QLineEdit("24", Panel1);
    Edit1->setObjectName("Edit1");
    Edit1->hide();
    BitBtn1 = ui::Button(Panel1, "BitBtn1", "&Close");
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, wwDBComboBox1, SpeedButton1, SpeedButton2, SpeedButton3,
                                                      Edit2, Edit1, BitBtn1})
        bar->addWidget(w);
    bar->addStretch();
    top->addWidget(Panel1);

    wwDBRichEdit1 = new QPlainTextEdit(this);
    wwDBRichEdit1->setObjectName("wwDBRichEdit1");
    QFont pane("Courier New");
    pane.setStyleHint(QFont::Monospace);
    pane.setPointSize(9);
    wwDBRichEdit1->setFont(pane);
    // With no wrapping and both scroll bars always on, each report line keeps to one row of the
    // pane, so columns stay aligned.
    wwDBRichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    wwDBRichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    wwDBRichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    top->addWidget(wwDBRichEdit1, 1);

    // The pane's own menu: find a text in the report, and the next one (F3).
    PopupMenu1 = new QMenu(wwDBRichEdit1);
    PopupMenu1->setObjectName("PopupMenu1");
    Find1 = PopupMenu1->addAction("&Find...");
    FindNext1 = PopupMenu1->addAction("Find &Next\tF3");  // F3 itself: keyPressEvent
    connect(Find1, &QAction::triggered, this, &TFormViewer::Find1Click);
    connect(FindNext1, &QAction::triggered, this, &TFormViewer::FindNext1Click);
    // The custom policy replaces the editor's default menu; the requested point is relative to the
    // viewport, which maps it to the screen.
    wwDBRichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(wwDBRichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(wwDBRichEdit1->viewport()->mapToGlobal(at)); });

    // activated fires only when the user picks, not on FormShow's setCurrentText, so opening the
    // viewer never changes the font.
    connect(wwDBComboBox1, &QComboBox::activated, this, &TFormViewer::wwDBComboBox1CloseUp);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFormViewer::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TFormViewer::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TFormViewer::SpeedButton3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

TFormViewer::~TFormViewer() = default;

void TFormViewer::SetLines(const QStringList& lines) { wwDBRichEdit1->setPlainText(lines.join('\n')); }

QStringList TFormViewer::Lines() const
{
    const QString text = wwDBRichEdit1->toPlainText();
    // An empty pane gives no lines, rather than the single empty string that split would return.
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// Rounded so that FormShow can match a picker entry and the BANKDISK print can use a whole point
// size.
int TFormViewer::PaneFontSize() const { return qRound(wwDBRichEdit1->font().pointSizeF()); }

void TFormViewer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; only the program's own show maximises the viewer and reruns FormShow.
    if (!event->spontaneous()) {
        setWindowState(windowState() | Qt::WindowMaximized);
        FormShow();
    }
}

void TFormViewer::FormShow()
{
    // A size that is not among 5 to 14 has no matching entry, and the picker keeps its previous
    // choice.
    wwDBComboBox1->setCurrentText(QString::number(PaneFontSize()));
    if (ViewerMode == "CUSTOM") {
        SpeedButton1->hide();
        SpeedButton2->hide();
    }
    // Read-only is set at show time, after SetLines has filled the pane, so the text is only ever
    // set by code.
    wwDBRichEdit1->setReadOnly(true);
}

void TFormViewer::wwDBComboBox1CloseUp(int index)
{
    // An index of -1 or a non-numeric entry leaves the font unchanged.
    if (index < 0) return;
    bool ok = false;
    const int size = wwDBComboBox1->itemText(index).toInt(&ok);
    if (!ok) return;
    QFont f = wwDBRichEdit1->font();
    f.setPointSize(size);
    wwDBRichEdit1->setFont(f);
}

void TFormViewer::SpeedButton1Click()
{
    setWindowTitle("Report Viewer");
    // In PAYSLIP mode Print does nothing at all.
    if (ViewerMode == "PAYSLIP") return;
    if (ViewerMode == "BANKDISK") {
        PrintViewerText(*printer_);
        return;
    }
    // The pane itself, in Courier New at the size shown, 2 inches in from each edge.
    QFont f = wwDBRichEdit1->font();
    // The family change stays on the pane after the print, and the size chosen in the picker is
    // kept.
    f.setFamily("Courier New");
    wwDBRichEdit1->setFont(f);
    printer_->setDocName(QString());
    printer_->setPageMargins(QMarginsF(50.8, 50.8, 50.8, 50.8), QPageLayout::Millimeter);
    wwDBRichEdit1->print(printer_.get());
}

void TFormViewer::Find1Click()
{
    // The box opens with the last search text; Cancel or an empty answer keeps that text and
    // searches nothing.
    const std::optional<QString> what = ui::CurrentDialogs().Input("Find", "Find what:", findText_);
    if (!what || what->isEmpty()) return;
    findText_ = *what;
    FindNext1Click();
}

void TFormViewer::FindNext1Click()
{
    // Find Next with nothing searched yet asks for a text first.
    if (findText_.isEmpty()) {
        Find1Click();
        return;
    }
    // find searches forward from the cursor and selects the match it finds.
    if (wwDBRichEdit1->find(findText_)) return;
    // Past the last one: from the top once more.
    const QTextCursor was = wwDBRichEdit1->textCursor();
    QTextCursor top = was;
    top.movePosition(QTextCursor::Start);
    wwDBRichEdit1->setTextCursor(top);
    if (wwDBRichEdit1->find(findText_)) return;
    // Nothing found anywhere: the old cursor and selection come back before the message.
    wwDBRichEdit1->setTextCursor(was);
    ui::CurrentDialogs().Information("Search string \"" + findText_ + "\" not found.");
}

void TFormViewer::SpeedButton2Click()
{
    // An accepted dialog stores its choices in printer_, where the following Print clicks of this
    // viewer use them.
    QPrintDialog dialog(printer_.get(), this);
    dialog.exec();
}

void TFormViewer::SpeedButton3Click()
{
    // CancelTag becomes 1 only when the user confirms; this viewer keeps nothing else about the
    // cancel.
    if (ui::CurrentDialogs().Confirm("Cancel Print Job ? ", {}, ui::Icon::Warning)) CancelTag = 1;
}

void TFormViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F3) {
        FindNext1Click();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F10 && ViewerMode == "PAYSLIP") {
        Edit1->show();
        Edit2->show();
        event->accept();
        return;
    }
    // Keys not handled above go to QDialog, so Escape still closes the viewer.
    QDialog::keyPressEvent(event);
}

void TFormViewer::PrintViewerText(QPrinter& printer)
{
    QPainter p;
    // If the printer cannot start, the user sees an error and nothing is printed.
    if (!p.begin(&printer)) {
        ui::CurrentDialogs().Error("The printer could not be started.");
        return;
    }
    QFont f("Courier New");
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(PaneFontSize());
    // The font is bound to the printer so that its metrics follow the printer's resolution, not
    // the screen's.
    p.setFont(QFont(f, &printer));
    const double lineHeight = std::abs(QFontMetricsF(p.font(), &printer).height());
    const int perPage = std::max(13, static_cast<int>(p.viewport().height() / std::max(1.0, lineHeight)));
    const QStringList lines = Lines();
    const auto pages = printing::BankdiskPages(static_cast<int>(lines.size()), perPage);
    for (size_t n = 0; n < pages.size(); ++n) {
        // Every page but the first starts on a new sheet.
        if (n) printer.newPage();
        double y = 3 * lineHeight;  // three empty lines at the top
        for (int i : pages[n]) {
            // drawText puts the baseline at the point, so the ascent is added to place each line's
            // top at y, 3 units in from the left.
            p.drawText(QPointF(3, y + QFontMetricsF(p.font(), &printer).ascent()), lines[i]);
            y += lineHeight;
        }
    }
    p.end();
}
