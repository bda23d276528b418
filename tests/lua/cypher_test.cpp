#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gk/blowfish.h"
#include "gk/random.h"
#include "tests/lua/childprocess.h"
#include "tests/lua/luatest.h"
#include "tests/support/hex.h"
#include "tests/support/tempdir.h"
#include "wgafnet/loginproof.h"

namespace {

// A cheap bcrypt setting (cost 4) so that the tests stay fast.
constexpr const char* kSetting = "$2a$04$abcdefghijklmnopqrstuu";

std::string HexOf(const std::string& bytes) {
  return kestest::Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Calls cypher.<function> with string arguments; returns its string result.
std::string Call(lua_State* L, const char* function, std::initializer_list<std::string> args) {
  lua_getglobal(L, "cypher");
  lua_getfield(L, -1, function);
  for (const std::string& a : args) lua_pushlstring(L, a.data(), a.size());
  EXPECT_EQ(lua_pcall(L, static_cast<int>(args.size()), 1, 0), 0) << lua_tostring(L, -1);
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string result(s ? s : "", n);
  lua_pop(L, 2);
  return result;
}

TEST(Cypher, EnciphersInBlocksBehindALengthWord) {
  luatest::ScriptState state;
  luatest::ExpectEvals(state.get(),
                       {
                           {"cypher.Encode('', 'key') == '\\0\\0\\0\\0'", "true"},
                           {"#cypher.Encode('123456789', 'key')", "20"},
                           {"cypher.Encode('123456789', 'key'):sub(1, 4) == '\\9\\0\\0\\0'", "true"},
                           {"cypher.Decode('', 'key')", ""},
                           {"cypher.Encode('data', 'abcdefghXYZ') == cypher.Encode('data', 'abcdefgh')", "true"},
                           {"cypher.Encode('data', 'abc') == cypher.Encode('data', 'abc\\0\\0\\0\\0\\0')", "true"},
                           {"cypher.Encode('data', 'abc') ~= cypher.Encode('data', 'abd')", "true"},
                           {"cypher.Decode(cypher.Encode('data', 'k1'), 'k2') ~= 'data'", "true"},
                       });
  ASSERT_EQ(luatest::RunChunk(state.get(), R"(
    for n = 0, 33 do
      local s = ''
      for i = 1, n do s = s .. string.char((i * 37) % 256) end
      s = s .. '\0'
      assert(cypher.Decode(cypher.Encode(s, 'secret'), 'secret') == s, n)
      assert(cypher.Decode(cypher.Encode(s, ''), '') == s, n)
    end
    -- Damaged blocks: never read past their end.
    local e = cypher.Encode(string.rep('x', 20), 'k')
    assert(#cypher.Decode(e:sub(1, 10), 'k') <= 8)
    assert(#cypher.Decode('\255\255\255\255abc', 'k') == 8)
    assert(cypher.Decode('\3', 'k') == '')
  )"),
            "");
  luatest::ExpectErrors(state.get(),
                        {
                            {"cypher.Encode('x')", "bad argument #2 to 'Encode' (string expected, got no value)"},
                            {"cypher.Decode({}, 'k')", "bad argument #1 to 'Decode' (string expected"},
                        });

  // The block is the engine's cipher over the zero-padded data.
  const std::string block = Call(state.get(), "Encode", {"ABCDEFGHIJ", "key"});
  BlowfishContext ctx;
  BlowfishSetKey(&ctx, "key\0\0\0\0\0");
  char plain[16] = "ABCDEFGHIJ";
  BlowfishEncrypt(&ctx, plain, 10);
  EXPECT_EQ(block, std::string("\x0a\0\0\0", 4) + std::string(plain, 16));
}

TEST(Cypher, FreshProcessesMakeDifferentSalts) {
  // Two processes that start from the same engine state, as every run of
  // the program does, and each make their first salt.
  auto firstSalt = [] {
    luatest::ScriptState state;
    const std::string salt = Call(state.get(), "make_bcrypt_salt", {});
    return salt + " " + std::to_string(RandomU32());
  };
  luatest::ChildResult a = luatest::RunInChild(firstSalt, luatest::kChildStillMs, luatest::kChildWorkMs);
  luatest::ChildResult b = luatest::RunInChild(firstSalt, luatest::kChildStillMs, luatest::kChildWorkMs);
  ASSERT_TRUE(a.finished) << a.status;
  ASSERT_TRUE(b.finished) << b.status;
  const size_t cut = a.output.find(' ');
  ASSERT_EQ(cut, 29u) << a.output;
  EXPECT_NE(a.output.substr(0, cut), b.output.substr(0, cut));
  // The engine's draws after the salt are the same in both.
  EXPECT_EQ(a.output.substr(cut), b.output.substr(cut));
}

// A script hands on whatever setting a server sent: only the bcrypt forms
// within the cost cap reach bcrypt, the rest give the ordinary failure
// results. In a child, so that a setting that did reach bcrypt (days of
// work, or gigabytes) fails the test instead of stopping it.
TEST(Cypher, SettingsOutsideTheBcryptFormsOrOverTheCostCapAreRefused) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd{dir.path()};
  const auto answers = [](const std::vector<std::string>& settings) {
    return luatest::RunInChild(
        [&settings] {
          luatest::ScriptState state;
          std::string out;
          for (const std::string& s : settings) {
            const bool refused = Call(state.get(), "bcrypt_passwd", {"pw", s}).empty();
            const bool zeros = Call(state.get(), "bcryptstuff", {"pw", "c", s}) == std::string(32, '\0');
            out += refused && zeros ? "refused " : !refused && !zeros ? "hashed " : "mixed ";
          }
          return out;
        },
        luatest::kChildStillMs, luatest::kChildWorkMs);
  };
  luatest::ChildResult result = answers({
      "$2y$31$abcdefghijklmnopqrstuu",
      "$2y$15$abcdefghijklmnopqrstuu",
      "$2x$05$abcdefghijklmnopqrstuu",
      "$2a$03$abcdefghijklmnopqrstuu",
      "$2a$04$abcdefghijklmnopqrstu!",
      "$y$j9T$F5Jx5fExrKuJdUSPCx5S91",
      "$7$DU..../....2Q9obwLhin8qvQl6",
      "_J9..abcdabcdefghijklmnopqrst",
      "$6$rounds=999999999$saltsalt",
      "$2a$04$abcdefghijklmnopqrstuu",
      "$2b$04$abcdefghijklmnopqrstuu",
      "$2y$05$abcdefghijklmnopqrstuu",
  });
  ASSERT_TRUE(result.finished) << result.status;
  EXPECT_EQ(result.output,
            "refused refused refused refused refused refused refused refused refused hashed hashed hashed ");

  // The cap comes from config.ini.
  dir.write("config.ini", "[Kessaran]\nMaxLoginCost=4\n");
  result = answers({"$2y$05$abcdefghijklmnopqrstuu", "$2y$04$abcdefghijklmnopqrstuu"});
  ASSERT_TRUE(result.finished) << result.status;
  EXPECT_EQ(result.output, "refused hashed ");
}

TEST(Cypher, BcryptDigestSaltAndLoginProof) {
  luatest::ScriptState state;
  lua_State* L = state.get();
  luatest::ExpectEvals(L, {
                              {"#cypher.make_bcrypt_salt()", "29"},
                              {"cypher.make_bcrypt_salt():match('^%$2a%$11%$[./A-Za-z0-9]+$') ~= nil", "true"},
                              {"cypher.make_bcrypt_salt() ~= cypher.make_bcrypt_salt()", "true"},
                              {"cypher.bcrypt_passwd('pw', ('x'):rep(28))", ""},
                              {"cypher.bcrypt_passwd('pw', '$2a$99$abcdefghijklmnopqrstuu')", ""},
                              {"cypher.bcryptstuff('pw', 'c', '') == ('\\0'):rep(32)", "true"},
                              {"cypher.bcryptstuff('pw', 'c', ('x'):rep(30)) == ('\\0'):rep(32)", "true"},
                          });

  // The salt still takes 32 draws of the engine's random source, but its
  // bytes do not come from there: the same engine state gives a new salt.
  RandomSeed(42);
  const std::string salt = Call(L, "make_bcrypt_salt", {});
  const uint32_t next = RandomU32();
  RandomSeed(42);
  for (int i = 0; i < 32; ++i) RandomU32();
  EXPECT_EQ(RandomU32(), next);
  RandomSeed(42);
  EXPECT_NE(Call(L, "make_bcrypt_salt", {}), salt);

  // S is SHA-256 of the 31 hash characters of bcrypt; the proof is P XOR
  // SHA-256(S, challenge). The vectors were computed outside the project
  // (Python's crypt and hashlib) from the hash
  // "$2a$04$abcdefghijklmnopqrstuuV3duMsC0HpUex6N9qapiuOHHWkwRXVm".
  const std::string S = Call(L, "bcrypt_passwd", {"hunter2", kSetting});
  EXPECT_EQ(HexOf(S), "28657350c51a3acc54b814dc375321fcc93880803a4b56578de100fd9ef4ff93");
  const std::string challenge = "0123456789abcdef0123456789ABCDEF-ignored";
  const std::string proof = Call(L, "bcryptstuff", {"hunter2", challenge, kSetting});
  EXPECT_EQ(HexOf(proof), "6a2eca4776a259471419c8bf8a5bcffb00a9c2cbdadad8b9c033eac3172e8f96");
  EXPECT_EQ(HexOf(Call(L, "bcryptstuff", {"hunter2", "abc", kSetting})),
            "5d2a0173fc3912ce5356f289c9c97fe22a4510209d912eb581fec2b2070d700f");

  // A short challenge counts as zero-padded; a wrong password gives another proof.
  EXPECT_EQ(Call(L, "bcryptstuff", {"hunter2", "abc", kSetting}),
            Call(L, "bcryptstuff", {"hunter2", std::string("abc") + std::string(29, '\0'), kSetting}));
  EXPECT_NE(Call(L, "bcryptstuff", {"hunter3", challenge, kSetting}), proof);
  luatest::ExpectErrors(L, {{"cypher.bcryptstuff('pw', 'c')", "bad argument #3 to 'bcryptstuff' (string expected"}});

  // The network client answers the server's challenge with the same proof.
  LoginProof client = ComputeLoginProof("hunter2", reinterpret_cast<const uint8_t*>(challenge.data()), kSetting);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(client.answer32), 32), proof);
}

}  // namespace
