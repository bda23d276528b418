/*
 * Prints each message box to standard error, then hands a copy to the recorders registered at that
 * moment. A recorder adds its own address to one shared list when built and removes it when
 * destroyed, so it must stay where it was built. One mutex covers that list and the stored
 * records.
 */
#include "platform/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace plat {
namespace {

// Guards the list of recorders and every recorder's records.
std::mutex g_boxesLock;

std::vector<MessageBoxRecorder*>& Recorders() {
  static std::vector<MessageBoxRecorder*> recorders;
  return recorders;
}

}  // namespace

int ShowMessageBox(const char* text, const char* caption, unsigned flags) {
  // A null caption or text becomes an empty string, since std::string cannot be built from null.
  MessageBoxRecord rec{caption ? caption : "", text ? text : "", flags};
  std::fprintf(stderr, "[message box] %s: %s\n", rec.caption.c_str(), rec.text.c_str());
  std::fflush(stderr);
  std::lock_guard<std::mutex> guard(g_boxesLock);
  for (MessageBoxRecorder* recorder : Recorders()) recorder->m_records.push_back(rec);
  return 1;
}

MessageBoxRecorder::MessageBoxRecorder() {
  std::lock_guard<std::mutex> guard(g_boxesLock);
  Recorders().push_back(this);
}

MessageBoxRecorder::~MessageBoxRecorder() {
  std::lock_guard<std::mutex> guard(g_boxesLock);
  std::vector<MessageBoxRecorder*>& recorders = Recorders();
  recorders.erase(std::remove(recorders.begin(), recorders.end(), this), recorders.end());
}

std::vector<MessageBoxRecord> MessageBoxRecorder::Records() const {
  std::lock_guard<std::mutex> guard(g_boxesLock);
  return m_records;
}

void MessageBoxRecorder::Clear() {
  std::lock_guard<std::mutex> guard(g_boxesLock);
  m_records.clear();
}

}  // namespace plat
