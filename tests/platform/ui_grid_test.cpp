// The data-aware grid over a real table in a temporary database, shown offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grab.h"
#include "platform/ui/grid.h"
#include "test_db.h"
#include "ui_test_app.h"
#include "tests/support/scripted_dialogs.h"

using db::Value;

namespace {

// Fill gives row i the name kNames[(i - 1) % 10], so among the 30 rows each name appears three
// times: for example "Kumar Raj" at E004, E014 and E024, and "Tan Ah Kow" at E001, E011 and E021.
const char* const kNames[] = {"Tan Ah Kow", "Lim Mei Ling", "Smith John", "Kumar Raj", "Ong Boon Hock",
                              "Wong Siew Lan", "Ahmad Ismail", "Lee Kok Wah", "Goh Hui Min", "Chua Beng"};

// A small form: a search box over a grid of employees.
struct StaffForm : QWidget {
    QLineEdit* EditSearch = new QLineEdit(this);
    ui::DataGrid* wwDBGrid1 = new ui::DataGrid(this);
    explicit StaffForm(db::Dataset& ds)
    {
        setWindowTitle("Employees");
        auto* l = new QVBoxLayout(this);
        l->addWidget(new QLabel("Search Name :", this));
        l->addWidget(EditSearch);
        l->addWidget(wwDBGrid1);
        wwDBGrid1->SetMultiSelect(true);
        wwDBGrid1->SetBoldTitles(true);
        wwDBGrid1->SetDataset(&ds);
        // Each column gives its field, title, width in characters, whether it is read-only and its
        // decimals: a "~" in a title becomes a line break, EMP_NO cannot be edited, and SALARY
        // shows two decimals.
        wwDBGrid1->SetColumns({{"EMP_NO", "Emp No", 8, true},
                               {"EMP_NAME", "Employee~Name", 20},
                               {"SALARY", "Salary", 10, false, 2}});
        // IncrementalSearch matches against EMP_NAME, and ConnectIncrementalSearch runs a search
        // on every change to the edit box's text.
        wwDBGrid1->SetSearchField("EMP_NAME");
        ui::ConnectIncrementalSearch(*EditSearch, *wwDBGrid1);
        resize(420, 300);
    }
};

// Members are built in declaration order and destroyed in reverse: the database place comes before
// the connection, the table goes before the connection, and answers already exists when installed
// refers to it.
struct UiGrid : ::testing::Test {
    testing_db::TempDb dir;
    db::Connection c;
    std::unique_ptr<db::Table> t;
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};

    void SetUp() override
    {
        testing_ui::App();
        testing_db::Connect(c, dir.path());
        db::TableDef d;
        d.name = "STAFF";
        d.text("EMP_NO", 12).text("EMP_NAME", 40).money("SALARY");
        d.key("EMP_NO");
        db::CreateTable(c, d);
        Fill(30);
        t = std::make_unique<db::Table>(c, "STAFF");
        // Ordering by the primary key keeps the rows in EMP_NO order, so row r holds E00(r+1),
        // which the tests below rely on.
        t->SetIndexName("PRIMARY");
        t->Open();
    }
    // Inserts n rows in one transaction: i = 7 gives EMP_NO "E007", name "Ahmad Ismail" and salary
    // 1007.5.
    void Fill(int n)
    {
        c.BeginTransaction();
        for (int i = 1; i <= n; ++i) {
            char no[8];
            std::snprintf(no, sizeof no, "E%03d", i);
            c.Execute("INSERT INTO STAFF (EMP_NO, EMP_NAME, SALARY) VALUES (:NO, :NAME, :SAL)",
                      {{"NO", Value::Text(no)}, {"NAME", Value::Text(kNames[(i - 1) % 10])},
                       {"SAL", Value::Real(1000 + i + 0.5)}});
        }
        c.Commit();
    }
    std::string EmpNo() { return t->FieldByName("EMP_NO").AsString(); }
};

// Scrolls the row into view first so its cell rectangle lies inside the viewport, then sends a
// press and a release at the centre of column 1, carrying the modifiers so that Ctrl toggles a
// mark.
void Click(ui::DataGrid& g, int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    g.scrollTo(g.model()->index(row, 1));
    QPoint at = g.visualRect(g.model()->index(row, 1)).center();
    QPoint global = g.viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, mods);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(g.viewport(), &press);
    QApplication::sendEvent(g.viewport(), &release);
}

}  // namespace

TEST_F(UiGrid, ShowsColumnsAndFollowsTheCursorBothWays)
{
    StaffForm f(*t);
    f.show();
    ui::DataGrid& g = *f.wwDBGrid1;
    auto& m = g.gridModel();
    // The "~" of the designed title shows as a line break.
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Employee\nName");
    EXPECT_TRUE(g.horizontalHeader()->font().bold());
    EXPECT_GT(g.columnWidth(1), g.columnWidth(0));  // 20 characters against 8
    EXPECT_EQ(m.Text(0, 0), "E001");
    // 1000 + 1 + 0.5 shown with two decimals, and right-aligned like other amounts.
    EXPECT_EQ(m.Text(0, 2), "1001.50");
    EXPECT_EQ(m.data(m.index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);

    // Moving the dataset moves the grid: E007 is row 6.
    ASSERT_TRUE(t->FindKey({Value::Text("E007")}));
    EXPECT_EQ(g.currentIndex().row(), 6);

    // And a click moves the dataset: row 3 is E004.
    Click(g, 3);
    EXPECT_EQ(EmpNo(), "E004");
    EXPECT_EQ(m.CurrentRow(), 3);
}

TEST_F(UiGrid, ColumnsWidenToShowTheirTitlesAndTextsWholeButKeepAWidthTheUserSet)
{
    // A code column designed two characters wide, under a long title, with
    // upper-case codes wider than its design; a name column designed wider
    // than its names.
    c.Execute("UPDATE STAFF SET EMP_NO = 'WORKPERMIT7' WHERE EMP_NO = 'E007'");
    db::Table staff(c, "STAFF");
    staff.SetIndexName("PRIMARY");
    staff.Open();
    ui::DataGrid g;
    g.SetBoldTitles(true);
    g.SetDataset(&staff);
    g.SetColumns({{"EMP_NO", "Terminated on", 2}, {"EMP_NAME", "Name", 40}});
    g.show();
    const QFontMetrics cells = g.fontMetrics(), titles(g.horizontalHeader()->font());
    EXPECT_GT(g.columnWidth(0), titles.horizontalAdvance("Terminated on"));
    EXPECT_GT(g.columnWidth(0), cells.horizontalAdvance("WORKPERMIT7"));
    // A designed width of 40 characters at the average character width plus 8 pixels; the column
    // is not narrowed below it.
    EXPECT_EQ(g.columnWidth(1), 40 * cells.averageCharWidth() + 8);  // its design: never narrower

    // A longer text arriving later widens the column; one the user sized stays as he left it.
    g.horizontalHeader()->resizeSection(1, 60);
    ASSERT_TRUE(staff.FindKey({Value::Text("E001")}));
    staff.Edit();
    staff.FieldByName("EMP_NO").SetAsString("E001");
    staff.FieldByName("EMP_NAME").SetAsString("Muhammad Abdul Rahman bin Haji Ismail Yusof");
    staff.Post();
    // Makes the model take in the posted change now, before the widths are checked.
    g.gridModel().CheckNow();
    EXPECT_EQ(g.columnWidth(1), 60);
    ASSERT_TRUE(staff.FindKey({Value::Text("E002")}));
    staff.Edit();
    staff.FieldByName("EMP_NO").SetAsString("WMWMWMWMWMWM");  // the widest code there is
    staff.Post();
    g.gridModel().CheckNow();
    EXPECT_GT(g.columnWidth(0), cells.horizontalAdvance("WMWMWMWMWMWM"));
}

// A post that makes the rows be read again (the dataset reopened after it, as
// some forms do) takes the editor away while it is being closed: no complaint
// about an editor that does not belong to the view.
TEST_F(UiGrid, AnEditWhosePostReadsTheRowsAgainClosesItsEditorQuietly)
{
    // Static so that the capture-less message handler, a plain function pointer, can reach it;
    // cleared because a static outlives a single run.
    static QStringList warnings;
    warnings.clear();
    StaffForm f(*t);
    // Every post closes and reopens the dataset and returns to the same bookmark, so the rows are
    // read again while the grid's editor is still closing.
    t->AfterPost = [](db::Dataset& ds) {
        const db::Bookmark here = ds.GetBookmark();
        ds.Close();
        ds.Open();
        ds.GotoBookmark(here);
    };
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ui::DataGrid& g = *f.wwDBGrid1;
    // Collects every Qt message sent during the edits; the old handler is put back before the
    // checks.
    const auto old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { warnings << m; });
    for (int row = 0; row < 3; ++row) {
        g.setCurrentIndex(g.model()->index(row, 1));
        g.setFocus();
        // F2 opens the editor, End moves to the end of the text, " Jr" is typed and Return commits
        // the edit, once for each of the first three rows.
        QTest::keyClick(f.windowHandle(), Qt::Key_F2);
        QTest::keyClick(f.windowHandle(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), " Jr");
        QTest::keyClick(f.windowHandle(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    qInstallMessageHandler(old);
    t->AfterPost = nullptr;
    for (const QString& w : warnings) EXPECT_FALSE(w.contains("does not belong")) << w.toStdString();
    t->First();
    // The first edit was posted in spite of the reopening.
    EXPECT_EQ(t->FieldByName("EMP_NAME").AsString(), "Tan Ah Kow Jr");
}

TEST_F(UiGrid, ValuesThatDoNotReadAsTheirTypeShowBlank)
{
    // As another program may store them: an amount of infinity, text in a money column.
    const auto put = [&] {
        // HUGE_VAL is positive infinity; E003's salary gets text instead of a number.
        c.Execute("UPDATE STAFF SET SALARY = :S WHERE EMP_NO = 'E002'", {{"S", Value::Real(HUGE_VAL)}});
        c.Execute("UPDATE STAFF SET SALARY = :S WHERE EMP_NO = 'E003'", {{"S", Value::Text("n/a")}});
    };
    // The server engine refuses both writes, so only the embedded engine goes on to the display
    // checks.
    if (testing_db::OnServer()) {
        // The server's money column holds neither.
        EXPECT_THROW(put(), db::Error);
        return;
    }
    put();
    t->First();
    StaffForm f(*t);
    f.show();
    auto& m = f.wwDBGrid1->gridModel();
    EXPECT_EQ(m.Text(0, 2), "1001.50");
    EXPECT_EQ(m.Text(1, 2), "");
    EXPECT_EQ(m.Text(2, 2), "");
    EXPECT_EQ(m.Text(1, 1), kNames[1]);  // the rest of the row is there
    EXPECT_EQ(m.Text(3, 2), "1004.50");
    // Unreadable values show blank without raising an error box.
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(UiGrid, MarkedRowsComeBackInTheOrderTheUserMarkedThem)
{
    StaffForm f(*t);
    f.show();
    ui::DataGrid& g = *f.wwDBGrid1;
    // Ctrl-clicks mark rows 4, 1 and 9, that is E005, E002 and E010, in that order.
    Click(g, 4, Qt::ControlModifier);
    Click(g, 1, Qt::ControlModifier);
    Click(g, 9, Qt::ControlModifier);

    ASSERT_EQ(g.SelectedCount(), 3);
    std::vector<std::string> walked;
    t->DisableControls();
    for (int i = 0; i < g.SelectedCount(); ++i) {
        g.GotoSelected(i);
        walked.push_back(EmpNo());
    }
    t->EnableControls();
    EXPECT_EQ(walked, (std::vector<std::string>{"E005", "E002", "E010"}));
    EXPECT_EQ(EmpNo(), "E010");  // the dataset stays on the last marked row

    // Clicking row 1 again unmarks E002; the rows at 4 and 9 keep their order.
    Click(g, 1, Qt::ControlModifier);  // unmarking keeps the others in their order
    ASSERT_EQ(g.SelectedCount(), 2);
    EXPECT_EQ(g.SelectedBookmarks()[0], g.gridModel().BookmarkAt(4));
    EXPECT_EQ(g.SelectedBookmarks()[1], g.gridModel().BookmarkAt(9));
}

TEST_F(UiGrid, EditsWriteThroughTheDatasetAndErrorsGoToTheDialogs)
{
    StaffForm f(*t);
    f.show();
    auto& m = f.wwDBGrid1->gridModel();
    // A cell edit goes through the dataset to the table, as the separate query below confirms.
    EXPECT_TRUE(m.setData(m.index(2, 1), "SMITH JANE"));
    // 2500.255 is shown rounded to two decimals as 2500.26, while the stored currency's raw value
    // 25002550 keeps four decimal places, 2500.2550.
    EXPECT_TRUE(m.setData(m.index(2, 2), "2500.255"));
    EXPECT_EQ(m.Text(2, 1), "SMITH JANE");
    EXPECT_EQ(m.Text(2, 2), "2500.26");
    db::Query q(c);
    q.SetSql("SELECT EMP_NAME, SALARY FROM STAFF WHERE EMP_NO = 'E003'");
    q.Open();
    EXPECT_EQ(q.FieldByName("EMP_NAME").AsString(), "SMITH JANE");
    EXPECT_EQ(q.FieldByName("SALARY").AsCurrency().raw(), 25002550);

    EXPECT_FALSE(m.flags(m.index(2, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.setData(m.index(2, 0), "X999"));  // read-only column

    // Text that is not a number fails: one error box goes to the scripted dialogs, the edit is
    // cancelled, and the cell keeps its earlier value.
    EXPECT_FALSE(m.setData(m.index(2, 2), "abc"));
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].icon, ui::Icon::Error);
    EXPECT_EQ(t->GetState(), db::Dataset::State::Browse);  // the failed edit was cancelled
    EXPECT_EQ(m.Text(2, 2), "2500.26");
}

TEST_F(UiGrid, IncrementalSearchFindsAPrefixWithoutRegardToCase)
{
    StaffForm f(*t);
    f.show();
    f.EditSearch->setFocus();
    f.EditSearch->setText("");
    // Each key typed into the box searches again; after "sm" the first name that starts that way
    // regardless of case is "Smith John", which is E003 at row 2.
    QKeyEvent s(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    QApplication::sendEvent(f.EditSearch, &s);
    QKeyEvent m(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, "m");
    QApplication::sendEvent(f.EditSearch, &m);
    EXPECT_EQ(f.EditSearch->text(), "sm");
    EXPECT_EQ(EmpNo(), "E003");
    EXPECT_EQ(f.wwDBGrid1->currentIndex().row(), 2);

    // "goh h" first matches "Goh Hui Min" at E009, the lowest of E009, E019 and E029 in key order.
    EXPECT_TRUE(f.wwDBGrid1->IncrementalSearch("goh h"));
    EXPECT_EQ(EmpNo(), "E009");
    EXPECT_FALSE(f.wwDBGrid1->IncrementalSearch("Zz"));
    EXPECT_EQ(EmpNo(), "E009");  // not found: stays put
}

TEST_F(UiGrid, ReadsRowsInChunksWithoutDisturbingTheCursor)
{
    int scrolled = 0;
    // Counts the dataset's moves, to show that reading rows for the model does not fire
    // AfterScroll.
    t->AfterScroll = [&](db::Dataset&) { ++scrolled; };
    ui::DatasetModel m;
    // With chunks of 8, the model first reads 8 rows and still reports that more may follow.
    m.SetChunkSize(8);
    m.SetDataset(t.get());
    m.SetColumns({{"EMP_NO", "No", 8}});
    EXPECT_EQ(m.rowCount(), 8);
    EXPECT_TRUE(m.canFetchMore({}));
    EXPECT_EQ(scrolled, 0);  // reading rows is not the user scrolling
    EXPECT_EQ(EmpNo(), "E001");
    EXPECT_TRUE(t->Bof());

    // Last moves the dataset to E030 with one AfterScroll, and the model reads forward until row
    // 29 holds that record.
    t->Last();  // the grid follows, reading up to the record
    EXPECT_EQ(scrolled, 1);
    EXPECT_EQ(m.CurrentRow(), 29);
    EXPECT_EQ(m.Text(29, 0), "E030");
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(EmpNo(), "E030");
    // The model knows there are no more rows only after trying to read past row 29; this fires no
    // AfterScroll and the dataset stays at its end.
    m.fetchMore({});  // only a read past the last row tells that it was the last
    EXPECT_EQ(m.rowCount(), 30);
    EXPECT_FALSE(m.canFetchMore({}));
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(scrolled, 1);
}

TEST_F(UiGrid, SeesRowsDeletedAndAppendedThroughTheDataset)
{
    ui::DatasetModel m;
    m.SetDataset(t.get());
    m.SetColumns({{"EMP_NO", "No", 8}, {"EMP_NAME", "Name", 20}});
    ASSERT_EQ(m.rowCount(), 30);

    // Deleting E002 at row 1; after CheckNow, E003 takes its row and is the current one.
    ASSERT_TRUE(t->FindKey({Value::Text("E002")}));
    t->Delete();
    m.CheckNow();
    EXPECT_EQ(m.rowCount(), 29);
    EXPECT_EQ(m.Text(1, 0), "E003");
    EXPECT_EQ(m.CurrentRow(), 1);

    // "E0025" sorts between E001 and E003 in key order, so the new row lands at row 1, with E003
    // right after it; the model sees it with no CheckNow.
    t->Append();
    t->FieldByName("EMP_NO").SetAsString("E0025");
    t->FieldByName("EMP_NAME").SetAsString("New Hire");
    t->Post();
    EXPECT_EQ(m.rowCount(), 30);
    EXPECT_EQ(m.Text(m.CurrentRow(), 1), "New Hire");
    EXPECT_EQ(m.Text(m.CurrentRow() + 1, 0), "E003");  // in key order

    // A direct SQL write does not pass through the dataset; Refresh reads the rows again so row 29
    // shows it.
    c.Execute("UPDATE STAFF SET EMP_NAME = 'Renamed' WHERE EMP_NO = 'E030'");  // behind the dataset's back
    m.Refresh();
    EXPECT_EQ(m.Text(29, 1), "Renamed");
}

TEST_F(UiGrid, QueryReopenedOnOtherRowsIsShownAfresh)
{
    db::Query q(c);
    // "Kumar Raj" matches E004, E014 and E024.
    q.SetSql("SELECT EMP_NO, EMP_NAME FROM STAFF WHERE EMP_NAME = :NAME ORDER BY EMP_NO");
    q.ParamByName("NAME").SetAsString("Kumar Raj");
    q.Open();
    ui::DatasetModel m;
    m.SetDataset(&q);
    m.SetColumns({{"EMP_NO", "No", 8}});
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.Text(2, 0), "E024");

    q.Close();
    q.ParamByName("NAME").SetAsString("Tan Ah Kow");
    q.Open();
    // After the query is reopened for "Tan Ah Kow" (E001, E011, E021), CheckNow makes the model
    // show the new rows.
    m.CheckNow();
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.Text(0, 0), "E001");
    EXPECT_EQ(m.Text(2, 0), "E021");
}

TEST_F(UiGrid, DatasetDestroyedFirstDetachesTheGrid)
{
    ui::DataGrid g;
    g.SetDataset(t.get());
    g.SetColumns({{"EMP_NO", "No", 8}});
    EXPECT_EQ(g.gridModel().rowCount(), 30);
    // Destroying the table while the grid lives makes the grid drop its pointer and show no rows.
    t.reset();
    EXPECT_EQ(g.dataset(), nullptr);
    EXPECT_EQ(g.gridModel().rowCount(), 0);
}

// A form never shown is laid out before its picture is taken: the PNG is the
// form as the screen shows it, not its controls piled at the top left.
TEST_F(UiGrid, APictureOfAFormNeverShownShowsItLaidOutAsOnTheScreen)
{
    // folder() is a private folder for files on either engine, even when the database is a server
    // schema.
    const std::string path = dir.folder() + "/staff.png";
    StaffForm hidden(*t);
    ASSERT_TRUE(ui::GrabToPng(hidden, QString::fromStdString(path)));
    const QImage picture(QString::fromStdString(path), "PNG");
    // The PNG's pixel size is the widget's size times its device pixel ratio.
    EXPECT_EQ(picture.size(), hidden.size() * hidden.devicePixelRatio());

    StaffForm shown(*t);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // The hidden form's controls sit exactly where those of a form that was shown sit.
    EXPECT_EQ(hidden.EditSearch->geometry(), shown.EditSearch->geometry());
    EXPECT_EQ(hidden.wwDBGrid1->geometry(), shown.wwDBGrid1->geometry());
}
