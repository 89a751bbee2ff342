// Rows of the payroll grouped per employee, found by his number without
// regard to case.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "computation/text_ids.h"
#include "platform/core/mapped_vector.h"

namespace computation {

std::string EmployeeKey(std::string_view empNo);  // the case-insensitive key

// Rows of a query ordered by employee, kept as one run per employee and found
// by his number without regard to case, as the build has always located them.
// A second run of the same number in another case is not reachable, as it
// never was by a locate followed by a walk. The numbers are kept in one flat
// table rather than a node each: the build looks each employee up in several
// of these, and frees them all after it.
template <class Row>
class EmployeeRows {
public:
    void Clear()
    {
        rows_.clear();
        keys_.Clear();
        runs_.clear();
        lastExact_.clear();
        growing_ = false;
        next_ = 0;
    }
    // Room for `n` rows at once (a guess that may be high: pages not used are never touched).
    void Reserve(size_t n) { rows_.reserve(n); }
    void Add(std::string_view empCode, Row row);
    std::span<const Row> Of(std::string_view empNo) const;
    size_t size() const { return rows_.size(); }

private:
    struct Run {
        uint32_t first, last;
    };
    core::KeptMappedVector<Row> rows_;
    TextIds keys_;           // the case-insensitive keys, numbered as first added
    std::vector<Run> runs_;  // by key
    std::string lastExact_;
    bool growing_ = false;  // whether the last key's run is the last of the rows and may still grow
    // The key after the last one found: the build asks for its employees in
    // number order, the order their rows were added in, so it is mostly the
    // next one asked for, found without the hash. Only a guess, kept without
    // a lock (std::atomic_ref) so that threads may still share the rows.
    mutable uint32_t next_ = 0;
};

template <class Row>
void EmployeeRows<Row>::Add(std::string_view empCode, Row row)
{
    if (empCode == lastExact_ && !rows_.empty()) {
        if (!growing_) return;  // a later run of a number already seen
        rows_.push_back(std::move(row));
        ++runs_.back().last;
        return;
    }
    lastExact_.assign(empCode);
    const size_t known = keys_.size();
    growing_ = keys_.Id(EmployeeKey(empCode)) == known;
    if (!growing_) return;
    const auto at = static_cast<uint32_t>(rows_.size());
    runs_.push_back(Run{at, at + 1});
    rows_.push_back(std::move(row));
}

template <class Row>
std::span<const Row> EmployeeRows<Row>::Of(std::string_view empNo) const
{
    const std::string wanted = EmployeeKey(empNo);
    std::atomic_ref<uint32_t> next(next_);
    uint32_t key = next.load(std::memory_order_relaxed);
    if (key >= keys_.size() || keys_.Text(key) != wanted) {
        key = keys_.Find(wanted);
        if (key == TextIds::kNone) return {};
    }
    next.store(key + 1, std::memory_order_relaxed);
    return std::span<const Row>(rows_.data() + runs_[key].first, runs_[key].last - runs_[key].first);
}

}  // namespace computation
