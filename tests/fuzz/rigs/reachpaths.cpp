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
    if (data[i] >= '0' && data[i] <= '9') {
      sum = (sum + data[i] - '0') % 10000;
    } else if (data[i] == 'x') {
      --sum;
    } else if (data[i] == '\n') {
      sum = sum * 2 % 10000;
    }
  }
  return sum;
}
