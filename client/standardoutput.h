#pragma once
// Standard output for the run: the file "errors.log" in the current
// directory, made afresh for this run (whatever was at the name is removed,
// never written through: a link planted there would aim the log at another
// file), unless a console was asked for ("console" on the command line) or
// the file cannot be made; then it stays on the console. Two clients in one
// folder each write a file of their own. Put back as it was when the object
// goes. The file has a ceiling (LogCeiling), said in its last line.
#include <cstdint>
#include <memory>

#include "client/logceiling.h"

class StandardOutput {
 public:
  explicit StandardOutput(bool console, uint64_t ceiling = LogCeiling::kRunLogBytes);
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // True while standard output goes to "errors.log".
  bool ToFile() const { return m_saved >= 0; }

 private:
  int m_saved = -1;
  std::unique_ptr<LogCeiling> m_ceiling;
};
