#include "computation/text_ids.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/core/text.h"

namespace computation {

namespace {

uint64_t TextHash(std::string_view text)
{
    uint64_t h = core::Fnv1a(text);  // then mixed so that the low bits pick the slot
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

// Whether a numbered text is `text`. The texts are short (employee numbers,
// periods, pay codes): compared a word or two at a time in place, where the
// library's comparison costs a call for each of the millions of rows read.
[[gnu::always_inline]] inline bool Same(const std::string& known, std::string_view text)
{
    const size_t n = text.size();
    if (known.size() != n) return false;
    const char *a = known.data(), *b = text.data();
    auto word8 = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    auto word4 = [](const char* p) {
        uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    // Two words that may overlap cover the text.
    if (n >= 8 && n <= 16) return word8(a) == word8(b) && word8(a + n - 8) == word8(b + n - 8);
    if (n >= 4 && n < 8) return word4(a) == word4(b) && word4(a + n - 4) == word4(b + n - 4);
    if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}

}  // namespace

void TextIds::Grow()
{
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t id = 0; id < texts_.size(); ++id) {
        size_t i = hashes_[id] & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = id + 1;
    }
}

uint32_t TextIds::Id(std::string_view text)
{
    // Most rows are foreseen and need no look-up.
    if (last_ != UINT32_MAX) {
        if (Same(texts_[last_], text)) return last_;
        const uint32_t next = next_[last_];
        if (next != UINT32_MAX && Same(texts_[next], text)) return last_ = next;
    }
    const uint64_t h = TextHash(text);
    if ((texts_.size() + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    uint32_t id = UINT32_MAX;
    for (; slots_[i]; i = (i + 1) & mask) {
        const uint32_t candidate = slots_[i] - 1;
        if (hashes_[candidate] == h && Same(texts_[candidate], text)) {
            id = candidate;
            break;
        }
    }
    if (id == UINT32_MAX) {
        id = static_cast<uint32_t>(texts_.size());
        texts_.emplace_back(text);
        hashes_.push_back(h);
        next_.push_back(UINT32_MAX);
        slots_[i] = id + 1;
    }
    if (last_ != UINT32_MAX) next_[last_] = id;
    return last_ = id;
}

uint32_t TextIds::Find(std::string_view text) const
{
    if (slots_.empty()) return kNone;
    const uint64_t h = TextHash(text);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask; slots_[i]; i = (i + 1) & mask) {
        const uint32_t candidate = slots_[i] - 1;
        if (hashes_[candidate] == h && Same(texts_[candidate], text)) return candidate;
    }
    return kNone;
}

std::vector<uint32_t> TextIds::Ranks() const
{
    std::vector<uint32_t> order(texts_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return texts_[a] < texts_[b]; });
    std::vector<uint32_t> rank(texts_.size());
    for (uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
    return rank;
}

}  // namespace computation
