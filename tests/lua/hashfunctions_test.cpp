// The global hash functions SHA1, SHA256, SHA256f and BBHash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "gk/vfs.h"
#include "tests/lua/childprocess.h"
#include "tests/lua/luatest.h"
#include "tests/support/tempdir.h"
#include "tools/archivewriter.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;

// The digests below were computed outside the project (Python's hashlib and
// sha256sum); the BBHash values with a separate implementation of lookup2
// with the engine's initial constant.

TEST(HashFunctions, DigestsInLowercaseHex) {
  luatest::ScriptState state;
  lua_State* L = state.get();
  // Numbers are hashed as their Lua text, so 12 and '12' agree. A surplus argument is ignored and
  // does not add a second result.
  luatest::ExpectEvals(L, {
                              {"SHA1('')", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                              {"SHA1('abc')", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                              {"SHA256('')", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                              {"SHA256('abc')", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                              {"SHA1(12) == SHA1('12') and SHA256(1.5) == SHA256('1.5')", "true"},
                              {"select('#', SHA1('x', 'y'))", "1"},
                          });
  // Every byte counts, embedded zeros included.
  luatest::ExpectEvals(L,
                       {
                           {"SHA1('a\\0b\\0')", "5b4085401e259f3918fb1701d3d9399c2c8cce73"},
                           {"SHA256('a\\0b\\0')", "8fb20ef63ced4145fc2e983ffe597d1dcff39154c3bf21f0fa9dde6a0c50fdc9"},
                       });
  // Unlike SHA256f, which answers nil for a missing or non-text argument, these two raise an
  // error.
  luatest::ExpectErrors(L, {
                               {"SHA1()", "bad argument #1 to 'SHA1' (string expected, got no value)"},
                               {"SHA256({})", "bad argument #1 to 'SHA256' (string expected, got table)"},
                           });
}

TEST(HashFunctions, BBHashTakesAnOptionalSeed) {
  luatest::ScriptState state;
  lua_State* L = state.get();
  // Lengths 0, 2, 3, 4, 7, 11, 12 and 13 take every tail path and a whole block.
  luatest::ExpectEvals(L, {
                              {"BBHash('k\\0ey', 7)", "2167960498"},
                              {"BBHash('')", "801471666"},
                              {"BBHash(42)", "1927444507"},
                              {"BBHash('abc')", "2734739987"},
                              // A seed above the signed 32-bit range counts as its unsigned value.
                              {"BBHash('Fighter', 3725707902)", "1715545250"},
                              {"BBHash('hello world')", "2188935865"},
                              {"BBHash('hello world!')", "442251662"},
                              {"BBHash('hello world!!')", "2468848001"},
                          });
  // The seed is taken modulo 2^32: 2^32 + 7 becomes 7, and -1 becomes 4294967295. Leaving it out
  // is the same as passing 0.
  luatest::ExpectEvals(L, {
                              {"BBHash('abc') == BBHash('abc', 0)", "true"},
                              {"BBHash('abc', 2^32 + 7) == BBHash('abc', 7)", "true"},
                              {"BBHash('abc', -1) == BBHash('abc', 4294967295)", "true"},
                              {"BBHash(42) == BBHash('42')", "true"},
                          });
  // An explicit nil seed is an error although an omitted one is allowed, so the two cases must be
  // kept apart.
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
  // The letters repeat every 26 bytes. At 10000 bytes the file spans 156 full 64-byte SHA-256
  // blocks with 16 bytes left over, so hashing has to carry on correctly across many blocks.
  for (int i = 0; i < 10000; ++i) big += static_cast<char>('a' + i % 26);
  // The explicit length keeps all 10 bytes; built from the literal alone, the string would end at
  // the zero byte after entry.
  const std::string archived("entry\0text", 10);
  qva::ArchiveWriter writer;
  ASSERT_TRUE(writer.Add("data/packed.bin", archived, kCodecLzss, true));
  ASSERT_TRUE(writer.Add("shadowed.txt", "from the archive", kCodecStored, false));
  ASSERT_TRUE(writer.Write(dir.file("media.qva")));
  ASSERT_EQ(OpenArchive(dir.file("media.qva").c_str()), 0);
  // The destructor closes the archives even when a later ASSERT returns early. Being declared
  // after dir and before state, it runs once the Lua state is gone and before the temporary
  // directory object is destroyed.
  struct Closer {
    ~Closer() { CloseArchives(); }
  } closer;
  // The same name now exists in the archive and on disk with different contents, so the expected
  // digest shows which copy was read.
  dir.write("shadowed.txt", "from the disk");
  dir.write("big.txt", big);
  // A file whose name is a digit lets SHA256f(7) show that a number is accepted as a name.
  dir.write("7", "seven");

  luatest::ScriptState state;
  lua_State* L = state.get();
  // The first name differs in case from the entry that was added, so this row covers both the
  // lookup in any case and the hashing of a compressed entry with a zero byte inside.
  luatest::ExpectEvals(
      L, {
             {"SHA256f('DATA/Packed.bin')", "ee30cbd041acdfa3a8015f1d0c9f707a3ee27f703e763038b89efae4377daf30"},
             {"SHA256f('shadowed.txt')", "59175dbce5d86b0315556f50518c4a7cf02b7be6428ef11ec9ce72572ad077c3"},
             {"SHA256f('big.txt')", "5b92f844f0ed521b75688f4b6ff58e127711709613589eb6ec88fdfbbdc7dc63"},
             {"SHA256f(7)", "3ba8d02b16fd2a01c1a8ba1a1f036d7ce386ed953696fa57331c2ac48a80b255"},
         });
  // ExpectEvals needs each call to finish, so these rows also show that a bad argument gives nil
  // and raises no error.
  luatest::ExpectEvals(L, {
                              {"SHA256f('missing.txt')", "nil"},
                              {"SHA256f('')", "nil"},
                              {"SHA256f({})", "nil"},
                              {"SHA256f()", "nil"},
                          });
}

TEST(HashFunctions, Sha256fAnswersNilForAnythingButARegularFile) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd{dir.path()};
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  dir.write("Sub/Inner.txt", "x");
  // A child, so that a read that never ends fails the test instead of
  // stopping it.
  luatest::ChildResult result = luatest::RunInChild(
      [] {
        luatest::ScriptState state;
        std::string answers;
        // Reading /dev/null as a file would give the digest of empty input, the e3b0 value
        // expected for SHA256('') above, so nil there proves it was refused and not hashed as
        // empty. The name sub matches the folder Sub.
        for (const char* name : {"pipe", "/dev/zero", "/dev/null", "sub", "SUB/INNER.TXT"}) {
          answers += luatest::Eval(state.get(), std::string("SHA256f('") + name + "')") + " ";
        }
        return answers;
      },
      luatest::kChildStillMs, luatest::kChildWorkMs);
  // This is checked first because the output means nothing if the child was stopped; the status
  // then says how it ended.
  ASSERT_TRUE(result.finished) << result.status;
  // The one digest is that of the single byte x in Sub/Inner.txt, found through a name in another
  // case. It shows that the four nil answers do not come from a child in which every read fails.
  EXPECT_EQ(result.output, "nil nil nil nil 2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881 ");
}

}  // namespace
