#pragma once
// Settings files of the INI kind ("config.ini", "oem.ini" and the like).
//
// Format: LF-terminated lines (a CR before the LF is ignored) of at most 767
// characters read and 766 written, longer ones counting as several lines.
// Leading spaces and trailing CR, LF and spaces of a line are ignored. A
// header is a line from '[' to ']' compared whole with "[" + section + "]"
// (case matters, the name cut to 250 characters). Inside a section, key=value:
// leading '=' are skipped, the key ends at the first '=' less trailing spaces
// and is compared exactly; the value is the rest less leading spaces. No
// comments, no quoting.
//
// A write rewrites the whole file, every other line reading as before; one
// that would not read back (a line break anywhere, a key the reader would
// cut differently, a line over 766 characters) is refused with a logged line.
#include "include/gkinifuncs.h"

class GKIniFuncs : public GKIniFuncsIF {
 public:
  int GetString(const char* section, const char* key, const char* defaultValue, char* destination, unsigned size,
                const char* file) override;
  int GetInt(const char* section, const char* key, int defaultValue, const char* file) override;
  int WriteString(const char* section, const char* key, const char* value, const char* file) override;
  int WriteInt(const char* section, const char* key, int value, const char* file) override;
};

// The one instance, handed to every plug-in.
GKIniFuncs* TheIniFuncs();
