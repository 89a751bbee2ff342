// Rows of a test report kept in a vector and walked as the report's data;
// with `stepsBack`, as a pipeline that goes back one row (walked once).
#pragma once

#include <algorithm>
#include <vector>

#include "platform/report/report.h"

namespace testing_report {

template <class Row>
class RowsPipeline : public report::Pipeline {
public:
    explicit RowsPipeline(std::vector<Row> rows, bool stepsBack = false)
        : rows_(std::move(rows)), stepsBack_(stepsBack)
    {
    }
    void First() override { at_ = 0; ++passes_; }
    bool Eof() const override { return at_ >= rows_.size(); }
    void Next() override { ++at_; }
    bool StepsBack() const override { return stepsBack_; }
    void Prior() override { --at_; }
    // Past the end the last row stays current, as a dataset's does.
    const Row& operator*() const { return rows_.at(std::min(at_, rows_.size() - 1)); }
    const Row* operator->() const { return &**this; }
    int passes() const { return passes_; }

private:
    std::vector<Row> rows_;
    bool stepsBack_;
    size_t at_ = 0;
    int passes_ = 0;
};

}  // namespace testing_report
