// Rows of the payroll grouped per employee, found by his number without
// regard to case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace computation {

std::string EmployeeKey(std::string_view empNo);  // the case-insensitive key

// Rows of a query ordered by employee, kept as one run per employee and found
// by his number without regard to case, as the build has always located them.
// A second run of the same number in another case is not reachable, as it
// never was by a locate followed by a walk.
template <class Row>
class EmployeeRows {
public:
    void Clear()
    {
        rows_.clear();
        spans_.clear();
        lastExact_.clear();
        lastSpan_ = nullptr;
    }
    void Add(std::string_view empCode, Row row);
    std::span<const Row> Of(std::string_view empNo) const;
    size_t size() const { return rows_.size(); }

private:
    std::vector<Row> rows_;
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> spans_;
    std::string lastExact_;
    std::pair<uint32_t, uint32_t>* lastSpan_ = nullptr;  // the run that may still grow (map nodes stay put)
};

template <class Row>
void EmployeeRows<Row>::Add(std::string_view empCode, Row row)
{
    if (empCode == lastExact_ && !rows_.empty()) {
        if (!lastSpan_) return;  // a later run of a number already seen
        rows_.push_back(std::move(row));
        ++lastSpan_->second;
        return;
    }
    lastExact_.assign(empCode);
    const auto at = static_cast<uint32_t>(rows_.size());
    auto [it, added] = spans_.try_emplace(EmployeeKey(empCode), at, at);
    lastSpan_ = added ? &it->second : nullptr;
    if (!added) return;
    rows_.push_back(std::move(row));
    ++lastSpan_->second;
}

template <class Row>
std::span<const Row> EmployeeRows<Row>::Of(std::string_view empNo) const
{
    auto it = spans_.find(EmployeeKey(empNo));
    if (it == spans_.end()) return {};
    return std::span<const Row>(rows_.data() + it->second.first, it->second.second - it->second.first);
}

}  // namespace computation
