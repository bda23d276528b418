// The engine's data files read with a point before the fraction while a
// script has set a locale with a decimal comma for the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gk/gkenvelope.h"
#include "gk/gkvector.h"
#include "gk/vfs.h"
#include "tests/support/commalocale.h"

namespace {

using DataFileNumbers = kestest::InCommaLocale;

TEST_F(DataFileNumbers, ReadWithAPointWhateverTheProcessLocale) {
  float list[3] = {};
  EXPECT_EQ(ParseFloatList(list, 3, "0.5 1.25 -2.75"), 3);
  EXPECT_EQ(list[0], 0.5f);
  EXPECT_EQ(list[1], 1.25f);
  EXPECT_EQ(list[2], -2.75f);

  // An envelope from 0.5 to 1.5 over half a second, its limits 0.25 and
  // 1.75.
  const std::string text = "DREN\n1\n2\n0.25\n1.75\n0\n0.5\n0 1 0 0 0\n1.5\n0.5 1 0 0 0\nEnd 0\n";
  void* bytes = std::malloc(text.size());
  std::memcpy(bytes, text.data(), text.size());
  VfsFile* file = VfsOpenMemory(bytes, text.size());
  ASSERT_NE(file, nullptr);
  GKEnvelope envelope(0, 0, 0);
  envelope.Read(file);
  VfsClose(file);
  EXPECT_EQ(envelope.Minimum(), 0.25f);
  EXPECT_EQ(envelope.Maximum(), 1.75f);
  ASSERT_EQ(envelope.KeyCount(), 2);
  EXPECT_EQ(envelope.KeyValues(0)[0], 0.5f);
  EXPECT_EQ(envelope.KeyValues(1)[0], 1.5f);
  EXPECT_EQ(envelope.Key(1).time, 0.5f);
}

}  // namespace
