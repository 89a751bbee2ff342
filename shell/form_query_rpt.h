// The listing of a saved query's employees, previewed from the query
// generator: one line per employee with department, category, hire and
// termination dates, and the count at the end.
#pragma once

#include <QString>

#include "platform/report/report.h"

namespace db {
class Dataset;
}
class QWidget;

class TFormQueryRpt {
public:
    // employees: EMP_NO, EMP_NAME, DEPARTMENT_CODE, CATEGORY_CODE,
    // HIRED_DATE, TERMINATION_DATE, open and filtered as it should list.
    // company heads the page; title2 is the second title line.
    TFormQueryRpt(db::Dataset& employees, const QString& company, const QString& title2);
    TFormQueryRpt(const TFormQueryRpt&) = delete;
    TFormQueryRpt& operator=(const TFormQueryRpt&) = delete;

    report::Report ppReport1;
    // Shows the preview, maximised, titled "Query Report", at 85 %.
    void Preview(QWidget* parent = nullptr);

private:
    db::Dataset& employees_;
    report::DatasetPipeline pipeline_;
    report::Total* count_ = nullptr;
};
