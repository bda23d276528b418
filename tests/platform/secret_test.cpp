#include "platform/secret.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The "VmFlags" line of the mapping that holds the address, from the
// system's own account of this process's memory; empty when none holds it.
std::string VmFlagsAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

TEST(SecretText, KeepsACopyOutOfCoreDumpsAndWipesIt) {
  plat::SecretText secret;
  const char* kept = secret.Keep("hunter2");
  ASSERT_NE(kept, nullptr);
  EXPECT_STREQ(kept, "hunter2");
  EXPECT_TRUE(secret.OutOfDumps());
  const std::string flags = VmFlagsAt(kept);
  EXPECT_NE((flags + " ").find(" dd "), std::string::npos) << flags;

  // Kept again: the new copy, in pages of its own, as long as it needs.
  const std::string longer(10000, 'x');
  kept = secret.Keep(longer.c_str());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::string(kept), longer);
  EXPECT_NE((VmFlagsAt(kept + 9999) + " ").find(" dd "), std::string::npos);
  secret.Wipe();
  EXPECT_EQ(secret.Text(), nullptr);
  EXPECT_EQ(secret.Keep(nullptr), nullptr);
}

// Writes a secret (given in two parts, so that no whole copy is made here)
// into a frame of its own and returns, as a routine that handled it would:
// the copy stays in the dead stack below the caller, deep enough that the
// frames of the search for it leave it alone. Uninstrumented, so that the
// frame is on the thread's own stack.
__attribute__((noinline, no_sanitize("address"))) void LeaveCopyBelow(const char* first, const char* rest) {
  volatile char spent[8192];
  size_t n = 0;
  for (const char* p = first; *p; ++p) spent[n++] = *p;
  for (const char* p = rest; *p; ++p) spent[n++] = *p;
  spent[n] = 0;
  // Read back once, so that the compiler keeps the writes as a routine that used them would.
  (void)spent[0];
}

// The places in the 16 KB below the caller's frame that hold the secret
// "hunter-" "spent-42", read as a core dump would read them.
__attribute__((noinline)) int CopiesBelow(const char* frame) {
  constexpr size_t kSpan = 16 * 1024;
  std::vector<char> below(kSpan);
  const int memory = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (memory < 0) return -1;
  const ssize_t got =
      pread(memory, below.data(), kSpan, static_cast<off_t>(reinterpret_cast<uintptr_t>(frame) - kSpan));
  close(memory);
  if (got != static_cast<ssize_t>(kSpan)) return -1;
  int copies = 0;
  for (size_t i = 0; i + 15 <= kSpan; ++i)
    if (std::memcmp(&below[i], "hunter-", 7) == 0 && std::memcmp(&below[i + 7], "spent-42", 8) == 0) ++copies;
  return copies;
}

TEST(SecretText, WipingSpentCopiesClearsTheStackBelowTheCaller) {
  const char* frame = static_cast<const char*>(__builtin_frame_address(0));
  LeaveCopyBelow("hunter-", "spent-42");
  ASSERT_EQ(CopiesBelow(frame), 1);
  plat::WipeSpentCopies();
  EXPECT_EQ(CopiesBelow(frame), 0);
}

}  // namespace
