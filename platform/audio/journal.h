#pragma once
// The journal of calls into the sound interfaces' stand-ins, and failures
// armed for single calls, so that tests can see what a plug-in asked for
// and make one call of a name fail with a code of their choosing.
//
// Calls are counted per name from the last ClearApiJournal; the journal
// keeps the latest 8192 entries (the counts are kept whole).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct ApiCall {
  std::string name;    // e.g. "waveOutOpen", "AvSetMmThreadCharacteristicsA"
  std::string detail;  // what the call was given, as the stand-in chose to write it
  int64_t failedWith = 0;  // the armed code this call answered, 0 when none
  uint64_t thread = 0;     // CurrentThreadId() of the caller
};

// Records one call of name. Answers the code armed for this call (the call
// must then fail with it), else 0.
int64_t RecordApiCall(const std::string& name, const std::string& detail = std::string());

// Arms a failure: the nth call (from 1) of name after the last clear
// answers code. A call already made is not failed afterwards.
void FailApiCall(const std::string& name, uint32_t nth, int64_t code);

// The entries, oldest first.
std::vector<ApiCall> ApiJournal();
// The calls of name since the last clear.
uint64_t CountApiCalls(const std::string& name);
// Forgets the entries, the counts and the armed failures.
void ClearApiJournal();

}  // namespace plat
