// The IR8S file of the Income Tax Format run: one header and one detail per
// employee for whom an IR8S applies (a CPF refund, a payment in lieu, a CPF
// variance or voluntary CPF, or an overseas posting without pay in the year),
// each line 1200 characters: twelve months of CPF wages and contributions,
// their year totals, the overseas and permanent-resident flags and three
// refund groups. No trailer.
#pragma once

#include <string>

#include "submission/itf_context.h"

namespace submission {

inline constexpr int kIr8sRecordLength = 1200;

// Writes the file at path (through a temporary name) and sets IR8SWritten when
// a detail is written. A file without details is not kept, and one left by an
// earlier run under that name goes too. A file that cannot be written is
// removed, logged and shown; the result says so and the run stops there.
ItfFileResult WriteIR8SFile(const ItfContext& ctx, const std::string& path);

}  // namespace submission
