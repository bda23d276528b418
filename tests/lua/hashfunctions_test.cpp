// The global hash functions SHA1, SHA256, SHA256f and BBHash.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gk/hashbytes.h"
#include "gk/sha1.h"
#include "gk/sha256.h"
#include "gk/vfs.h"
#include "tests/lua/luatest.h"
#include "tests/support/hex.h"
#include "tests/support/tempdir.h"
#include "tools/archivewriter.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;

using kestest::Hex;

std::string EngineSha1(const std::string& data) {
  Sha1Context c;
  Sha1Init(&c);
  Sha1Update(&c, data.data(), data.size());
  uint8_t digest[kSha1DigestSize];
  Sha1Final(digest, &c);
  return Hex(digest, sizeof digest);
}

std::string EngineSha256(const std::string& data) {
  Sha256Context c;
  Sha256Init(&c);
  Sha256Update(&c, data.data(), data.size());
  uint8_t digest[kSha256DigestSize];
  Sha256Final(&c, digest);
  return Hex(digest, sizeof digest);
}

TEST(HashFunctions, DigestsInLowercaseHex) {
  luatest::ScriptState state;
  lua_State* L = state.get();
  const std::string zeros("a\0b\0", 4);
  luatest::ExpectEvals(L, {
                              {"SHA1('')", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                              {"SHA1('abc')", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                              {"SHA256('')", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                              {"SHA256('abc')", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                              {"SHA1(12) == SHA1('12') and SHA256(1.5) == SHA256('1.5')", "true"},
                              {"select('#', SHA1('x', 'y'))", "1"},
                          });
  // Every byte counts, embedded zeros included.
  EXPECT_EQ(Eval(L, "SHA1('a\\0b\\0')"), EngineSha1(zeros));
  EXPECT_EQ(Eval(L, "SHA256('a\\0b\\0')"), EngineSha256(zeros));
  luatest::ExpectErrors(L, {
                               {"SHA1()", "bad argument #1 to 'SHA1' (string expected, got no value)"},
                               {"SHA256({})", "bad argument #1 to 'SHA256' (string expected, got table)"},
                           });
}

TEST(HashFunctions, BBHashTakesAnOptionalSeed) {
  luatest::ScriptState state;
  lua_State* L = state.get();
  const std::string zeros("k\0ey", 4);
  EXPECT_EQ(Eval(L, "BBHash('k\\0ey', 7)"), std::to_string(HashBytes(zeros.data(), zeros.size(), 7)));
  EXPECT_EQ(Eval(L, "BBHash('')"), std::to_string(HashBytes("", 0, 0)));
  // A seed above the signed 32-bit range counts as its unsigned value.
  EXPECT_EQ(Eval(L, "BBHash('Fighter', 3725707902)"), std::to_string(HashBytes("Fighter", 7, 0xde11ca7eu)));
  luatest::ExpectEvals(L, {
                              {"BBHash('abc') == BBHash('abc', 0)", "true"},
                              {"BBHash('abc', 2^32 + 7) == BBHash('abc', 7)", "true"},
                              {"BBHash('abc', -1) == BBHash('abc', 4294967295)", "true"},
                              {"BBHash(42) == BBHash('42')", "true"},
                          });
  luatest::ExpectErrors(L, {
                               {"BBHash('abc', nil)", "bad argument #2 to 'BBHash' (number expected, got nil)"},
                               {"BBHash('abc', 'seed')", "bad argument #2 to 'BBHash' (number expected, got string)"},
                               {"BBHash()", "bad argument #1 to 'BBHash' (string expected, got no value)"},
                           });
}

TEST(HashFunctions, Sha256fHashesArchiveEntriesAndDiskFiles) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd{dir.path()};
  std::string big;
  for (int i = 0; i < 10000; ++i) big += static_cast<char>('a' + i % 26);
  const std::string packed = "entry\0text", archived(packed.data(), 10);
  qva::ArchiveWriter writer;
  ASSERT_TRUE(writer.Add("data/packed.bin", archived, kCodecLzss, true));
  ASSERT_TRUE(writer.Add("shadowed.txt", "from the archive", kCodecStored, false));
  ASSERT_TRUE(writer.Write(dir.file("media.qva")));
  ASSERT_EQ(OpenArchive(dir.file("media.qva").c_str()), 0);
  struct Closer {
    ~Closer() { CloseArchives(); }
  } closer;
  dir.write("shadowed.txt", "from the disk");
  dir.write("big.txt", big);
  dir.write("7", "seven");

  luatest::ScriptState state;
  lua_State* L = state.get();
  EXPECT_EQ(Eval(L, "SHA256f('DATA/Packed.bin')"), EngineSha256(archived));
  EXPECT_EQ(Eval(L, "SHA256f('shadowed.txt')"), EngineSha256("from the archive"));
  EXPECT_EQ(Eval(L, "SHA256f('big.txt')"), EngineSha256(big));
  EXPECT_EQ(Eval(L, "SHA256f(7)"), EngineSha256("seven"));
  luatest::ExpectEvals(L, {
                              {"SHA256f('missing.txt')", "nil"},
                              {"SHA256f('')", "nil"},
                              {"SHA256f({})", "nil"},
                              {"SHA256f()", "nil"},
                          });
}

}  // namespace
