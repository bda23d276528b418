#pragma once
// The session rigs' check that the log does not grow with a server's
// repeats: whatever a server sends again and again, in one packet or in
// every packet, the log of a connection takes each kind of line a bounded
// number of times (its first line, then a count said once a minute and at
// the end), so an input that repeats a fault in more packets must not write
// more. A line's kind is its text with every number written as '#' (so
// "weird: fragment set 12 ended twice" and "... 13 ..." are one kind); an
// input fails when one kind comes more than kMaxLinesOfAKind times, or the
// log takes more than kMaxBytes, for each connection the input starts and
// each minute of the program's clock it passes. The log's lines are seen
// through the log's hook; what the scripts write themselves (io.write) is
// handed over by the rig.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/support/fault.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/logrepeats.h"

namespace kesfuzz {

class LogGrowthCheck {
 public:
  // A kind's lines a connection may cost in a minute: a first line and its
  // count, a few lines a connection says once, the scripts' own allowance
  // of whole reports; far below a line for each of a flood's packets.
  static constexpr long kMaxLinesOfAKind = 16;
  static constexpr uint64_t kMaxBytes = 64 * 1024;

  LogGrowthCheck() {
    static const bool hooked = [] {
      Previous() = SetLogLineHook(&Seen);
      return true;
    }();
    (void)hooked;
    Current() = this;
    m_from = ClockSourceTime();
  }
  ~LogGrowthCheck() {
    Current() = nullptr;
    const long minutes = ElapsedMs(static_cast<int32_t>(ClockSourceTime()), static_cast<int32_t>(m_from)) /
                         GKLogRepeats::kSayEveryMs;
    const long spans = 1 + m_connections + (minutes > 0 ? minutes : 0);
    for (const auto& [kind, count] : m_kinds) {
      if (count <= kMaxLinesOfAKind * spans) continue;
      Fault("the log took %ld lines of one kind in %ld connection(s) and minute(s) (at most %ld each): %s", count,
            spans, kMaxLinesOfAKind, kind.c_str());
    }
    if (m_bytes > kMaxBytes * static_cast<uint64_t>(spans)) {
      Fault("the log took %llu bytes in %ld connection(s) and minute(s) (at most %llu each)",
            static_cast<unsigned long long>(m_bytes), spans, static_cast<unsigned long long>(kMaxBytes));
    }
  }
  LogGrowthCheck(const LogGrowthCheck&) = delete;
  LogGrowthCheck& operator=(const LogGrowthCheck&) = delete;

  // The input starts a connection (a login anew): its lines are its own.
  static void NewConnection() {
    if (LogGrowthCheck* check = Current()) ++check->m_connections;
  }
  // Text a script wrote to standard output itself.
  static void ScriptWrote(std::string_view text) {
    if (LogGrowthCheck* check = Current()) check->Take(text);
  }

 private:
  static void Seen(const char* text) {
    if (LogLineHook previous = Previous()) previous(text);
    if (LogGrowthCheck* check = Current(); check && text) check->Take(text);
  }
  static LogLineHook& Previous() {
    static LogLineHook previous = nullptr;
    return previous;
  }
  static LogGrowthCheck*& Current() {
    static LogGrowthCheck* current = nullptr;
    return current;
  }

  // Each line of the text, by kind; a text without a line end is one line.
  void Take(std::string_view text) {
    m_bytes += text.size();
    while (!text.empty()) {
      const size_t end = text.find('\n');
      const std::string_view line = text.substr(0, end);
      if (!line.empty()) ++m_kinds[Kind(line)];
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }
  static std::string Kind(std::string_view line) {
    // Long enough to tell the kinds apart; a line past it is one kind with
    // its other lines of that start.
    constexpr size_t kKindLength = 120;
    std::string kind;
    bool inNumber = false;
    for (const char c : line.substr(0, kKindLength)) {
      const bool digit = c >= '0' && c <= '9';
      if (digit && !inNumber) kind += '#';
      if (!digit) kind += c;
      inNumber = digit;
    }
    return kind;
  }

  uint32_t m_from = 0;
  long m_connections = 0;
  uint64_t m_bytes = 0;
  std::map<std::string, long> m_kinds;
};

}  // namespace kesfuzz
