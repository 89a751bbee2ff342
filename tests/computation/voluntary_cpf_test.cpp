// Voluntary CPF: the monthly rates seeded once for the basis year and the
// next (also with two users at once), the report's lines, totals and
// selections, and both forms, scripted and at the keyboard.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QComboBox>
#include <QPushButton>

#include <thread>

#include "computation/form_vol.h"
#include "computation/form_vol_rpt.h"
#include "computation/voluntary_cpf.h"
#include "platform/db/query.h"
#include "platform/report/preview.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/signin_state.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/cpf_recalc_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/report_fit.h"
#include "tests/support/scripted_dialogs.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using computation::SeedVoluntaryRows;
using computation::TVoluntaryReport;
using computation::VoluntaryReportOptions;

// V1 pays voluntary CPF: his employer 3% of 5,000 (150) every month, he 2%
// (100) from January to June, then no more (his rate changed to 0 in July).
// V2 pays none; V3 contributes but is another user's.
class VoluntaryCpf : public CpfRecalcTest {
protected:
    void SetUp() override
    {
        CpfRecalcTest::SetUp();
        for (const char* no : {"V1", "V2"}) Staff(no);
        Staff("V3", "U2");
        conn.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'ANG SIEW LING', EE_VOLNTRY_FUND = 2, ER_VOLNTRY_FUND = 3 "
                     "WHERE EMP_NO = 'V1'");
        conn.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'BALA KRISHNAN' WHERE EMP_NO = 'V2'");
        conn.Execute("UPDATE EMPLOYEE SET EE_VOLNTRY_FUND = 1, ER_VOLNTRY_FUND = 1 WHERE EMP_NO = 'V3'");
        for (int m = 1; m <= 12; ++m) {
            const bool dec = m == 12;
            Ytd("V1", Period(m), "5000", dec ? "10000" : "0", dec ? "10000" : "0", dec ? "3000" : "1000",
                dec ? "2400" : "800");
            conn.Execute("UPDATE YTDEMPL SET NSPRATE = 150, NSPDAILY = :EE WHERE EMPCODE = 'V1' AND PERIOD = :P",
                         {{"EE", db::Value::Money(Amt(m <= 6 ? "-100" : "0"))}, {"P", db::Value::Text(Period(m))}});
            Ytd("V2", Period(m), "4000", "0", "0", "800", "640");
            Ytd("V3", Period(m), "4000", "0", "0", "800", "640");
            conn.Execute("UPDATE YTDEMPL SET NSPRATE = 40 WHERE EMPCODE = 'V3'");
            conn.Execute("INSERT INTO EMPVOL (EMP_NO, PERIOD, EE_VOL, ER_VOL) VALUES ('V1', :P, :EE, 3)",
                         {{"P", db::Value::Text(Period(m))}, {"EE", db::Value::Money(Amt(m <= 6 ? "2" : "0"))}});
        }
    }
    int64_t VolRows(const char* emp) { return Count(std::string("SELECT COUNT(*) FROM EMPVOL WHERE EMP_NO = '") + emp + "'"); }
    std::string Rate(const char* emp, const char* period, const char* column)
    {
        return Money(std::string("SELECT ") + column + " FROM EMPVOL WHERE EMP_NO = '" + emp + "' AND PERIOD = '" +
                     period + "'")
            .toString2();
    }

    // The lines of the document: each the texts of the named items of one detail line.
    static std::vector<std::vector<QString>> Lines(const report::Document& doc, std::vector<const char*> names)
    {
        std::vector<std::vector<QString>> out;
        for (const report::Page& page : doc.pages) {
            const size_t n = page.ItemsNamed(names[0]).size();
            for (size_t i = 0; i < n; ++i) {
                std::vector<QString> line;
                for (const char* name : names) line.push_back(page.ItemsNamed(name).at(i)->text);
                out.push_back(line);
            }
        }
        return out;
    }
    static VoluntaryReportOptions Range(const char* from, const char* to, const char* period = "DETAIL")
    {
        VoluntaryReportOptions o;
        o.empNo1 = from;
        o.empNo2 = to;
        o.period = period;
        o.companyName = "VELMARIN DEMO PTE LTD";
        o.queryLabel = "Query : MGT";
        return o;
    }
};

TEST_F(VoluntaryCpf, AddSeedsTwentyFourMonthsOnceAtTheStandingRates)
{
    conn.Execute("DELETE FROM EMPVOL");
    const auto first = SeedVoluntaryRows(conn, state, "V1");
    EXPECT_EQ(first.result, run::Result::Completed);
    EXPECT_EQ(first.written, 24);
    EXPECT_EQ(VolRows("V1"), 24);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPVOL WHERE EMP_NO = 'V1' AND PERIOD >= '201301' AND PERIOD <= '201412'"), 24);
    EXPECT_EQ(Rate("V1", "201301", "EE_VOL"), "2.00");
    EXPECT_EQ(Rate("V1", "201412", "ER_VOL"), "3.00");

    EXPECT_EQ(SeedVoluntaryRows(conn, state, "V1").written, 0);
    EXPECT_EQ(VolRows("V1"), 24);

    // A new standing rate reaches only the months deleted beforehand.
    conn.Execute("UPDATE EMPLOYEE SET EE_VOLNTRY_FUND = 4.5 WHERE EMP_NO = 'V1'");
    conn.Execute("DELETE FROM EMPVOL WHERE EMP_NO = 'V1' AND PERIOD = '201305'");
    EXPECT_EQ(SeedVoluntaryRows(conn, state, "V1").written, 1);
    EXPECT_EQ(Rate("V1", "201305", "EE_VOL"), "4.50");
    EXPECT_EQ(Rate("V1", "201306", "EE_VOL"), "2.00");

    // Another user's employee is not his to set up.
    EXPECT_EQ(SeedVoluntaryRows(conn, state, "V3").result, run::Result::Refused);
    EXPECT_EQ(VolRows("V3"), 0);

    EXPECT_EQ(computation::DeleteVoluntaryRows(conn, state, "V1"), 24);
    EXPECT_EQ(VolRows("V1"), 0);
}

// Two users press "Add" for the same employee at the same moment: each month once.
TEST_F(VoluntaryCpf, TwoUsersAddingAtOnceSeedEachMonthOnce)
{
    conn.Execute("DELETE FROM EMPVOL");
    int written[2] = {0, 0};
    std::vector<std::thread> users;
    for (int i = 0; i < 2; ++i)
        users.emplace_back([&, i] {
            db::Connection c;
            testing_db::Connect(c, dir.path(), false);
            written[i] = SeedVoluntaryRows(c, state, "V1").written;
        });
    for (auto& u : users) u.join();
    EXPECT_EQ(written[0] + written[1], 24);
    EXPECT_EQ(VolRows("V1"), 24);
}

TEST_F(VoluntaryCpf, TheYearReportListsTheVoluntaryMonthsWithTheEmployeesTotals)
{
    testing_ui::App();
    TVoluntaryReport rpt(conn, state, Range("V1", "V9"));
    const report::Document doc = rpt.ppReport1.Build();
    ASSERT_FALSE(doc.pages.empty());
    const QString page1 = doc.pages[0].Text();
    for (const char* expected : {"VELMARIN DEMO PTE LTD", "YTD CPF VOLUNTARY REPORT AS AT PERIOD 12", "Query : MGT",
                                 "Vol CPF'ee$", "Vol Total$", "ANG SIEW LING", "Fund/Levy : ", "Actual Fund/Levy :"})
        EXPECT_TRUE(page1.contains(expected)) << expected;
    // V2 contributed nothing and V3 is another user's: only V1, every month.
    EXPECT_EQ(Lines(doc, {"ppDBText1"}), (std::vector<std::vector<QString>>{{"V1"}}));
    const auto lines = Lines(doc, {"ppDBText3", "ppLabel1", "ppLabel2", "ppDBText4", "ppDBText5", "ppDBText6",
                                   "ppDBText7", "ppDBText8", "ppDBText9", "ppDBText10", "ppDBText11"});
    ASSERT_EQ(lines.size(), 12u);
    using L = std::vector<QString>;
    // January: his 100 and the employer's 150 make 250; his CPF, kept negative, prints as he paid it.
    EXPECT_EQ(lines[0], (L{"201301", "2.00%", "3.00%", "5,000.00", "0.00", "0.00", "1,000.00", "800.00", "100.00",
                           "150.00", "250.00"}));
    EXPECT_EQ(lines[11], (L{"201312", "0.00%", "3.00%", "5,000.00", "10,000.00", "10,000.00", "3,000.00", "2,400.00",
                            "0.00", "150.00", "150.00"}));
    // The year: 12 x 5000 OW; 11 x -1000 - 3000 and 11 x 800 + 2400 of CPF;
    // 6 x 100 of his voluntary CPF, 12 x 150 of the employer's, 2400 together.
    EXPECT_EQ(Lines(doc, {"Sum_ppDBText4", "Sum_ppDBText5", "Sum_ppDBText6", "Sum_ppDBText7", "Sum_ppDBText8",
                          "Sum_ppDBText9", "Sum_ppDBText10", "Sum_ppDBText11"}),
              (std::vector<L>{{"60,000.00", "10,000.00", "10,000.00", "14,000.00", "11,200.00", "600.00", "1,800.00",
                               "2,400.00"}}));
    // The class actually applied stands in for the paid one when set.
    EXPECT_EQ(Lines(doc, {"ppDBText17", "ppDBText18"}), (std::vector<L>{{"CLASS1", "CLASS1"}}));

    // "Date :" and "Page :" carry their values right after them, and nothing on the page is cut or overlaps.
    const QString today = QDate::currentDate().toString("dd/MM/yyyy");
    EXPECT_EQ(Lines(doc, {"ppLabel3", "ppSystemVariable1", "ppLabel4", "ppSystemVariable2"}),
              (std::vector<L>{{"Date :", today, "Page :", "1"}}));
    for (const auto& [label, value] : {std::pair{"ppLabel3", "ppSystemVariable1"}, {"ppLabel4", "ppSystemVariable2"}}) {
        const QRectF l = report_fit::Ink(*doc.pages[0].ItemsNamed(label).at(0));
        const QRectF v = report_fit::Ink(*doc.pages[0].ItemsNamed(value).at(0));
        EXPECT_GT(v.left(), l.right()) << value;
        EXPECT_LT(v.left() - l.right(), 4) << value << ": read with its label";
    }
    for (const std::string& f : report_fit::Faults(doc)) ADD_FAILURE() << f;
}

TEST_F(VoluntaryCpf, SelectionsOfTheReport)
{
    testing_ui::App();
    conn.Execute("UPDATE EMPLOYEE SET CATEGORY = 'VOL1' WHERE EMP_NO = 'V1'");
    {
        // Every month of both, with the box unticked; V3 never.
        VoluntaryReportOptions all = Range("A", "Z");
        all.onlyVoluntary = false;
        TVoluntaryReport rpt(conn, state, all);
        const report::Document doc = rpt.ppReport1.Build();
        EXPECT_EQ(Lines(doc, {"ppDBText1", "ppDBText18"}),
                  (std::vector<std::vector<QString>>{{"V1", "VOL1"}, {"V2", "CLASS1"}}));
        EXPECT_EQ(Lines(doc, {"ppDBText3"}).size(), 24u);
    }
    {
        // One month: its lines, no totals.
        TVoluntaryReport rpt(conn, state, Range("V1", "V2", "201307"));
        const report::Document doc = rpt.ppReport1.Build();
        EXPECT_TRUE(doc.pages[0].Text().contains("MONTHLY CPF VOLUNTARY REPORT AS AT PERIOD 07"));
        EXPECT_EQ(Lines(doc, {"ppDBText3", "ppLabel1", "ppDBText11"}),
                  (std::vector<std::vector<QString>>{{"201307", "0.00%", "150.00"}}));
        EXPECT_TRUE(Lines(doc, {"Sum_ppDBText11"}).empty());
    }
    {
        // The user's selection narrows the report too.
        state.QueryFilterSql = " and (EMPLOYEE.EMP_NO = 'V2')";
        VoluntaryReportOptions all = Range("A", "Z");
        all.onlyVoluntary = false;
        TVoluntaryReport rpt(conn, state, all);
        EXPECT_EQ(Lines(rpt.ppReport1.Build(), {"ppDBText1"}), (std::vector<std::vector<QString>>{{"V2"}}));
    }
    testing_run::RecordingReporter reporter;
    const auto out = computation::RunVoluntaryReport(conn, state, Range("V2", "V1"), reporter);
    EXPECT_EQ(out.result, run::Result::Refused);
    EXPECT_EQ(reporter.Texts(), (std::vector<std::string>{"Invalid Employee code Range !"}));
}

// ---- The set-up form -------------------------------------------------------------------

class VoluntaryForms : public VoluntaryCpf {
protected:
    void SetUp() override
    {
        testing_ui::App();
        VoluntaryCpf::SetUp();
        conn.Execute("DELETE FROM EMPVOL");
    }
    static std::vector<std::string> Listed(QComboBox* box)
    {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
        return out;
    }
};

TEST_F(VoluntaryForms, TheSetUpListsTheUsersEmployeesAndTheCheckBoxNarrowsThem)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    TFormVol form(conn, state);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Employee Voluntary Contribution Setup");
    EXPECT_EQ(Listed(form.wwDBLookupComboNo), (std::vector<std::string>{"V1", "V2"}));
    EXPECT_EQ(form.CurrentEmployee(), "V1");
    EXPECT_EQ(form.wwDBLookupComboName->currentText(), "ANG SIEW LING");

    form.BitBtnNext->click();
    EXPECT_EQ(form.CurrentEmployee(), "V2");
    form.CheckBox1->click();
    EXPECT_EQ(Listed(form.wwDBLookupComboNo), (std::vector<std::string>{"V1"}));
    EXPECT_EQ(form.CurrentEmployee(), "V1");

    form.BitBtn1->click();
    form.wwDBGrid1->gridModel().FetchAll();
    EXPECT_EQ(form.wwDBGrid1->gridModel().rowCount(), 24);
    EXPECT_EQ(form.wwDBGrid1->gridModel().Text(0, 1), "2.00");
    // The month's rate is edited in the grid; the period is not.
    ASSERT_TRUE(form.wwDBGrid1->gridModel().SetCellText(6, 1, "0"));
    EXPECT_EQ(Rate("V1", "201307", "EE_VOL"), "0.00");
    EXPECT_FALSE(form.wwDBGrid1->gridModel().SetCellText(6, 0, "201399"));

    answers.Reply(ui::Answer::No).Reply(ui::Answer::Yes);
    form.BitBtn3->click();
    EXPECT_EQ(answers.texts().back(), "Delete record ?");
    EXPECT_EQ(VolRows("V1"), 24);
    form.BitBtn3->click();
    EXPECT_EQ(VolRows("V1"), 0);
    EXPECT_EQ(form.wwDBGrid1->gridModel().rowCount(), 0);
}

// At the keyboard: "Add", then "Delete" answered Yes on the real box.
TEST_F(VoluntaryForms, AtTheKeyboardAddThenDelete)
{
    TFormVol form(conn, state);
    testing_ui::RealUser user;
    user.Click("Employee Voluntary Contribution Setup", "Add")
        .When([&] { return VolRows("V1") == 24; })
        .Click("Employee Voluntary Contribution Setup", "Delete")
        .Answer("Delete record ?", QMessageBox::Yes)
        .When([&] { return VolRows("V1") == 0; })
        .Click("Employee Voluntary Contribution Setup", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(VolRows("V1"), 0);
    EXPECT_EQ(VolRows("V2"), 0);
}

// At the keyboard on the report form: a range the wrong way round is refused
// with the real box; the right way round previews the report.
TEST_F(VoluntaryForms, AtTheKeyboardTheReportRefusesAReversedRangeThenPreviews)
{
    TFormVolRpt form(conn, state);
    form.REPORT = "VELMARIN DEMO PTE LTD";
    form.ppLabelQuery = "Query : ";
    EXPECT_EQ(form.wwDBLookupComboEmp1->currentText(), "V1");
    EXPECT_EQ(form.wwDBLookupComboEmp2->currentText(), "V2");
    EXPECT_EQ(form.wwDBComboBox1->currentText(), "DETAIL");
    EXPECT_EQ(form.wwDBComboBox1->count(), 13);
    EXPECT_TRUE(form.CheckBox1->isChecked());
    form.wwDBLookupComboEmp1->setCurrentIndex(1);
    form.wwDBLookupComboEmp2->setCurrentIndex(0);

    report::Document previewed;
    testing_ui::RealUser user;
    user.Click("CPF Voluntary Report", "&Preview")
        .Answer("Invalid Employee code Range !", QMessageBox::Ok)
        .When([&] { return QApplication::activeModalWidget() == &form; })
        .When([&] {
            form.wwDBLookupComboEmp1->setCurrentIndex(0);
            form.wwDBLookupComboEmp2->setCurrentIndex(1);
            form.wwDBLookupComboEmp2->setFocus();
            return true;
        })
        // Enter in a range box previews, as the default button.
        .PressKey("CPF Voluntary Report", Qt::Key_Return, Qt::NoModifier, true)
        .When([&] {
            auto* preview = qobject_cast<report::PreviewWindow*>(QApplication::activeModalWidget());
            if (!preview) return false;
            previewed = preview->document();
            QTimer::singleShot(0, preview, &QDialog::accept);
            return true;
        })
        .When([&] { return QApplication::activeModalWidget() == &form; })
        .Click("CPF Voluntary Report", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0], "Invalid Employee code Range !");
    ASSERT_FALSE(previewed.pages.empty());
    EXPECT_EQ(previewed.name, "CPF Voluntary Report");
    EXPECT_TRUE(previewed.pages[0].Text().contains("ANG SIEW LING"));
}

}  // namespace

// A view-only user looks at the rates and changes none: his typing in the
// grid stores nothing, "Add" and "Delete" are held by the write rule and his
// clicks on them write nothing. The same typing by a user who may write
// changes the month, so the keys do reach the cell.
TEST_F(VoluntaryForms, AViewOnlyUserCanChangeNothingAtTheKeyboard)
{
    SeedVoluntaryRows(conn, state, "V1");
    conn.Execute("DELETE FROM EMPVOL WHERE EMP_NO = 'V1' AND PERIOD = '201312'");  // "Add" would put it back
    const QString title = "Employee Voluntary Contribution Setup";
    auto session = [&](bool viewOnly) {
        state.ViewDataFlag = viewOnly ? "T" : "N";
        TFormVol form(conn, state);
        testing_ui::RealUser user;
        user.ClickAt(title, [](QWidget& w) { return testing_ui::CellPoint(w, "wwDBGrid1", 0, 1); })
            .Type(title, "7")
            .PressKey(title, Qt::Key_Return)
            .PressKey(title, Qt::Key_Down);
        if (viewOnly) user.ClickOn(title, form.BitBtn1).ClickOn(title, form.BitBtn3);
        user.CloseWindow(title);
        form.exec();
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_FALSE(user.GaveUp());
        if (viewOnly) {
            EXPECT_TRUE(user.Boxes().empty()) << user.Boxes().front().toStdString();
            for (QPushButton* b : {form.BitBtn1, form.BitBtn3}) {
                EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
                EXPECT_EQ(b->toolTip(), shell::kViewOnlyTip);
            }
        }
    };
    session(true);
    EXPECT_EQ(Rate("V1", "201301", "EE_VOL"), "2.00");
    EXPECT_EQ(VolRows("V1"), 23);
    session(false);
    EXPECT_EQ(Rate("V1", "201301", "EE_VOL"), "7.00");
}
