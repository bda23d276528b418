#pragma once
// Small string helpers of the toolkit.

// 0 when the strings are equal with A-Z folded to lower case (the same
// pointer, two nulls included), otherwise non-zero.
int iupStrEqualNoCase(const char* a, const char* b);
// A new string (freed with free) from the cursor up to the first c, with the
// cursor moved past that c; null and the cursor unchanged when c does not
// occur.
char* iupStrCutAt(const char** cursor, char c);
// A leading decimal integer as "%d" reads it (blanks, a sign, digits),
// clamped to 32 bits; the end of the number in end when given. 0 when the
// text does not start with one.
int iupStrLeadingInt(const char* text, int* out, const char** end);
