/*
 * Compares and folds byte strings by ASCII case rules alone; the equality and prefix tests check
 * lengths first and then rest on the same three-way comparison.
 */
#include "platform/cnames.h"

#include <algorithm>

namespace plat {

int CCompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(CLower(a[i]));
    const auto y = static_cast<unsigned char>(CLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // All bytes up to the shorter length matched, so length decides: "ab" against "ABC" gives -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool CEqualNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && CCompareNoCase(a, b) == 0; }

bool CStartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && CEqualNoCase(text.substr(0, start.size()), start);
}

std::string CLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = CLower(c);
  return out;
}

}  // namespace plat
