// Sector background descriptions: the element list a background script
// returns, built from the input: up to 24 elements of up to 12 keys each,
// keys from the names the builder reads (or any piece of text), values of
// every kind a script can give (nil, booleans, numbers with NaN, infinities
// and huge counts, strings, element type names, tables, vectors,
// quaternions and a table whose metamethods raise). The background is built
// from it, shown, run through a storm and hidden again.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/scene/background.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/supervisor/supervisor.h"
#include "lua/base/luapcall.h"
#include "lua/scriptlibraries.h"

namespace {

constexpr int kMaxElements = 24;
constexpr int kMaxKeys = 12;

// A key byte below 240 is taken modulo these 32 names, so the first 16 are each reached by eight
// byte values and the other 16 by seven.
constexpr const char* kKeys[] = {"name",
                                 "type",
                                 "material",
                                 "texture",
                                 "illumtexture",
                                 "fxmat",
                                 "Blend",
                                 "meshname",
                                 "meshfile",
                                 "orientation",
                                 "position",
                                 "angvel",
                                 "color",
                                 "atmospherecolor",
                                 "fogcolor",
                                 "distance",
                                 "size",
                                 "radius1",
                                 "fogstart",
                                 "radius2",
                                 "fogend",
                                 "atmosphere",
                                 "priority",
                                 "variable",
                                 "numlatitude",
                                 "numlongitude",
                                 "numdebris",
                                 "numstars",
                                 "debrisgridplacement",
                                 "invert",
                                 "doubleUV",
                                 "radius"};
// PushValue draws from these whatever the key is, so a type name can also land under a key such as
// "radius" or "position".
constexpr const char* kTypes[] = {"Effect",          "LightEffect", "Sphere",    "Nebula",    "Ring",
                                  "AmbientLight",    "Light",       "Skybox",    "Starfield", "Mesh",
                                  "Debris",          "Fog",         "FogDebris", "StormFog",  "StormAmbient",
                                  "StormBackground", "StormDebris", "Add",       "Modulate",  "Premultiplied"};
constexpr unsigned kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr unsigned kTypeCount = sizeof kTypes / sizeof kTypes[0];

// One state serves the whole run, so whatever an input left in it would reach the next; the end of
// LLVMFuzzerTestOneInput clears it.
lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;

// Tries the shared plain kinds first, then the kinds handled here, then the class kinds, and falls
// back to nil. The caller's stack indices rely on exactly one value being added whichever branch
// is taken.
void PushValue(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 11;
  if (kesfuzz::PushPlainArgument(L, in, kind)) return;
  if (kind == 4) {
    const std::string_view s = in.Piece();
    lua_pushlstring(L, s.data(), s.size());
  } else if (kind == 5) {
    lua_pushstring(L, kTypes[in.U8() % kTypeCount]);
  } else if (kind == 10) {
    // A vector with any float bits, including NaN.
    Float3* v = PushNewGVector(L);
    // A braced list is evaluated left to right, so x, y and z take their bits in input order.
    // Copying the bits instead of converting the integers is what lets 0x7FC00000 arrive as a NaN.
    const uint32_t bits[3] = {in.U32(), in.U32(), in.U32()};
    std::memcpy(&v->x, &bits[0], 4);
    std::memcpy(&v->y, &bits[1], 4);
    std::memcpy(&v->z, &bits[2], 4);
  } else if (!kesfuzz::PushClassArgument(L, in, kind, g_trap)) {
    lua_pushnil(L);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  new Supervisor;  // published as g_supervisor; no driver, so nothing is drawn
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGVectorClass(g_L);
  RegisterQuaternionClass(g_L);
  g_trap = kesfuzz::MakeTrap(g_L);
  LuaState = g_L;
  std::filesystem::create_directories("lua");
  // The script stays the same for the whole run and just returns a global, so an input changes the
  // element list without rewriting the file.
  static constexpr char kScript[] = "return FUZZ_ELEMENTS\n";
  // The size less one leaves out the string's terminating zero.
  kesfuzz::WriteDiskFile("lua/backgrounds.lua", reinterpret_cast<const uint8_t*>(kScript), sizeof kScript - 1);
  return 0;
}

// The input holds two settings bytes, the element count, then for each element a shape byte with
// its keys and values; the bytes after that steer the background.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  // Ranges from -1 (byte 0) to 6 (byte 7). Both settings are overwritten before the background is
  // built, so none carries over from the previous input.
  g_background_settings.rHiRezBK = in.U8() % 8 - 1;
  g_background_settings.rDoFogBlobs = in.U8() & 1;
  lua_newtable(L);
  const int elements = in.U8() % (kMaxElements + 1);
  // Ends early when the input runs out, so the list may be shorter than the count asked for.
  for (int i = 1; i <= elements && !in.Empty(); ++i) {
    const unsigned shape = in.U8();
    // One byte decides both the form and the key count: 7 gives a bare value, 20 (20 % 8 = 4) a
    // table with 20 % 13 = 7 keys.
    if (shape % 8 == 7) {
      PushValue(L, in);  // a non-table entry
    } else {
      lua_newtable(L);
      const int keys = shape % (kMaxKeys + 1);
      for (int k = 0; k < keys; ++k) {
        const unsigned which = in.U8();
        if (which < 240) {
          lua_pushstring(L, kKeys[which % kKeyCount]);
        } else {
          const std::string_view s = in.Piece();
          lua_pushlstring(L, s.data(), s.size());
        }
        PushValue(L, in);
        if (lua_isnil(L, -2)) {
          lua_pop(L, 2);
          continue;
        }
        // Pops key and value, leaving the element on top. A repeated key replaces the earlier
        // value, and a nil value leaves the key absent.
        lua_rawset(L, -3);
      }
    }
    // The list sits just below the element, which this pops. A bare nil leaves a hole in the list
    // at i.
    lua_rawseti(L, -2, i);
  }
  lua_setglobal(L, "FUZZ_ELEMENTS");
  {
    // The enclosing block destroys the background before the global is cleared and the garbage
    // collected.
    auto bg = std::make_unique<Background>(1 + in.U8(), false);
    bg->Show();
    bg->StartStorm(in.U8() & 1);
    for (int step = 0; step < 4; ++step) bg->Update(3.0f);
    // The last argument runs from 0 to 255, so it can fall below the fixed 10 before it.
    bg->SetFogInfo({0.5f, 0.5f, 0.5f}, 10, static_cast<float>(in.U8()));
    bg->StopStorm(false);
    bg->Update(6.0f);
    bg->Hide();
  }
  // While the global still held the list, the full collection below could not free it.
  lua_pushnil(L);
  lua_setglobal(L, "FUZZ_ELEMENTS");
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
