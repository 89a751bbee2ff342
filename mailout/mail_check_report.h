// "Mail IRAS Checking Report": the employees a document run mailed (the
// server accepted their mail), with their names and addresses, under the
// company's name and the basis year, on Letter paper in the preview window.
#pragma once

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/report/report.h"

class QWidget;

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace mailout {

class MailCheckingReport {
public:
    static constexpr const char* kCaption = "Mail IRAS Checking Report";

    MailCheckingReport(db::Connection& conn, const shell::TSignInState& state);
    MailCheckingReport(const MailCheckingReport&) = delete;
    MailCheckingReport& operator=(const MailCheckingReport&) = delete;
    ~MailCheckingReport();

    // The user's employees in EMP_NO order; the report prints those mailed.
    db::Query wwTable3;
    report::Report ppReport2;

    // Lays the report out for the employees mailed and sends it to the
    // report's device (the preview window). Nothing when no one was mailed.
    void Print(const std::vector<std::string>& sent, QWidget* parent = nullptr);

private:
    class SentPipeline;
    const shell::TSignInState& state_;
    std::unique_ptr<SentPipeline> pipeline_;
};

}  // namespace mailout
