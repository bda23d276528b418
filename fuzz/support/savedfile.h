#pragma once
// What the fuzz targets of "wgaf.cfg" hold the program's writers to: every
// line they write is one the command-file reader takes whole, and what they
// write reads back as it was.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "client/base/commandfile.h"
#include "fuzz/support/fault.h"

namespace kesfuzz {

// What the writer writes, as text.
inline std::string WrittenText(const std::function<void(FILE*)>& write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  if (!out) return {};
  write(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// The text's lines, sorted; a fault when one is longer than the reader
// takes.
inline std::vector<std::string> SavedLines(const char* what, const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > static_cast<size_t>(kCommandFileLine))
      Fault("%s: a saved line of %zu characters: %.60s...", what, end - start, text.c_str() + start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A fault unless two saves hold the same lines (in any order).
inline void SameSavedLines(const char* what, const std::string& first, const std::string& again) {
  if (SavedLines(what, first) != SavedLines(what, again))
    Fault("%s: what was saved read back otherwise:\n%s\n-- saved again:\n%s", what, first.c_str(), again.c_str());
}

}  // namespace kesfuzz
