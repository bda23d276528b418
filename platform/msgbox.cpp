#include "platform/msgbox.h"

#include <cstdio>
#include <mutex>

namespace plat {
namespace {

std::mutex g_boxesLock;
std::vector<MessageBoxRecord>& Records() {
  static std::vector<MessageBoxRecord> records;
  return records;
}

}  // namespace

int ShowMessageBox(const char* text, const char* caption, unsigned flags) {
  MessageBoxRecord rec{caption ? caption : "", text ? text : "", flags};
  std::fprintf(stderr, "[message box] %s: %s\n", rec.caption.c_str(), rec.text.c_str());
  std::fflush(stderr);
  std::lock_guard<std::mutex> guard(g_boxesLock);
  Records().push_back(std::move(rec));
  return 1;
}

std::vector<MessageBoxRecord> RecordedMessageBoxes() {
  std::lock_guard<std::mutex> guard(g_boxesLock);
  return Records();
}

void ClearRecordedMessageBoxes() {
  std::lock_guard<std::mutex> guard(g_boxesLock);
  Records().clear();
}

}  // namespace plat
