#pragma once
// Numbers in the program's own texts: the settings files it writes and reads
// back, command lines, the data files it loads and the numbers it turns into
// text for a file or a peer. They always take the "C" form, with a point
// before the fraction, whatever locale the process has: a script may set one
// for itself (Lua's os.setlocale), and the C library's printf, scanf and
// strtod follow the process locale. The calls change nothing for any other
// thread or for the script's own formatting.
#include <cstddef>
#include <cstdio>

namespace plat {

// strtod, strtof and atof in the "C" locale.
double CStrToD(const char* text, char** end);
float CStrToF(const char* text, char** end);
inline double CAtoF(const char* text) { return CStrToD(text, nullptr); }

// snprintf, fprintf and sscanf in the "C" locale.
int CFormat(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int CPrint(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int CScan(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

}  // namespace plat
