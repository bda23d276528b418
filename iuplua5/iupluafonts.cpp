// The functions of the table iup that edit the game's default bitmap font:
// page textures and glyphs added, glyphs replaced in one size, the sizes'
// line heights, the font's name and a reload from another description.
#include <cstdint>

#include "gk/widgets/gkfont.h"
#include "iuplua5/iupluaopen.h"
#include "lua/base/luanumbers.h"

namespace {

// A glyph field: a number truncated, its low 8 bits; 0 when missing or not
// numeric.
int8_t GlyphByte(lua_State* L, int entry, const char* key) {
  lua_getfield(L, entry, key);
  const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
  lua_pop(L, 1);
  // The detour through unsigned wraps instead of saturating: 200 becomes 0xC8 and is stored as
  // -56, 300 becomes 44.
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(ClampToInt32(value)) & 0xFFu));
}

// The same lookup without narrowing, for fields that need their fraction.
double GlyphNumber(lua_State* L, int entry, const char* key) {
  lua_getfield(L, entry, key);
  const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
  lua_pop(L, 1);
  return value;
}

int AddFontTexture(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_pushinteger(L, GetDefaultFont()->AddPageTexture(name));
  return 1;
}

// Only the page comes from the script; the texture coordinates 0 to 1 span the whole page. A first
// argument that is not numeric raises an error.
int AddFontGlyph(lua_State* L) {
  const int32_t page = ClampToInt32(luaL_checknumber(L, 1));
  FontGlyph glyph;
  glyph.page = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(page) & 0xFFu));
  glyph.u0 = 0;
  glyph.v0 = 0;
  glyph.u1 = 1;
  glyph.v1 = 1;
  lua_pushinteger(L, GetDefaultFont()->AddGlyph(glyph));
  return 1;
}

// Each table in the list at argument 2 replaces the glyph of one code in one size, picked by its
// "height". Unusable arguments change nothing and raise no error.
int UpdateFontGlyph(lua_State* L) {
  // The mask comes before the range check, so 321 is taken as 65.
  const int32_t code = lua_isnumber(L, 1) ? static_cast<int32_t>(static_cast<uint32_t>(ClampToInt32(lua_tonumber(L, 1))) & 0xFFu) : 0;
  if (!lua_istable(L, 2) || code < kFontFirstCode || code > kFontMaxCode) return 0;
  GKFont* font = GetDefaultFont();
  const int count = static_cast<int>(lua_objlen(L, 2));
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, 2, i);
    // An absolute index, still right while the field readers push and pop above it.
    const int entry = lua_gettop(L);
    if (!lua_istable(L, entry)) {
      lua_pop(L, 1);
      continue;
    }
    FontGlyph glyph;
    glyph.page = GlyphByte(L, entry, "texid");
    glyph.advance = GlyphByte(L, entry, "tracking");
    glyph.left = GlyphByte(L, entry, "advance");
    glyph.width = GlyphByte(L, entry, "totalwidth");
    glyph.u0 = static_cast<float>(GlyphNumber(L, entry, "u0"));
    glyph.v0 = static_cast<float>(GlyphNumber(L, entry, "v0"));
    glyph.u1 = static_cast<float>(GlyphNumber(L, entry, "u1"));
    glyph.v1 = static_cast<float>(GlyphNumber(L, entry, "v1"));
    const double height = GlyphNumber(L, entry, "height");
    lua_pop(L, 1);
    for (FontSizeRecord& size : font->m_sizeRecords) {
      // The lastCode test also keeps the index below within the codes this size covers. The first
      // fitting size takes the glyph; a later one of equal height keeps its own.
      if (size.lineHeight != height || size.lastCode < code) continue;
      size.glyphs[code - kFontFirstCode] = glyph;
      break;
    }
  }
  return 0;
}

int GetFontGlyphHeights(lua_State* L) {
  const GKFont* font = GetDefaultFont();
  const int count = static_cast<int>(font->m_sizeRecords.size());
  // Lua guarantees a C function only 20 free slots, and each height is returned as a separate
  // result.
  luaL_checkstack(L, count, "too many font sizes");
  for (const FontSizeRecord& size : font->m_sizeRecords) lua_pushinteger(L, size.lineHeight);
  return count;
}

int GetCurrentFont(lua_State* L) {
  lua_pushstring(L, GetDefaultFont()->Name());
  return 1;
}

int ChangeFont(lua_State* L) {
  const int type = lua_type(L, 1);
  // The type test runs first, so a nil or a table answers false without reaching LoadFont.
  const bool loaded = (type == LUA_TSTRING || type == LUA_TNUMBER) && GetDefaultFont()->LoadFont(lua_tostring(L, 1));
  lua_pushboolean(L, loaded);
  return 1;
}

}  // namespace

const luaL_Reg kIupluaFontFunctions[] = {
    {"AddFontTexture", AddFontTexture},
    {"AddFontGlyph", AddFontGlyph},
    {"UpdateFontGlyph", UpdateFontGlyph},
    {"GetFontGlyphHeights", GetFontGlyphHeights},
    {"ChangeFont", ChangeFont},
    {"GetCurrentFont", GetCurrentFont},
    {nullptr, nullptr},
};
