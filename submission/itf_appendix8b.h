// The Appendix 8B files of the Income Tax Format run: gains from share options
// and share plans, one file per range of five share groups (GRPID 1-5, 6-10,
// 11-15, 16-20, 21-25). Each holds one header, one detail per employee with
// share acquisitions in the range and one trailer, every line 9300
// characters. A detail has four sections (ESOP, EESOP, CSOP, ERIS) of exactly
// 15 slots each with their totals, then the employee's four totals; the
// trailer sums them over the file.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "submission/itf_context.h"

namespace submission {

inline constexpr int kAppendix8BRecordLength = 9300;
inline constexpr int kAppendix8BSlots = 15;

// One file for the share rows of the basis year whose GRPID lies in
// firstGroup..lastGroup. A file of that name left from an earlier run is
// removed first. A range without shares acquired writes nothing and leaves the
// count caption alone (empty countLabel); an engine error of that check is
// thrown to the caller. Otherwise the file is written through a temporary
// name and kept only with at least one detail. A file that cannot be written
// is removed, logged and shown, and the result says so; the next range goes on.
ItfFileResult WriteAppendix8BFile(const ItfContext& ctx, const std::string& path, int firstGroup, int lastGroup);

// The five names of a base name: the folder kept as typed, the file name's
// ".TXT" (any case) replaced by "_1" ... "_5" followed by ".TXT"; a name
// without ".TXT" gets "_n.TXT" appended. An empty base gives empty names.
std::array<std::string, 5> Appendix8BRangeFileNames(std::string_view baseName);

struct Appendix8BResults {
    std::array<ItfFileResult, 5> files;
    std::string countLabel;  // the caption of the last file that was written; empty when none was
};

// The five ranges in order, each into its own name.
Appendix8BResults WriteAppendix8BFiles(const ItfContext& ctx, std::string_view baseName);

}  // namespace submission
