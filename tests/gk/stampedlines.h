#pragma once
// Reads a log whose lines begin with "[<date and time>] " and gives its lines
// without those stamps; a line without a stamp comes back marked.
#include <string>
#include <vector>

#include "platform/files.h"

namespace kestest {

inline std::vector<std::string> UnstampedLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = plat::ReadWholeFile(path).value_or("");
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    size_t close = line.find("] ");
    if (line.size() < 4 || line[0] != '[' || close == std::string::npos || close < 2) {
      lines.push_back("<no stamp> " + line);
    } else {
      lines.push_back(line.substr(close + 2));
    }
  }
  return lines;
}

}  // namespace kestest
