// Text routines shared by the whole program: trimming, substrings by position,
// fixed-width cutting and filling, repetition and replacement.
//
// Texts are byte strings (one byte per character). A blank is code 32 only:
// tabs and other white space are never trimmed.
//
// Two layers. The buffer layer works in place on a zero-terminated buffer and
// returns the buffer or a position inside it. The text layer copies its
// argument into a fresh buffer of exactly the needed size, runs the buffer
// routine and returns a new text. Because the buffer is zero-terminated, a
// NUL byte ends the text for every text function built on a buffer routine
// (so CharString of code 0 is empty).
//
// Width of the count and position arguments, which the fixed-width submission
// files depend on (they are taken as int and reduced):
//   - 8-bit, reduced modulo 256 (300 arrives as 44): SubStr start and count,
//     TruncateStr, LastChars, CharString.
//   - 16-bit, reduced modulo 65536: ReplicateStr and the buffer routines.
//   - plain int, never reduced: PadRightTo and PadLeftTo (the submission
//     records pad fillers of 930 and more characters), SpaceStr, CharsOfWidth,
//     PadLeftWith.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// ---- Buffer layer -------------------------------------------------------
// `capacity` is what the buffer was allocated for, terminator included; the
// routines that add characters never let the text grow past capacity - 1.

const char* PSkipBlanks(const char* buf);  // first non-blank, or the terminator
char* PSkipBlanks(char* buf);
char* PTrimRight(char* buf);
char* PTruncate(char* buf, int n);            // cut to the first n characters
char* PRightPart(char* buf, int n);           // position of the last n characters
char* PSubStr(char* buf, int start, int count);
char* PPadLeft(char* buf, std::size_t capacity, int width, char fill);
char* PPadRight(char* buf, std::size_t capacity, int width, char fill);
char* PFillChars(char* buf, std::size_t capacity, int n, char c);
char* PReplaceAll(char* buf, const char* find, const char* replacement);

// ---- Text layer ---------------------------------------------------------

std::string ReplicateStr(int count, std::string_view s);
std::string DeleteCharsInSet(std::string_view s, std::string_view set);
std::string TrimLeftStr(std::string_view s);
std::string TrimRightStr(std::string_view s);
std::string TrimBothStr(std::string_view s);
// 1-based; start 0 counts as 1; empty when start is past the end.
std::string SubStr(std::string_view s, int start, int count);
// Filled on the right up to width; never cut.
std::string PadRightTo(std::string_view s, int width, char fill);
std::string CharString(int n, char c);
// Replaces every non-overlapping find; the result is cut to the length of s,
// and a text of 0 or 1 characters comes back as it is.
std::string ReplaceAllStr(std::string_view s, std::string_view find, std::string_view replacement);
std::string SpaceStr(int n);
std::string CharsOfWidth(char c, int n);
// c put in front one at a time until the text is at least width long.
std::string PadLeftWith(std::string_view s, char c, int width);

std::string TruncateStr(std::string_view s, int n);
std::string LastChars(std::string_view s, int n);
// Filled on the left up to width; never cut.
std::string PadLeftTo(std::string_view s, int width, char fill);

// Letters "a" to "z" turned to capitals where they lie, eight bytes at a time
// (the submission files upper-case each record line once it is complete);
// every other byte (digits, blanks, the code page's own letters) stays.
void UpperCaseLetters(char* text, std::size_t size);

}  // namespace shell
