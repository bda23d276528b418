#pragma once
// Numbers in effect definition values: text, several numbers separated by
// blanks, read the way the C library reads them ("C" locale).
#include <cstdint>

class FXDefinition;

// Reads up to count numbers into out, leaving the rest of out as it was;
// returns how many were read. Null text reads none.
int FXReadFloats(const char* text, float* out, int count);
// One number; 0 for null or text that is not a number.
float FXReadFloat(const char* text);
// An integer, held to the 32-bit range; 0 for null or text that is not one.
int32_t FXReadInt(const char* text);

// A key of a definition read as one number or integer; the fallback when the
// key is absent.
float FXFloatOr(const FXDefinition& definition, const char* key, float fallback);
int32_t FXIntOr(const FXDefinition& definition, const char* key, int32_t fallback);
