#pragma once
// iup.Scanf: one modal data-entry dialog described by a format text, a
// title line and one line per field ("prompt%<max>.<width><conversion>\n"),
// with the defaults formatted into the fields and the edited texts read back
// with the same conversions. The format is checked whole before any dialog
// shows. Game thread only.
#include <lua.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest maximum length and visible width a field may ask for, the
// most fields one call takes, and the largest width or precision of a
// conversion.
inline constexpr int kScanfMaxFieldLength = 4096;
inline constexpr int kScanfMaxFields = 256;
inline constexpr int kScanfMaxConversionNumber = 512;

struct ScanfField {
  std::string prompt;
  int maxLength = 0;
  int width = 0;
  // The conversion as written ("%5.2f") and the form the default is printed
  // with: the same, less an "l" or "L" modifier.
  std::string conversion;
  std::string printed;
  char letter = 0;
  char modifier = 0;  // 'h', 'l', 'L' or 0
};

struct ScanfFormat {
  std::string title;
  std::vector<ScanfField> fields;
};

// The format's title and fields; nothing when it has no field, when a line
// lacks its "%", its two sizes or its conversion, or when the conversion is
// anything but "%", flags, width, precision, an optional h, l or L and one
// of d i o u x X e f g E G s with nothing after it (a letter the modifier
// does not go with included: h with a floating letter, L with an integer
// one).
std::optional<ScanfFormat> ParseScanfFormat(std::string_view text);

// The field's text for a number default, cut at the field's maximum length.
std::string ScanfFormatNumber(const ScanfField& field, double value);
// The field's text for a string default (conversion letter s), cut at the
// field's maximum length.
std::string ScanfFormatString(const ScanfField& field, const char* value);

// Pushes the value the field's edited text reads back as: a number, or the
// text itself for the letter s. A field of the letters x, X or o reads its
// text in the base it shows it in. A text the field's reader cannot parse
// reads as 0.
void ScanfPushValue(lua_State* L, const ScanfField& field, const char* text);

// iup.Scanf(format, default 1, default 2, ...).
int iupluaScanf(lua_State* L);
