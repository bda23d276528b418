#pragma once
// Message boxes. They never block: the text goes to standard error. A test
// that wants to read what the program would have shown installs a
// MessageBoxRecorder; without one nothing is kept, so a program that shows
// many boxes (a script catching its errors in a loop) holds no memory for
// them.
#include <string>
#include <vector>

namespace plat {

struct MessageBoxRecord {
  std::string caption;
  std::string text;
  unsigned flags = 0;
};

// Shows (prints, and records for every recorder alive) a message box;
// answers 1 ("OK").
int ShowMessageBox(const char* text, const char* caption, unsigned flags = 0);

// Keeps every box shown, from any thread, while it lives. Recorders may
// nest: each keeps the boxes shown in its own lifetime.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  // The boxes shown so far, oldest first.
  std::vector<MessageBoxRecord> Records() const;
  void Clear();

 private:
  friend int ShowMessageBox(const char*, const char*, unsigned);
  std::vector<MessageBoxRecord> m_records;
};

}  // namespace plat
