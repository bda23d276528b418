/*
 * Checks the base64 and zlib functions that scripts call, by running Lua text in a new state for
 * each test. Single expressions go through ExpectEvals, which compares their results as text, and
 * wrong arguments through ExpectErrors. Checks that need several steps run as one chunk, where a
 * failed assert comes back as RunChunk's error text.
 */
#include <gtest/gtest.h>

#include "tests/lua/luatest.h"

namespace {

TEST(Base64, EncodesStrictlyAndDecodesLeniently) {
  luatest::ScriptState state;
  // Decoding works in groups of four characters and drops an incomplete last one: "Zm9vYm" gives
  // "foo". Padding ends a group but not the text, so "YQ==Zm8=" gives "afo", while a zero byte
  // ends the text. A space counts as "+", and characters outside the alphabet still take their
  // place, so "!!!!" gives three bytes.
  luatest::ExpectEvals(state.get(), {
                                        {"base64.Encode('')", ""},
                                        {"base64.Encode('\\0')", "AA=="},
                                        {"base64.Encode('fo')", "Zm8="},
                                        {"base64.Encode('foobar')", "Zm9vYmFy"},
                                        {"base64.Encode('\\255\\254\\253')", "//79"},
                                        {"base64.Decode('')", ""},
                                        {"base64.Decode('YQ==')", "a"},
                                        {"base64.Decode('Zm8=')", "fo"},
                                        {"base64.Decode('Zm9vYmFy')", "foobar"},
                                        {"base64.Decode('YQ')", ""},
                                        {"base64.Decode('Zm9vYm')", "foo"},
                                        {"base64.Decode('YQ==Zm8=')", "afo"},
                                        {"base64.Decode('YQ==\\0Zm8=')", "a"},
                                        {"base64.Decode(' / /') == base64.Decode('+/+/')", "true"},
                                        {"#base64.Decode('!!!!')", "3"},
                                    });
  // Lengths 250 to 256 leave each possible remainder when divided by three, so endings with no,
  // one and two padding signs all occur; the longest part holds each byte value once.
  ASSERT_EQ(luatest::RunChunk(state.get(), R"(
    local s = ''
    for i = 0, 255 do s = s .. string.char(i) end
    for n = 0, 6 do
      local part = s:sub(1, 250 + n)
      assert(base64.Decode(base64.Encode(part)) == part, n)
    end
  )"),
            "");
  luatest::ExpectErrors(state.get(), {{"base64.Encode()", "bad argument #1 to 'Encode' (string expected"}});
}

TEST(Zlib, CompressionAndChecksums) {
  luatest::ScriptState state;
  // The second argument of uncompress is the largest size allowed, not the exact one: 100 more
  // still succeeds, one less fails. Failures give nil and 0 rather than an error, as do broken
  // data, a negative size and one as large as 2^40.
  ASSERT_EQ(luatest::RunChunk(state.get(), R"(
    local s = string.rep('kessaran online ', 200) .. '\0\1\2'
    local c, n = zlib.compress(s)
    assert(type(c) == 'string' and n == #c and #c < #s)
    local u, m = zlib.uncompress(c, #s)
    assert(u == s and m == #s)
    u, m = zlib.uncompress(c, #s + 100)
    assert(u == s and m == #s)
    for _, args in ipairs({{c, #s - 1}, {'not a zlib stream', 100}, {c, -1}, {c, 2^40}, {'', 10}}) do
      u, m = zlib.uncompress(args[1], args[2])
      assert(u == nil and m == 0)
    end
    local e, k = zlib.compress('')
    assert(zlib.uncompress(e, 0) == '' and k == #e)
  )"),
            "");
  // Without a string the result is the checksum's starting value, 1 for adler32 and 0 for crc32,
  // whatever the second argument. With a string, the second argument is a running checksum to
  // continue, so "a" then "b" equals "ab".
  luatest::ExpectEvals(state.get(), {
                                        {"zlib.adler32(nil)", "1"},
                                        {"zlib.adler32()", "1"},
                                        {"zlib.crc32(nil)", "0"},
                                        {"zlib.crc32({}, 5)", "0"},
                                        {"zlib.adler32(nil, 7)", "1"},
                                        {"zlib.adler32('Wikipedia')", "300286872"},
                                        {"zlib.adler32('abc', 1) == zlib.adler32('abc')", "true"},
                                        {"zlib.crc32('The quick brown fox jumps over the lazy dog')", "1095738169"},
                                        {"zlib.crc32('b', zlib.crc32('a')) == zlib.crc32('ab')", "true"},
                                        {"zlib.adler32('b', zlib.adler32('a')) == zlib.adler32('ab')", "true"},
                                        {"zlib.crc32(123) == zlib.crc32('123')", "true"},
                                    });
  luatest::ExpectErrors(state.get(), {
                                         {"zlib.compress()", "bad argument #1 to 'compress' (string expected"},
                                         {"zlib.uncompress('x')", "bad argument #2 to 'uncompress' (number expected"},
                                     });
}

}  // namespace
