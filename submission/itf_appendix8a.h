// The Appendix 8A file of the Income Tax Format run: one header and one detail
// per employee whose work row carries benefits in kind, each line 800
// characters: place of residence, furniture and fittings with their units,
// utilities and servants, hotel accommodation, home-leave passages, the other
// benefits and their total. No trailer.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "submission/itf_context.h"

namespace submission {

inline constexpr int kAppendix8ARecordLength = 800;

// Sets Appendix8ANeeded from the user's work rows and removes a file of that
// name left from an earlier run; without benefits in kind nothing is written
// and the count caption is left alone (empty countLabel). Otherwise writes the
// file at path (through a temporary name); a file without details is not kept.
// A file that cannot be written is removed, logged and shown; the result says
// so and the run stops there.
ItfFileResult WriteAppendix8AFile(const ItfContext& ctx, const std::string& path);

// Whether any of the user's work rows carries benefits in kind: the Appendix
// 8A file is wanted. A run may ask before the writer does (ItfContext).
bool AnyBenefitsInKind(db::Connection& conn, const std::string& user);

// The residence address as the detail lays it out: the parts joined with one
// blank, trimmed, wrapped at 29 characters after the last blank that fits (a
// longer word broken at 29); the first three lines, missing ones empty. The
// lines are in the file's characters (see ToFileCodePage, which collects what
// it cannot write into `unwritable`).
std::array<std::string, 3> WrapResidenceAddress(std::string_view addr1, std::string_view addr2,
                                                std::string_view addr3, std::string_view postal,
                                                std::vector<std::string>* unwritable = nullptr);

}  // namespace submission
