#pragma once
// Message boxes. They never block: the text goes to standard error and is
// recorded so tests can read what the program would have shown.
#include <string>
#include <vector>

namespace plat {

struct MessageBoxRecord {
  std::string caption;
  std::string text;
  unsigned flags = 0;
};

// Shows (prints and records) a message box; answers 1 ("OK").
int ShowMessageBox(const char* text, const char* caption, unsigned flags = 0);

std::vector<MessageBoxRecord> RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

}  // namespace plat
