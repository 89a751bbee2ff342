// Large row vectors in mapped memory: blocks let go of by a kept vector are
// taken again by the next of their size, and go back to the system when the
// rows change shape or more would be kept than the limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/core/mapped_vector.h"

namespace {

using core::KeptMappings;
using Kept = core::KeptMappedVector<uint64_t>;
constexpr size_t kMb = size_t{1} << 20;
constexpr size_t kRowsOf4Mb = 4 * kMb / sizeof(uint64_t);

// A block size none asks for: the kept blocks go back to the system.
void LetGoOfKept() { EXPECT_EQ(KeptMappings::Take(kMb + 1), nullptr); }

TEST(MappedVectors, ABlockLetGoOfIsTakenByTheNextRowsOfItsSizeAndGoesBackWhenTheyChangeShape)
{
    LetGoOfKept();
    const uint64_t* first = nullptr;
    {
        Kept rows;
        rows.reserve(kRowsOf4Mb);
        for (size_t i = 0; i < kRowsOf4Mb; ++i) rows.push_back(i);
        first = rows.data();
    }
    EXPECT_EQ(KeptMappings::Held(), 4 * kMb);
    {
        Kept again;
        again.reserve(kRowsOf4Mb);  // the same size: the same block, pages and all
        EXPECT_EQ(again.data(), first);
        EXPECT_EQ(KeptMappings::Held(), 0u);
        for (size_t i = 0; i < kRowsOf4Mb; ++i) again.push_back(kRowsOf4Mb - i);
        EXPECT_EQ(again.front(), kRowsOf4Mb);
        EXPECT_EQ(again.back(), 1u);
    }
    EXPECT_EQ(KeptMappings::Held(), 4 * kMb);
    {
        Kept other;
        other.reserve(2 * kRowsOf4Mb);  // a size none kept matches: the kept block goes back
        EXPECT_EQ(KeptMappings::Held(), 0u);
        other.assign(2 * kRowsOf4Mb, 7);
        EXPECT_EQ(other[kRowsOf4Mb], 7u);
    }
    EXPECT_EQ(KeptMappings::Held(), 8 * kMb);
    {
        core::MappedVector<uint64_t> plain(2 * kRowsOf4Mb, 1);  // not a kept vector: takes none, keeps none
        EXPECT_EQ(KeptMappings::Held(), 8 * kMb);
    }
    EXPECT_EQ(KeptMappings::Held(), 8 * kMb);
    LetGoOfKept();
    EXPECT_EQ(KeptMappings::Held(), 0u);
}

TEST(MappedVectors, NoMoreIsKeptThanTheLimitTheOldestGoingBackFirst)
{
    LetGoOfKept();
    const size_t rows = KeptMappings::kKept / 2 / sizeof(uint64_t);  // blocks of half the limit
    std::vector<Kept> three(3);
    std::vector<const uint64_t*> at;
    for (Kept& v : three) {
        v.reserve(rows);
        at.push_back(v.data());
    }
    for (Kept& v : three) Kept().swap(v);  // let go of in order: the first kept goes back for the third
    EXPECT_EQ(KeptMappings::Held(), KeptMappings::kKept);
    std::vector<const uint64_t*> taken;
    for (int i = 0; i < 2; ++i) {
        three[i].reserve(rows);
        taken.push_back(three[i].data());
    }
    EXPECT_EQ(taken, (std::vector<const uint64_t*>{at[1], at[2]}));
    {
        Kept whole;
        whole.reserve(KeptMappings::kKept / sizeof(uint64_t) + 1);  // larger than the limit: never kept
    }
    EXPECT_EQ(KeptMappings::Held(), 0u);
    three.clear();
    LetGoOfKept();
}

struct OtherRowsPool;

TEST(MappedVectors, EachPoolKeepsItsOwnBlocksWhateverTheOthersRowsAsk)
{
    using Other = core::KeptBlocks<OtherRowsPool>;
    using OtherKept = core::KeptMappedVector<uint64_t, Other>;
    LetGoOfKept();
    EXPECT_EQ(Other::Take(kMb + 1), nullptr);
    const uint64_t* build = nullptr;
    {
        Kept rows(kRowsOf4Mb, 1);
        build = rows.data();
    }
    EXPECT_EQ(KeptMappings::Held(), 4 * kMb);
    const uint64_t* other = nullptr;
    {
        OtherKept rows(2 * kRowsOf4Mb, 2);  // a size the build's pool has not: its block stays
        other = rows.data();
        EXPECT_EQ(KeptMappings::Held(), 4 * kMb);
    }
    EXPECT_EQ(Other::Held(), 8 * kMb);
    EXPECT_EQ(KeptMappings::Held(), 4 * kMb);
    {
        Kept rows;
        rows.reserve(kRowsOf4Mb);  // the build's own block back; the other pool's untouched
        EXPECT_EQ(rows.data(), build);
        EXPECT_EQ(Other::Held(), 8 * kMb);
        OtherKept again;
        again.reserve(2 * kRowsOf4Mb);
        EXPECT_EQ(again.data(), other);
        EXPECT_EQ(Other::Held(), 0u);
    }
    LetGoOfKept();
    EXPECT_EQ(Other::Take(kMb + 1), nullptr);
    EXPECT_EQ(Other::Held(), 0u);
}

}  // namespace
