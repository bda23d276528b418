#pragma once
// Two small readers of bytes, the file the reach rig's floor is about.
#include <cstddef>
#include <cstdint>

// The words of a text, separated by blanks, commas or line ends.
int ReachCountWords(const uint8_t* data, size_t size);
// A sum of the decimal digits in a text, each digit with a step of its own
// (adding, doubling, shifting...), minus one for each letter x, doubled and
// one added at each line end, modulo 10000.
int ReachSumDigits(const uint8_t* data, size_t size);
