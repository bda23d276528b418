/*
 * Numbers each recorded call within its name, looks up whether that number was armed to fail, and
 * appends the outcome to a bounded list. One mutex covers the list, the counts and the armed
 * codes, so a call's number, code and entry agree even when threads race.
 */
#include "platform/audio/journal.h"

#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/threads.h"

namespace plat {
namespace {

constexpr size_t kKeptEntries = 8192;

struct Journal {
  std::mutex lock;
  std::deque<ApiCall> entries;
  std::unordered_map<std::string, uint64_t> counts;
  // name -> (call number -> code)
  std::unordered_map<std::string, std::map<uint64_t, int64_t>> armed;
};

Journal& TheJournal() {
  static auto* journal = new Journal();
  return *journal;
}

}  // namespace

int64_t RecordApiCall(const std::string& name, const std::string& detail) {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> guard(j.lock);
  // The first call gets number 1: with number 2 armed, it answers 0 and the second call answers
  // the code.
  const uint64_t number = ++j.counts[name];
  int64_t code = 0;
  auto armed = j.armed.find(name);
  if (armed != j.armed.end()) {
    auto hit = armed->second.find(number);
    if (hit != armed->second.end()) {
      code = hit->second;
      // An armed code is used up by its call, and a name without further codes leaves the map.
      armed->second.erase(hit);
      if (armed->second.empty()) j.armed.erase(armed);
    }
  }
  if (j.entries.size() == kKeptEntries) j.entries.pop_front();
  j.entries.push_back(ApiCall{name, detail, code, CurrentThreadId()});
  return code;
}

void FailApiCall(const std::string& name, uint32_t nth, int64_t code) {
  // No call has number 0, so such an entry would never be used.
  if (nth == 0) return;
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> guard(j.lock);
  j.armed[name][nth] = code;
}

std::vector<ApiCall> ApiJournal() {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> guard(j.lock);
  return std::vector<ApiCall>(j.entries.begin(), j.entries.end());
}

uint64_t CountApiCalls(const std::string& name) {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> guard(j.lock);
  auto it = j.counts.find(name);
  return it == j.counts.end() ? 0 : it->second;
}

void ClearApiJournal() {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> guard(j.lock);
  j.entries.clear();
  j.counts.clear();
  j.armed.clear();
}

}  // namespace plat
