#include "gk/strnatcmp.h"

#include "gk/gkassert.h"
#include "platform/cnames.h"

namespace {

bool IsDigit(char c) { return plat::CIsDigit(c); }
bool IsSpace(char c) { return plat::CIsSpace(c); }

// Runs without a leading zero: the longer run is larger; runs of equal length
// are decided by their first differing digit.
int CompareRight(const char* a, const char* b) {
  int bias = 0;
  for (;; ++a, ++b) {
    bool da = IsDigit(*a), db = IsDigit(*b);
    if (!da && !db) return bias;
    if (!da) return -1;
    if (!db) return 1;
    if (*a < *b) {
      if (!bias) bias = -1;
    } else if (*a > *b) {
      if (!bias) bias = 1;
    }
  }
}

// Runs with a leading zero compare as fractions: digit by digit.
int CompareLeft(const char* a, const char* b) {
  for (;; ++a, ++b) {
    bool da = IsDigit(*a), db = IsDigit(*b);
    if (!da && !db) return 0;
    if (!da) return -1;
    if (!db) return 1;
    if (*a < *b) return -1;
    if (*a > *b) return 1;
  }
}

}  // namespace

int strnatcmp(const char* a, const char* b, int foldCase) {
  if (!GK_ASSERT(a && b)) {
    // A missing string compares as the empty one.
    if (!a) a = "";
    if (!b) b = "";
  }
  size_t ai = 0, bi = 0;
  for (;;) {
    char ca = a[ai], cb = b[bi];
    while (IsSpace(ca)) ca = a[++ai];
    while (IsSpace(cb)) cb = b[++bi];

    if (IsDigit(ca) && IsDigit(cb)) {
      bool fractional = ca == '0' || cb == '0';
      int result = fractional ? CompareLeft(a + ai, b + bi) : CompareRight(a + ai, b + bi);
      if (result != 0) return result;
      if (fractional) {
        // Equal runs: continue the walk past them.
        while (IsDigit(a[ai])) ++ai;
        while (IsDigit(b[bi])) ++bi;
        continue;
      }
      // Equal right-aligned runs are the same digits: the walk continues below.
    }

    if (!ca && !cb) return 0;
    if (foldCase) {
      ca = plat::CUpper(ca);
      cb = plat::CUpper(cb);
    }
    signed char sa = static_cast<signed char>(ca), sb = static_cast<signed char>(cb);
    if (sa < sb) return -1;
    if (sa > sb) return 1;
    ++ai;
    ++bi;
  }
}
