// The format of iup.Scanf, its defaults and read-back, and the Lua function.
#include "iuplua5/iupluascanf.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "iup/ipredefined.h"
#include "lua/base/luanumbers.h"

namespace {

constexpr size_t kMaxConversionLength = 31;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as "%d" reads it (blanks, a sign, digits); false when
// there are no digits or it passes the limit.
bool ReadSize(std::string_view text, size_t& at, int limit, int& value) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  if (at >= text.size() || !IsDigit(text[at])) return false;
  long long number = 0;
  while (at < text.size() && IsDigit(text[at])) {
    number = number * 10 + (text[at++] - '0');
    if (number > limit) return false;
  }
  value = static_cast<int>(negative ? -number : number);
  return !negative || number == 0;
}

// Digits of a conversion's width or precision, at most the limit.
bool ReadDigits(std::string_view text, size_t& at) {
  long long number = 0;
  while (at < text.size() && IsDigit(text[at])) {
    number = number * 10 + (text[at++] - '0');
    if (number > kScanfMaxConversionNumber) return false;
  }
  return true;
}

// strchr finds the terminator too, so a zero byte is ruled out first.
bool IsIntegerLetter(char c) { return c != '\0' && std::strchr("dioxXu", c) != nullptr; }
bool IsFloatLetter(char c) { return c != '\0' && std::strchr("efgEG", c) != nullptr; }
bool IsFlag(char c) { return c != '\0' && std::strchr("-+ #0", c) != nullptr; }

// "%", flags, width, precision, a modifier the letter goes with, the letter,
// nothing after.
bool ParseConversion(std::string_view conversion, ScanfField& field) {
  if (conversion.size() < 2 || conversion.size() > kMaxConversionLength || conversion[0] != '%') return false;
  size_t at = 1;
  while (at < conversion.size() && IsFlag(conversion[at])) ++at;
  if (!ReadDigits(conversion, at)) return false;
  if (at < conversion.size() && conversion[at] == '.') {
    ++at;
    if (!ReadDigits(conversion, at)) return false;
  }
  const size_t modifierAt = at;
  if (at < conversion.size() && (conversion[at] == 'h' || conversion[at] == 'l' || conversion[at] == 'L'))
    field.modifier = conversion[at++];
  if (at + 1 != conversion.size()) return false;
  field.letter = conversion[at];
  const bool integer = IsIntegerLetter(field.letter);
  const bool floating = IsFloatLetter(field.letter);
  if (!integer && !floating && field.letter != 's') return false;
  if (integer && field.modifier == 'L') return false;
  if (floating && field.modifier == 'h') return false;
  field.conversion = std::string(conversion);
  // The "h" of an integer stays: printf cuts the int it is given to the 16
  // bits the field holds, so a negative default of "%hu" or "%hx" shows as
  // 65535 or ffff. Every other modifier goes, as the default is printed from
  // an int32, a double or a char string.
  field.printed = integer && field.modifier == 'h' ? field.conversion
                                                   : std::string(conversion.substr(0, modifierAt)) + field.letter;
  return true;
}

// A hexadecimal or octal text as the field's own letter reads it (an
// optional "0x" before hexadecimal digits, a sign), kept to the bits the
// field holds: 16 with "h", else the 32 its default is printed from. So
// "ffff" in "%hx" and "ffffffff" in "%x" read back as the -1 they show.
lua_Number ReadInBase(const ScanfField& field, const char* text) {
  const int base = field.letter == 'o' ? 8 : 16;
  const unsigned long long bits = std::strtoull(text, nullptr, base);
  if (field.modifier == 'h') return static_cast<int16_t>(static_cast<uint16_t>(bits));
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

std::string Cut(const ScanfField& field, const char* text, int length) {
  if (length < 0) return std::string();
  return std::string(text, static_cast<size_t>(std::min(length, field.maxLength)));
}

}  // namespace

std::optional<ScanfFormat> ParseScanfFormat(std::string_view text) {
  size_t newlines = 0;
  for (char c : text)
    if (c == '\n') ++newlines;
  if (newlines < 2 || newlines - 1 > static_cast<size_t>(kScanfMaxFields)) return std::nullopt;
  ScanfFormat format;
  size_t at = text.find('\n');
  format.title = std::string(text.substr(0, at));
  ++at;
  for (size_t i = 0; i + 1 < newlines; ++i) {
    const size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ScanfField field;
    const size_t percent = line.find('%');
    if (percent == std::string_view::npos) return std::nullopt;
    field.prompt = std::string(line.substr(0, percent));
    size_t cursor = percent + 1;
    if (!ReadSize(line, cursor, kScanfMaxFieldLength, field.maxLength)) return std::nullopt;
    if (cursor >= line.size() || line[cursor] != '.') return std::nullopt;
    ++cursor;
    if (!ReadSize(line, cursor, kScanfMaxFieldLength, field.width)) return std::nullopt;
    const size_t conversion = line.find('%', cursor);
    if (conversion == std::string_view::npos || !ParseConversion(line.substr(conversion), field)) return std::nullopt;
    format.fields.push_back(std::move(field));
  }
  return format;
}

std::string ScanfFormatNumber(const ScanfField& field, double value) {
  const size_t size = static_cast<size_t>(field.maxLength) + 1;
  std::unique_ptr<char[]> buffer(new char[size]());
  int length = -1;
  if (IsIntegerLetter(field.letter)) {
    int32_t number = ClampToInt32(value);
    if (field.modifier == 'h') number = static_cast<int16_t>(number);
    length = std::snprintf(buffer.get(), size, field.printed.c_str(), number);
  } else if (IsFloatLetter(field.letter)) {
    const double number = field.modifier ? value : static_cast<double>(static_cast<float>(value));
    length = std::snprintf(buffer.get(), size, field.printed.c_str(), number);
  }
  return Cut(field, buffer.get(), length);
}

std::string ScanfFormatString(const ScanfField& field, const char* value) {
  const size_t size = static_cast<size_t>(field.maxLength) + 1;
  std::unique_ptr<char[]> buffer(new char[size]());
  const int length = std::snprintf(buffer.get(), size, field.printed.c_str(), value ? value : "");
  return Cut(field, buffer.get(), length);
}

void ScanfPushValue(lua_State* L, const ScanfField& field, const char* text) {
  if (field.letter == 's') {
    lua_pushstring(L, text);
    return;
  }
  if (IsFloatLetter(field.letter)) {
    if (field.modifier == 'L') {
      long double number = 0;
      std::sscanf(text, "%Lg", &number);
      lua_pushnumber(L, static_cast<lua_Number>(number));
    } else if (field.modifier == 'l') {
      double number = 0;
      std::sscanf(text, "%lg", &number);
      lua_pushnumber(L, number);
    } else {
      lua_pushnumber(L, static_cast<float>(std::strtod(text, nullptr)));
    }
    return;
  }
  // A field shown in hexadecimal or octal reads back in that base; "%i"
  // keeps taking decimal, "0x" hexadecimal and leading-zero octal.
  if (field.letter == 'x' || field.letter == 'X' || field.letter == 'o') {
    lua_pushnumber(L, ReadInBase(field, text));
    return;
  }
  const bool anyBase = field.letter == 'i';
  if (field.modifier == 'l') {
    long number = 0;
    std::sscanf(text, anyBase ? "%li" : "%ld", &number);
    lua_pushnumber(L, static_cast<lua_Number>(number));
  } else if (field.modifier == 'h') {
    short number = 0;
    std::sscanf(text, anyBase ? "%hi" : "%hd", &number);
    lua_pushnumber(L, number);
  } else {
    int number = 0;
    std::sscanf(text, anyBase ? "%i" : "%d", &number);
    lua_pushnumber(L, number);
  }
}

int iupluaScanf(lua_State* L) {
  const int type = lua_type(L, 1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return luaL_error(L, "IupScanf: incorrect arguments to function");
  size_t length = 0;
  const char* text = lua_tolstring(L, 1, &length);
  const std::optional<ScanfFormat> format = ParseScanfFormat(std::string_view(text, length));
  if (!format) return 0;
  const size_t count = format->fields.size();
  std::vector<std::string> texts(count);
  for (size_t i = 0; i < count; ++i) {
    const ScanfField& field = format->fields[i];
    const int arg = static_cast<int>(i) + 2;
    if (field.letter == 's') {
      const int kind = lua_type(L, arg);
      texts[i] = ScanfFormatString(field, kind == LUA_TSTRING || kind == LUA_TNUMBER ? lua_tostring(L, arg) : "");
    } else {
      texts[i] = ScanfFormatNumber(field, LooseNumber(L, arg));
    }
  }
  std::vector<int> lengths(count), widths(count);
  std::vector<const char*> prompts(count);
  std::vector<char*> values(count);
  for (size_t i = 0; i < count; ++i) {
    lengths[i] = format->fields[i].maxLength;
    widths[i] = format->fields[i].width;
    prompts[i] = format->fields[i].prompt.c_str();
    values[i] = texts[i].data();
  }
  const int result = iupDataEntry(static_cast<int>(count), lengths.data(), widths.data(), format->title.c_str(),
                                  prompts.data(), values.data());
  // The dialog hands back a fresh copy of every field, confirmed or not.
  std::vector<std::unique_ptr<char, decltype(&std::free)>> edited;
  for (size_t i = 0; i < count; ++i)
    if (values[i] != texts[i].data()) edited.emplace_back(values[i], &std::free);
  if (result <= 0) return 0;
  luaL_checkstack(L, static_cast<int>(count) + 1, "too many fields");
  for (size_t i = 0; i < count; ++i) ScanfPushValue(L, format->fields[i], values[i] ? values[i] : "");
  return static_cast<int>(count);
}
