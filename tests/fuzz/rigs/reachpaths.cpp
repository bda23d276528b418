/*
 * Each function is one pass over a byte buffer with a switch per byte; nothing is kept between
 * calls, and an empty buffer gives 0.
 */
#include "tests/fuzz/rigs/reachpaths.h"

int ReachCountWords(const uint8_t* data, size_t size) {
  int words = 0;
  bool inWord = false;
  for (size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case ' ':
      case ',':
      case '\n':
        inWord = false;
        break;
      default:
        if (!inWord) ++words;
        inWord = true;
        break;
    }
  }
  return words;
}

int ReachSumDigits(const uint8_t* data, size_t size) {
  int sum = 0;  // kept under 10000 whatever the text
  for (size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case '1': sum += 1; break;
      case '2': sum *= 2; break;
      case '3': sum ^= 3; break;
      case '4': sum <<= 1; break;
      case '5': sum = sum / 2 + 5; break;
      case '6': sum -= 6; break;
      case '7': sum |= 7; break;
      case '8': sum &= 0xFF8; break;
      case '9': sum = 9 - sum; break;
      case '0': sum = sum * 10 + 1; break;
      case 'x': --sum; break;
      case '\n': sum = sum * 2 + 1; break;
      default: break;
    }
    // The remainder keeps its sign, so the sum stays within -9999 to 9999, and the largest step,
    // 9999 * 10 + 1 = 99991, fits an int.
    sum %= 10000;
  }
  return sum;
}
