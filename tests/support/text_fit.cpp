/*
 * Checks a shown window the way a person reads it. A Collector walks every visible descendant,
 * measures each text in the widget's own font against the room its style and ancestors leave, and
 * records a Cut wherever the text needs more pixels than it has. Separate walks find controls that
 * cross or stick out of their container, money cells not written as two-decimal amounts, captions
 * whose "&" is read differently from how it was set, and labels smaller than their size hint.
 * LooksWrong gathers all of these as lines, and ExpectLooksRight fails the test once for each
 * line.
 */
#include "tests/support/text_fit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>

#include <map>
#include <sstream>

#include "platform/ui/grab.h"
#include "platform/ui/grid.h"

namespace testing_ui {

// One cut on one line, such as "Pay" QLabel: "Gross wages" needs 80 px, has 64.
std::ostream& operator<<(std::ostream& os, const Cut& c)
{
    return os << '"' << c.window.toStdString() << "\" " << c.where.toStdString() << ": \"" << c.text.toStdString()
              << "\" needs " << c.needed << " px, has " << c.room;
}

namespace {

// The text as drawn: a single "&" marks the mnemonic and is not shown.
QString Shown(QString text)
{
    // "&&" is parked as a private-use character so the removal of single marks leaves it alone,
    // then restored as one "&": "Save && &Quit" becomes "Save & Quit".
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text;
}

// Multi-line text is as wide as its widest line: "ab\nabcd" measures as "abcd".
int WidestLine(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// Messages use the object name, or the class name when there is none, so an unnamed widget still
// shows what kind it is.
QString Name(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The part of the widget that its ancestors up to the window leave in view, in
// the widget's coordinates.
QRect InView(const QWidget* w, const QWidget* window)
{
    QRect r = w->rect();
    QPoint offset(0, 0);
    // offset holds w's position in the current parent's coordinates, and translating the parent's
    // rect by -offset brings it into w's coordinates. A 120-px-wide w at x 10 in a 100-px-wide
    // parent keeps x 0 to 89, so 90 px.
    for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
        offset += p->pos();
        const QWidget* parent = p->parentWidget();
        if (!parent) break;
        // A page in a scroll area shows whole as the user scrolls it: what is
        // on it is cut only by the page.
        const auto* scroll = parent->parentWidget() ? qobject_cast<const QScrollArea*>(parent->parentWidget()) : nullptr;
        if (scroll && scroll->widget() == p) break;
        r &= parent->rect().translated(-offset);
    }
    return r;
}

bool Shows(const QWidget* w, const QWidget* window)
{
    // A widget clipped or scrolled wholly out of view counts as not showing, even when it is
    // visible.
    return w->isVisibleTo(window) && !InView(w, window).isEmpty();
}

// The plain text a label shows.
QString LabelText(const QLabel* l)
{
    QString text = l->text();
    // Rich text is measured as the plain text it renders, so its tags add no width.
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    // Only a label with a buddy reads "&" as a mnemonic mark, as Captions also assumes.
    return l->buddy() ? Shown(text) : text;
}

// Gathers the cuts of one window. Each check method measures one kind of widget, and Add keeps
// only the texts that overflow. A blank text is never a cut, and needed equal to room fits. Run
// moves its list out, so each Collector runs only once.
class Collector {
public:
    explicit Collector(QWidget& window) : window_(window), title_(window.windowTitle()) {}

    void Add(const QWidget* w, const QString& what, const QString& text, int needed, int room)
    {
        if (text.trimmed().isEmpty() || needed <= room) return;
        // title_ was taken when the collector was made, and every cut is tagged with it.
        cuts_.push_back({title_, Name(w) + (what.isEmpty() ? QString() : " " + what), text, needed, room});
    }

    void Label(QLabel* l)
    {
        // A picture or an empty label has no text that can be cut.
        if (!l->pixmap().isNull() || l->text().isEmpty()) return;
        const QString text = LabelText(l);
        const QFontMetrics fm = l->fontMetrics();
        const int m = l->margin();
        int indent = l->indent();
        // A negative indent means the default, which for a framed label is half the width of an
        // "x", so its text starts that far in.
        if (indent < 0 && l->frameWidth() > 0) indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
        // The room is the contents rect inside the margin, clipped to what the label's ancestors
        // leave in view.
        QRect room = l->contentsRect().adjusted(m, m, -m, -m) & InView(l, &window_);
        room.setLeft(room.left() + std::max(indent, 0));
        if (l->wordWrap()) {
            // Each word fits a line, and the lines the text wraps into fit the height.
            for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                Add(l, "(word)", word, fm.horizontalAdvance(word), room.width());
            // Bounding the text at the room's width with an effectively unlimited height gives the
            // height the wrapped lines take.
            const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
            Add(l, "(height)", text, needed.height(), room.height());
            return;
        }
        Add(l, {}, text, WidestLine(fm, text), room.width());
        const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
        // An unwrapped text needs one font height per line. The +1 allows one pixel, so a 13-px
        // line in a 12-px room is not reported.
        Add(l, "(height)", text, lines * fm.height(), room.height() + 1);
    }

    void Button(QAbstractButton* b)
    {
        const QString text = Shown(b->text());
        if (text.isEmpty()) return;
        const QFontMetrics fm = b->fontMetrics();
        int needed = WidestLine(fm, text);
        // An icon takes its own width plus 4 px between the icon and the text.
        if (!b->icon().isNull()) needed += b->iconSize().width() + 4;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = text;
        // The style's contents rect for the button's kind leaves out a check or radio indicator
        // and the button frame.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<QToolButton*>(b)) contents = QStyle::SE_PushButtonContents;
        QRect room = b->style()->subElementRect(contents, &opt, b);
        // When the style gives no contents rect, the whole button is the room.
        if (room.isEmpty()) room = b->rect();
        room &= InView(b, &window_);
        Add(b, {}, text, needed, room.width());
    }

    void GroupBox(QGroupBox* g)
    {
        const QString text = Shown(g->title());
        if (text.isEmpty()) return;
        // 16 px are added for the title's margins in the frame. A checkable box also adds its
        // indicator width and 6 px of spacing.
        int needed = g->fontMetrics().horizontalAdvance(text) + 16;
        if (g->isCheckable()) needed += g->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, g) + 6;
        Add(g, "(title)", text, needed, InView(g, &window_).width());
    }

    void Combo(QComboBox* c)
    {
        if (c->isEditable()) return;  // an edit box scrolls its text
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        // The room is the edit field only, without the drop-down arrow.
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        const int room = (field & InView(c, &window_)).width();
        // Whichever item the user picks shows in the box.
        for (int i = 0; i < c->count(); ++i)
            Add(c, QString("(item %1)").arg(i), c->itemText(i), c->fontMetrics().horizontalAdvance(c->itemText(i)), room);
    }

    void Tabs(QTabBar* t)
    {
        for (int i = 0; i < t->count(); ++i) {
            if (!t->isTabVisible(i)) continue;
            const QString text = Shown(t->tabText(i));
            // 8 px of padding are allowed, and the room is the tab's own rect as the bar lays it
            // out.
            const int needed = t->fontMetrics().horizontalAdvance(text) + 8;
            Add(t, QString("(tab %1)").arg(i), text, needed, t->tabRect(i).width());
        }
    }

    void Table(QTableView* v)
    {
        const QAbstractItemModel* model = v->model();
        if (!model) return;
        QHeaderView* header = v->horizontalHeader();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // Each cell side gets the focus frame margin plus one pixel.
        const int cellMargin = v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
        // A header that highlights the sections of a selected row draws their titles bold.
        QFont titleFont = header->font();
        if (header->highlightSections()) titleFont.setBold(true);
        const QFontMetrics hfm(titleFont);
        const QFontMetrics cfm(v->font());
        // Every row read, not only those in view: the user scrolls to them.
        const int firstRow = 0, lastRow = std::min(model->rowCount(), 500) - 1;
        for (int col = 0; col < model->columnCount(); ++col) {
            if (v->isColumnHidden(col)) continue;
            const int width = v->columnWidth(col);
            if (header->isVisibleTo(&window_)) {
                const QString title = model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
                Add(header, QString("(column %1 title)").arg(col), title, WidestLine(hfm, title) + 2 * margin, width);
            }
            // The row bound is checked again on every pass. With the 500-row cap, a model of 1200
            // rows is read for rows 0 to 499.
            for (int row = firstRow; row <= lastRow && row < model->rowCount(); ++row) {
                const QModelIndex at = model->index(row, col);
                // A cell covered by an index widget or an open editor shows that widget, not its
                // text.
                if (v->indexWidget(at) || v->isPersistentEditorOpen(at)) continue;
                QString text = at.data(Qt::DisplayRole).toString();
                // A styled delegate's displayText gives the text as the view formats it in its
                // locale.
                if (auto* d = qobject_cast<QStyledItemDelegate*>(v->itemDelegateForIndex(at)))
                    text = d->displayText(at.data(Qt::DisplayRole), v->locale());
                int needed = WidestLine(cfm, text) + 2 * cellMargin;
                // A check box in the cell adds its indicator width and another pair of margins.
                if (at.data(Qt::CheckStateRole).isValid())
                    needed += v->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, v) + 2 * cellMargin;
                Add(v, QString("(row %1, column %2)").arg(row).arg(col), text, needed, width);
            }
        }
    }

    std::vector<Cut> Run()
    {
        const QString title = window_.windowTitle();
        // Only a top-level window has a title bar to measure.
        if (window_.isWindow()) Add(&window_, "(window title)", title, TitleBarWidth(title), window_.width());
        for (QWidget* w : window_.findChildren<QWidget*>()) {
            // Nested top-level windows are windows of their own, and hidden or clipped-away
            // widgets are skipped.
            if (w->isWindow() || !Shows(w, &window_)) continue;
            // The first cast that matches wins, so each widget goes through only one check.
            if (auto* l = qobject_cast<QLabel*>(w)) Label(l);
            else if (auto* b = qobject_cast<QAbstractButton*>(w)) Button(b);
            else if (auto* g = qobject_cast<QGroupBox*>(w)) GroupBox(g);
            else if (auto* c = qobject_cast<QComboBox*>(w)) Combo(c);
            else if (auto* t = qobject_cast<QTabBar*>(w)) Tabs(t);
            else if (auto* v = qobject_cast<QTableView*>(w)) Table(v);
        }
        return std::move(cuts_);
    }

private:
    QWidget& window_;
    QString title_;
    std::vector<Cut> cuts_;
};

}  // namespace

int TitleBarWidth(const QString& title)
{
    // The bold application font stands in for the title bar font. The 100 px for the icon, buttons
    // and margins means a title 200 px wide needs 300 px.
    QFont f = QApplication::font();
    f.setBold(true);
    // A title bar's window icon, three buttons and its margins.
    return QFontMetrics(f).horizontalAdvance(title) + 100;
}

// A fresh Collector is made on every call, because Run moves its results out.
std::vector<Cut> CutTexts(QWidget& window) { return Collector(window).Run(); }

namespace {

// The part of a control a person sees as its own, in its parent's
// coordinates: a plain label's text where its alignment puts it (the rest of
// its box is empty), the whole of any other control.
QRect Seen(const QWidget* w)
{
    auto* l = qobject_cast<const QLabel*>(w);
    // Pictures, framed labels and every widget that is not a label count as their whole geometry.
    if (!l || !l->pixmap().isNull() || l->frameShape() != QFrame::NoFrame) return w->geometry();
    const QString text = LabelText(l);
    if (text.isEmpty()) return {};
    const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
    // The font's bounding rect, taken with the label's alignment and wrap, places the ink inside
    // the contents rect. Moving it by the label's position puts it in the parent's coordinates,
    // and it is then clipped to the label.
    const QRect ink = l->fontMetrics().boundingRect(l->contentsRect(), flags, text);
    return ink.translated(l->pos()) & w->geometry();
}

}  // namespace

std::vector<std::string> LooksWrong(QWidget& window)
{
    std::vector<std::string> out;
    for (const Cut& c : CutTexts(window)) {
        std::ostringstream s;
        s << c;
        out.push_back(s.str());
    }
    // The other checks' lines follow the cuts in a fixed order: overlaps, money cells, ampersands,
    // squeezed labels.
    for (const QString& m : OverlappingControls(window)) out.push_back(m.toStdString());
    for (const QString& m : MoneyCellsOutOfFormat(window)) out.push_back(m.toStdString());
    for (const QString& m : LostAmpersands(window)) out.push_back(m.toStdString());
    for (const QString& m : SqueezedLabels(window)) out.push_back(m.toStdString());
    return out;
}

void ExpectLooksRight(QWidget& window, const QString& name)
{
    // A window never shown has not been laid out: what it would show is unknown.
    ASSERT_TRUE(window.isVisible()) << name.toStdString() << " is not shown";
    // When ASSERT_TRUE fails it returns from this function, so a window that is not shown gets no
    // further checks and no picture.
    for (const std::string& m : LooksWrong(window)) ADD_FAILURE() << m;
    // The picture is written only when the variable is set to something that is not empty.
    const QString dir = qEnvironmentVariable("YEAREND_FORM_PNG_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(ui::GrabToPng(window, dir + "/" + name + ".png")) << name.toStdString();
    }
}

std::vector<QString> MoneyCellsOutOfFormat(QWidget& window)
{
    // A match is a whole amount with exactly two decimals, either plain or with a comma every
    // three digits. "1234.50" and "-1,234.50" pass, while "1234.5" and "12,34.50" do not.
    static const QRegularExpression amount(R"(^-?(\d+|\d{1,3}(,\d{3})+)\.\d\d$)");
    std::vector<QString> out;
    for (ui::DataGrid* grid : window.findChildren<ui::DataGrid*>()) {
        if (!Shows(grid, &window)) continue;
        db::Dataset* ds = grid->dataset();
        // A grid without an active dataset has no fields from which to learn its column types.
        if (!ds || !ds->Active()) continue;
        const auto& columns = grid->gridModel().columns();
        const int firstRow = 0, lastRow = std::min(grid->model()->rowCount(), 500) - 1;
        // The position of a column in the grid model's list is taken as the view's column index.
        for (int col = 0; col < static_cast<int>(columns.size()); ++col) {
            if (grid->isColumnHidden(col)) continue;
            const db::Field* field = ds->FindField(columns[col].field);
            // Only columns whose field is a currency are checked.
            if (!field || field->DataType() != db::FieldType::Currency) continue;
            for (int row = firstRow; row <= lastRow && row < grid->model()->rowCount(); ++row) {
                const QModelIndex at = grid->model()->index(row, col);
                QString text = at.data(Qt::DisplayRole).toString();
                if (auto* d = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(at)))
                    text = d->displayText(at.data(Qt::DisplayRole), grid->locale());
                // A blank cell passes as no value.
                if (text.isEmpty() || amount.match(text).hasMatch()) continue;
                // A price per share asks for more decimals than cents, and gets them.
                if (columns[col].decimals > 2 &&
                    QRegularExpression(QString(R"(^-?(\d+|\d{1,3}(,\d{3})+)\.\d{%1}$)").arg(columns[col].decimals))
                        .match(text)
                        .hasMatch())
                    continue;
                out.push_back(QString("\"%1\" %2 %3 row %4: \"%5\"")
                                  .arg(window.windowTitle(), Name(grid), QString::fromStdString(columns[col].field))
                                  .arg(row)
                                  .arg(text));
            }
        }
    }
    return out;
}

namespace {

// A container whose children are the parts of one control, laid out by it.
bool PartsOfOneControl(const QWidget* w)
{
    // The children of these widgets are placed by the widget itself, so they are never compared
    // with one another. A widget whose parent is a scroll area, such as its viewport, counts too,
    // so the page it holds is not compared with anything.
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QTabWidget*>(w) || qobject_cast<const QToolBar*>(w) ||
           qobject_cast<const QSplitter*>(w) || qobject_cast<const QMenuBar*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           (w->parentWidget() && qobject_cast<const QAbstractScrollArea*>(w->parentWidget()));
}

}  // namespace

std::vector<QString> OverlappingControls(QWidget& window)
{
    std::vector<QString> out;
    // The window itself is the first container, followed by every shown descendant that is not a
    // window of its own.
    std::vector<QWidget*> containers{&window};
    for (QWidget* w : window.findChildren<QWidget*>())
        if (!w->isWindow() && Shows(w, &window)) containers.push_back(w);
    for (QWidget* c : containers) {
        if (PartsOfOneControl(c)) continue;
        std::vector<QWidget*> children;
        for (QObject* o : c->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // Hidden children, separate windows and children whose names start with "qt_" are left
            // out.
            if (!w || w->isWindow() || !w->isVisibleTo(&window) || w->objectName().startsWith("qt_")) continue;
            children.push_back(w);
        }
        for (size_t i = 0; i < children.size(); ++i) {
            const QRect a = Seen(children[i]);
            if (a.isEmpty()) continue;
            // The children of a scroll area's page, which is a widget whose parent's parent is a
            // QScrollArea, are not checked for reaching out of it.
            if (!c->rect().contains(a) && !(c->parentWidget() && qobject_cast<QScrollArea*>(c->parentWidget()->parentWidget())))
                out.push_back(QString("\"%1\" %2 reaches out of %3 (%4,%5 %6 x %7 in %8 x %9)")
                                  .arg(window.windowTitle(), Name(children[i]), Name(c))
                                  .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                                  .arg(c->width()).arg(c->height()));
            // Each pair is compared once: four children give 6 comparisons. An empty Seen rect
            // never intersects anything, so a blank label overlaps nothing.
            for (size_t j = i + 1; j < children.size(); ++j)
                if (a.intersects(Seen(children[j])))
                    out.push_back(QString("\"%1\" %2 and %3 overlap in %4").arg(window.windowTitle(), Name(children[i]),
                                                                                Name(children[j]), Name(c)));
        }
    }
    return out;
}

std::vector<QString> SqueezedLabels(QWidget& window)
{
    std::vector<QString> out;
    for (QLabel* l : window.findChildren<QLabel*>()) {
        if (l->isWindow() || !Shows(l, &window) || l->text().isEmpty() || !l->pixmap().isNull()) continue;
        // A word-wrapped label can take any width, so only its height is checked, against the
        // height its text needs at its present width.
        const QSize hint = l->wordWrap() ? QSize(0, l->heightForWidth(l->width())) : l->sizeHint();
        if (l->width() < hint.width() || l->height() < hint.height())
            out.push_back(QString("\"%1\" the label %2 \"%3\" is %4 x %5, its text asks for %6 x %7")
                              .arg(window.windowTitle(), Name(l), l->text())
                              .arg(l->width()).arg(l->height()).arg(hint.width()).arg(hint.height()));
    }
    return out;
}

std::vector<Caption> Captions(QWidget& window)
{
    std::vector<Caption> out;
    // Blank captions are dropped. "shown" resolves the mnemonic marks only for widgets that read
    // them.
    const auto add = [&](const QWidget* w, const QString& what, const QString& set, bool mnemonic) {
        if (set.trimmed().isEmpty()) return;
        out.push_back({Name(w) + (what.isEmpty() ? QString() : " " + what), set, mnemonic ? Shown(set) : set, mnemonic});
    };
    // A menu is read as its visible actions that are not separators, each as mnemonic text, and
    // nothing else of it is read.
    if (auto* menu = qobject_cast<QMenu*>(&window)) {
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator()) add(menu, "(item)", a->text(), true);
        return out;
    }
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || !Shows(w, &window)) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // A label reads its mnemonic only when it names a box.
            if (l->pixmap().isNull() && !Qt::mightBeRichText(l->text())) add(l, {}, l->text(), l->buddy() != nullptr);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            add(b, {}, b->text(), true);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            add(g, "(title)", g->title(), true);
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i) add(c, QString("(item %1)").arg(i), c->itemText(i), false);
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i)) add(t, QString("(tab %1)").arg(i), t->tabText(i), true);
        } else if (auto* v = qobject_cast<QTableView*>(w)) {
            // Column titles are read only while the header shows.
            if (!v->model() || !v->horizontalHeader()->isVisibleTo(&window)) continue;
            for (int col = 0; col < v->model()->columnCount(); ++col)
                if (!v->isColumnHidden(col))
                    add(v->horizontalHeader(), QString("(column %1 title)").arg(col),
                        v->model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString(), false);
        }
    }
    return out;
}

std::vector<QString> LostAmpersands(QWidget& window)
{
    std::vector<QString> out;
    for (const Caption& c : Captions(window)) {
        bool lost = false;
        if (c.mnemonic) {
            // The set text is walked in order. A "&&" pair is stepped over as a literal "&", and a
            // single "&" at the end or before anything but a letter or digit marks nothing. "Save
            // &" and "&-1" are lost, while "&&Go" and "&Go" are not.
            for (qsizetype i = 0; i < c.set.size(); ++i) {
                if (c.set[i] != QLatin1Char('&')) continue;
                if (i + 1 < c.set.size() && c.set[i + 1] == QLatin1Char('&')) {
                    ++i;
                    continue;
                }
                if (i + 1 >= c.set.size() || !c.set[i + 1].isLetterOrNumber()) lost = true;
            }
        } else {
            // Without mnemonics "&&" shows doubled, while a single "&" shows as itself.
            lost = c.set.contains(QLatin1String("&&"));
        }
        if (lost)
            out.push_back(QString("\"%1\" %2: set as \"%3\", a person reads \"%4\"")
                              .arg(window.windowTitle(), c.where, c.set, c.shown));
    }
    return out;
}

}  // namespace testing_ui
