#include "platform/secret.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
