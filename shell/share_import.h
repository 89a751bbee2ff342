// The share-option import (F10 on the main menu): the basis year's Appendix
// 8B rows of the user's employees replaced by the lines of a comma file
// (shell/share_import_file.h), laid out in pages as the entry form makes them.
//
// Options in, an outcome out, the user through the reporter. The whole file
// is read and checked and the pages planned before anything is written; then
// one transaction deletes the year's rows of the user's employees (no one
// else's) and writes the new ones. A stopped or failed import changes
// nothing and says so; the final message names the employer, the file and
// the counts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/run/reporter.h"

namespace db {
class Connection;
}

namespace shell {

struct TSignInState;

struct ShareImportOptions {
    std::string fileName;
};

struct ShareImportOutcome {
    run::Result result = run::Result::Completed;
    std::string employer;
    std::string file;
    size_t lines = 0;         // lines after the heading, empty ones not counted
    size_t stored = 0;        // lines stored into a row
    size_t notAppended = 0;   // lines whose first field names no section
    size_t outsideScope = 0;  // lines of employees who are not the user's
    size_t employees = 0;     // employees with rows written
    size_t pages = 0;         // pages written
    size_t rowsWritten = 0;
    int64_t rowsReplaced = 0;  // the year's rows of the user's employees deleted first
    std::string message;       // the final message told (empty when the user said No)
};

// Asks "Import Tax Data?" first, with how many of the year's rows it replaces;
// No is Refused with nothing told.
ShareImportOutcome ImportShareOptions(db::Connection& conn, const TSignInState& state, ShareImportOptions options,
                                      run::Reporter& reporter);

// The default file: "ZEMRAWARE/QV5/TAX.CSV" under the user's own root (shell/user_files.h).
std::string DefaultShareImportFile();

inline constexpr const char* kImportShareQuestion = "Import Tax Data?";
// The question in full: the words above, then the rows of the year of the
// user's employees that Yes replaces with the file's lines.
std::string ShareImportQuestion(int64_t rows, const std::string& year, size_t employees, const std::string& file);
inline constexpr const char* kImportShareCompleted = " Import data completed";
inline constexpr const char* kImportShareProgress = "Importing data in progress...!";

}  // namespace shell
