// The basis year's row of IR8APARA as the parameter form makes it: appended
// when missing with the previous year's organisation and payer-ID types and
// every flag off, then its empty fields given their defaults. The parameter
// form and the global allowance form both make it here.
#pragma once

namespace db {
class Table;
}

namespace shell {

struct TSignInState;

// Puts the table (open on its primary index) on the basis year's row,
// appending it when missing; true when it was appended. Another user making
// the row at the same moment is no error: his row is taken.
bool EnsureYearParameterRow(db::Table& para, const TSignInState& state);

// The row the table stands on gets the defaults of its empty fields (bonus
// and director-fee declaration dates, NS pay code, organisation type,
// commission and bonus periods, the year-boundary bonus flags, tax borne) and
// is posted.
void FillYearParameterDefaults(db::Table& para, const TSignInState& state);

}  // namespace shell
