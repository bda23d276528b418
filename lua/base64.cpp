// The table base64: RFC 4648 encoding, and the lenient decoding the scripts'
// data relies on (a space reads as '+', unknown characters are not rejected).
#include <cstdint>
#include <cstring>
#include <string>

#include "lua/base/luaregister.h"
#include "lua/scriptlibraries.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its six-bit value at compile time. 255 marks a character outside the
// alphabet; Decode does not test for it and uses it in its sums like any other value.
struct DecodeTable {
  uint8_t value[256];
  constexpr DecodeTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = 255;
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    value[static_cast<uint8_t>(' ')] = 62;
    value[static_cast<uint8_t>('=')] = 0;
  }
};
constexpr DecodeTable kDecode;

int Encode(lua_State* L) {
  size_t size = 0;
  const auto* data = reinterpret_cast<const uint8_t*>(luaL_checklstring(L, 1, &size));
  std::string out;
  // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    const size_t n = size - i < 3 ? size - i : 3;
    // Missing bytes count as zero. The single byte "M" (0x4D) gives 0x4D0000, whose first two
    // indices are 19 and 16, so the output is "TQ==".
    const uint32_t bits =
        (uint32_t{data[i]} << 16) | (n > 1 ? uint32_t{data[i + 1]} << 8 : 0) | (n > 2 ? data[i + 2] : 0);
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += n > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[bits & 63] : '=';
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

int Decode(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  // The text ends at its first zero byte; a trailing group of fewer than four
  // characters is ignored.
  const size_t size = std::strlen(text);
  std::string out;
  out.reserve(size / 4 * 3);
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint8_t c1 = kDecode.value[static_cast<uint8_t>(text[i])];
    const uint8_t c2 = kDecode.value[static_cast<uint8_t>(text[i + 1])];
    const uint8_t c3 = kDecode.value[static_cast<uint8_t>(text[i + 2])];
    const uint8_t c4 = kDecode.value[static_cast<uint8_t>(text[i + 3])];
    // The cast keeps the low eight bits, which drops what the previous byte already took. For
    // "TQ==" this is 19 * 4 + 16 / 16 = 77, "M".
    out += static_cast<char>(static_cast<uint8_t>(c1 * 4 + c2 / 16));
    // Padding ends only this group; decoding goes on with the next four characters.
    if (text[i + 2] == '=') continue;
    out += static_cast<char>(static_cast<uint8_t>(c2 * 16 + c3 / 4));
    if (text[i + 3] == '=') continue;
    out += static_cast<char>(static_cast<uint8_t>(c3 * 64 + c4));
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

// The null pair ends the loops that walk this array.
const luaL_Reg kBase64Functions[] = {
    {"Encode", Encode},
    {"Decode", Decode},
    {nullptr, nullptr},
};

}  // namespace

void RegisterBase64Library(lua_State* L) { LuaRegisterLibrary(L, "base64", kBase64Functions); }
