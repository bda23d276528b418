#pragma once
// The program's own names, keys, paths and commands: key and command names,
// file and archive names, shader, effect and resource names, option words.
// They compare, fold and classify the way the "C" locale does (ASCII letters
// fold, every other byte is itself), whatever locale the process has: a
// script may set one for itself (Lua's os.setlocale), and the C library's
// strcasecmp, tolower and isspace follow it, in Turkish "I" and "i" being two
// letters. A script's own text (what it formats or upper-cases for itself)
// follows the script's locale as stock Lua has it; numbers are cnumbers.h's.
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// One byte as the "C" locale sees it; bytes above 127 (negative chars too)
// are neither letters, digits, spaces nor punctuation and fold to
// themselves.
constexpr char CLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char CUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool CIsUpper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool CIsLower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool CIsAlpha(int c) { return CIsUpper(c) || CIsLower(c); }
constexpr bool CIsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool CIsAlnum(int c) { return CIsAlpha(c) || CIsDigit(c); }
constexpr bool CIsXDigit(int c) { return CIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool CIsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The printable bytes that are neither letters, digits nor space.
constexpr bool CIsPunct(int c) { return c > ' ' && c < 127 && !CIsAlnum(c); }

// strcasecmp in the "C" locale: the bytes, letters folded to lower case,
// compared as unsigned; a text that is the start of the other is less.
int CCompareNoCase(std::string_view a, std::string_view b);
bool CEqualNoCase(std::string_view a, std::string_view b);
bool CStartsWithNoCase(std::string_view text, std::string_view start);
// The order of CCompareNoCase, for maps and sets of names.
struct CNoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CCompareNoCase(a, b) < 0; }
};
// The text with its letters in lower case.
std::string CLowered(std::string_view text);

}  // namespace plat
