#pragma once
// The session rigs' check of the log: a packet that repeats one malformed
// message (or any message the client refuses) costs the log a line and a
// count per kind, never a line per message. The rigs hand each datagram to
// the client inside a PacketLogCheck.
#include <string>

#include "fuzz/support/fault.h"
#include "gk/gamelog.h"
#include "gk/gkassert.h"

namespace kesfuzz {

// More than this many lines for one packet fails the input.
constexpr long kMaxLogLinesPerPacket = 64;

// Counts the log's lines and the reports of broken invariants (through
// their hooks) while packets are handed to the client, and fails the input
// when they come to more than the bound for each packet handed over
// meanwhile (a delivery may take those held behind it along).
class PacketLogCheck {
 public:
  PacketLogCheck() {
    if (Depth()++ > 0) return;
    static const bool hooked = [] {
      // Another check may see the lines too: it is called on.
      Previous() = SetLogLineHook(&Count);
      SetAssertHook([](const char* file, unsigned line, const char* expression) {
        Count((std::string(file ? file : "") + ":" + std::to_string(line) + " " + (expression ? expression : ""))
                  .c_str());
      });
      return true;
    }();
    (void)hooked;
    m_lines = Lines();
    m_packets = Packets();
    First().clear();
  }
  ~PacketLogCheck() {
    ++Packets();
    if (--Depth() > 0) return;
    const long lines = Lines() - m_lines;
    const long packets = Packets() - m_packets;
    if (lines <= kMaxLogLinesPerPacket * packets) return;
    std::string first = First();
    while (!first.empty() && first.back() == '\n') first.pop_back();
    Fault("%ld packet(s) added %ld log lines (at most %ld a packet); the first: %s", packets, lines,
          kMaxLogLinesPerPacket, first.c_str());
  }
  PacketLogCheck(const PacketLogCheck&) = delete;
  PacketLogCheck& operator=(const PacketLogCheck&) = delete;

 private:
  static void Count(const char* text) {
    if (LogLineHook previous = Previous()) previous(text);
    ++Lines();
    if (First().empty() && text) First() = text;
  }
  static LogLineHook& Previous() {
    static LogLineHook previous = nullptr;
    return previous;
  }
  static long& Lines() {
    static long lines = 0;
    return lines;
  }
  static long& Packets() {
    static long packets = 0;
    return packets;
  }
  static int& Depth() {
    static int depth = 0;
    return depth;
  }
  // The first line since the outermost check began. Never destroyed: a
  // client kept between inputs says its last counts as the process ends,
  // after the statics.
  static std::string& First() {
    static std::string& first = *new std::string;
    return first;
  }
  long m_lines = 0;
  long m_packets = 0;
};

}  // namespace kesfuzz
