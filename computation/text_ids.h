// Texts of one run (employee numbers, periods, pay codes) numbered in the
// order first seen, for the IR8A build's reading of the payroll.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace computation {

// Texts of one run numbered in the order first seen, found again without a copy.
class TextIds {
public:
    uint32_t Id(std::string_view text);
    static constexpr uint32_t kNone = UINT32_MAX;
    // The id of a text numbered before, or kNone; numbers nothing.
    uint32_t Find(std::string_view text) const;
    const std::string& Text(uint32_t id) const { return texts_[id]; }
    size_t size() const { return texts_.size(); }
    void Clear()
    {
        texts_.clear();
        hashes_.clear();
        next_.clear();
        slots_.clear();
        last_ = UINT32_MAX;
    }
    // The rank of each id with the texts in byte order, the order the database sorts text in.
    std::vector<uint32_t> Ranks() const;

private:
    void Grow();

    std::vector<std::string> texts_;
    std::vector<uint64_t> hashes_;  // of each text
    // The text that came after each text the last time: a table read period by
    // period brings the employees of each period in the order of the one before.
    std::vector<uint32_t> next_;
    // Open addressing over the ids (id + 1; 0 is a free slot), at most half full:
    // a look-up touches one small array rather than a node per text.
    std::vector<uint32_t> slots_;
    uint32_t last_ = UINT32_MAX;  // rows of a stream often repeat the text of the row before
};

}  // namespace computation
