#include "fuzz/support/reach.h"

#include <sanitizer/common_interface_defs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The program's coverage counters and, entry for entry, the table of the
// places they count (SanitizerCoverage's inline 8-bit counters and PC table,
// the sections the linker bounds with these names). A program built without
// them has neither.
struct KesReachPc {
  uintptr_t pc;
  uintptr_t flags;  // bit 0: the entry of a function
};
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern const KesReachPc __start___sancov_pcs[] __attribute__((weak, visibility("hidden")));
extern const KesReachPc __stop___sancov_pcs[] __attribute__((weak, visibility("hidden")));
}

namespace kesfuzz {
namespace {

// The places the process's inputs reached, one flag a counter; said at exit.
class Reached {
 public:
  static Reached* Get() {
    // Made once, when the environment asks for it, and kept to the exit
    // that says it.
    static Reached* reached = Wanted() ? new Reached : nullptr;
    return reached;
  }

  void Add() {
    const uint8_t* counters = __start___sancov_cntrs;
    for (size_t i = 0; i < m_seen.size(); ++i) m_seen[i] |= counters[i] != 0;
  }

 private:
  Reached() {
    const size_t counters = Counters();
    const size_t entries = __start___sancov_pcs ? static_cast<size_t>(__stop___sancov_pcs - __start___sancov_pcs) : 0;
    if (counters != entries) {
      std::fprintf(stderr, "reach: the program's coverage counters (%zu) and places (%zu) differ; nothing counted\n",
                   counters, entries);
      return;
    }
    m_seen.assign(counters, 0);
    std::atexit([] { Get()->Say(); });
  }

  static bool Wanted() {
    const char* wanted = std::getenv("KES_FUZZ_REACH");
    return wanted && std::strcmp(wanted, "1") == 0;
  }
  static size_t Counters() {
    return __start___sancov_cntrs ? static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs) : 0;
  }

  // One line for each function with an edge reached, as libFuzzer names and
  // places a function in its own report: by the instruction after the
  // entry's, its innermost frame.
  void Say() const {
    const KesReachPc* pcs = __start___sancov_pcs;
    for (size_t first = 0; first < m_seen.size();) {
      size_t end = first + 1;
      while (end < m_seen.size() && !(pcs[end].flags & 1)) ++end;
      size_t reached = 0;
      for (size_t i = first; i < end; ++i) reached += m_seen[i];
      if (reached) {
        char where[1024] = "";
        __sanitizer_symbolize_pc(reinterpret_cast<void*>(pcs[first].pc + 1), "%F\t%s:%l", where, sizeof where);
        const char* name = std::strncmp(where, "in ", 3) == 0 ? where + 3 : where;
        const char* tab = std::strchr(name, '\t');
        if (tab)
          std::fprintf(stderr, "reach: edges: %zu/%zu %.*s %s\n", reached, end - first, static_cast<int>(tab - name),
                       name, tab + 1);
      }
      first = end;
    }
  }

  std::vector<uint8_t> m_seen;
};

}  // namespace

ReachSpan::~ReachSpan() {
  if (Reached* reached = Reached::Get()) reached->Add();
}

}  // namespace kesfuzz
