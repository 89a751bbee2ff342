// The CPF recalculation's "ERROR CHECKING REPORT ": one line per warning the
// run wrote to MEMO, employee by employee, previewed maximised as "Checking report".
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "platform/report/report.h"

namespace computation {

class TCpfCheckReport {
public:
    explicit TCpfCheckReport(std::vector<std::string> lines);
    TCpfCheckReport(const TCpfCheckReport&) = delete;
    TCpfCheckReport& operator=(const TCpfCheckReport&) = delete;

    report::Report ppReport1;

    QString ppLabel2GetText() const;  // the warning being printed
    void ppReport1PreviewFormCreate(report::PreviewWindow& preview);

private:
    class Lines : public report::Pipeline {
    public:
        explicit Lines(const std::vector<std::string>& l) : lines_(l) {}
        void First() override { at_ = 0; }
        bool Eof() const override { return at_ >= lines_.size(); }
        void Next() override { ++at_; }
        const std::string& Current() const { return lines_[at_]; }

    private:
        const std::vector<std::string>& lines_;
        size_t at_ = 0;
    };

    std::vector<std::string> lines_;
    Lines pipeline_{lines_};
};

}  // namespace computation
