// The nationality code set-up: each company nationality code (CODE rows of
// category NAT) carries in N1CLAIM the tax authority's three-character code,
// which the submission files write for every employee. Opening the form fills
// the missing ones it can from the proposals in IR8ACODE; the user picks the
// rest from the authority's list (IRAS_NAT_2007). The two generator dialogs run
// it as their first pre-check and refuse to go on while a code the user's
// employees carry is still unmapped.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/signin_state.h"

class QLabel;
class QPushButton;
class QStandardItemModel;
class QStyledItemDelegate;

namespace ui {
class DataGrid;
}

class TFormCodeSetup : public QDialog {
    Q_OBJECT
public:
    // Runs the create step (FormCreate) at once, so that AdsQuery1 already
    // counts what it could map. The state is read, not kept beyond the form.
    TFormCodeSetup(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormCodeSetup() override;

    // The generator dialogs' pre-check, whole: creates the form, counts the
    // unmapped codes, and when there are any says so and shows the form
    // modally, then counts again. True when the run may go on; false after
    // "Please setup the IRAS code to continue the IRAS submission!" or when
    // the count itself failed (its message shown): a check that cannot run
    // must not let the run pass.
    static bool CheckBeforeSubmission(db::Connection& conn, const shell::TSignInState& state);

    // Reopens AdsQuery1 and returns its row count: the category NAT codes that
    // an employee in the user's scope carries and that have no IRAS code, or
    // one that is not in the authority's list. Throws db::Error when the
    // statement fails.
    int64_t OpenAdsQuery1();

    // Live query over the category NAT codes in code order; the grid's rows.
    db::Query wwTableCode;
    // The codes the pre-check stops on (see OpenAdsQuery1); statement and
    // parameters are set by FormCreate, so the dialogs only open it.
    db::Query AdsQuery1;
    // IR8ACODE on NATIONAL_CODE: the proposed IRAS code of a company code.
    db::Table adstblNATCODE;
    // The authority's list in country order: what the lookup offers.
    db::Query AdsTable_IRAS_NAT_2007;

    QLabel* Label1;
    ui::DataGrid* wwDBGrid1;
    QStyledItemDelegate* wdblkpcmbdlgN1CLAIM;  // the IRASCODE column's lookup editor
    QPushButton* BitBtn1;                      // "Close"

    // Opens the datasets and maps every empty N1CLAIM that IR8ACODE proposes a
    // listed code for. A proposal not in the list is left unmapped and named
    // in one message; any other error is shown and the form opens all the same.
    void FormCreate();
    // Posts a row still being edited. A refused row is shown, put back as it
    // was stored, and the form stays open (false).
    bool GTForm1GTOnCloseQuery();
    // The check of every post of wwTableCode: an IRAS code must be a code of
    // the authority's list, found by key; an empty one clears the mapping.
    // Throws db::Error with the message the user sees.
    void wwTableCodeBeforePost(db::Dataset& ds);

    // What a text typed or picked in the IRASCODE editor stands for: a listed
    // code as it is, the code at the front of a picked "code nationality
    // (country)" line, or the one code whose nationality or country it names
    // (any case). Anything else comes back trimmed, for the check to refuse.
    std::string ResolveIrasCode(const QString& typed) const;
    // The authority's list as the editor shows it: code, nationality, country,
    // and the line typing searches.
    QStandardItemModel& LookupList() { return *lookupList_; }

public slots:
    void reject() override;

private:
    struct Listed {
        std::string code, nationality, country;
    };

    void ReadList();
    void PrepareAdsQuery1();
    void CalcNationality(db::Dataset& ds);

    const shell::TSignInState& state_;
    db::Connection& conn_;
    db::Table natByCode_;  // IRAS_NAT_2007 on IRAS_NAT_CODE, for the keyed check
    std::vector<Listed> list_;
    std::unordered_map<std::string, std::string> nationalityOf_;
    QStandardItemModel* lookupList_;
};
