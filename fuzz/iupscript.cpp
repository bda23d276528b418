// The table iup as scripts call it: fuzzer-built calls of any of its
// functions with any arguments (numbers, texts, live, dead and parented
// handles, tables of image rows and colours, Scanf formats), and Scanf
// formats parsed and their defaults formatted directly. Every call must
// answer or raise a Lua error and leave the caller's stack alone; the
// elements are destroyed after each input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/sourcefile.h"
#include "iup/idlglist.h"
#include "iup/itree.h"
#include "iup/iup.h"
#include "iup/kodrag.h"
#include "iup/komaps.h"
#include "iup/koshow.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluaopen.h"
#include "iuplua5/iupluascanf.h"
#include "lua/scriptlibraries.h"
#include "tests/iuplua5/testbinding.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArgs = 12;
constexpr size_t kMaxRows = 64;

lua_State* g_L = nullptr;
std::vector<std::string> g_names;

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("fuzz_iupscript: %s", what); }

// The elements an input's calls may be given, made afresh per input.
struct Elements {
  Ihandle* live[4];
  Ihandle* dead;
};

Elements Make() {
  Elements e{};
  Ihandle* button = IupButton("b", nullptr);
  Ihandle* text = IupText(nullptr);
  Ihandle* box = IupVbox(button, text, nullptr);
  e.live[0] = IupDialog(box);
  e.live[1] = button;
  e.live[2] = IupLabel("lone");
  e.live[3] = IupImage(1, 1, reinterpret_cast<const unsigned char*>("\1"));
  e.dead = IupLabel("gone");
  IupDestroy(e.dead);
  IupShow(e.live[0]);
  return e;
}

void PushArgument(kesfuzz::Input& in, const Elements& e) {
  switch (in.U8() % 10) {
    case 0:
      lua_pushnil(g_L);
      break;
    case 1: {
      const uint64_t bits = uint64_t{in.U32()} | uint64_t{in.U32()} << 32;
      double d;
      std::memcpy(&d, &bits, sizeof d);
      lua_pushnumber(g_L, d);
      break;
    }
    case 2:
      lua_pushnumber(g_L, static_cast<int8_t>(in.U8()));
      break;
    case 3: {
      const std::string_view text = in.Take(in.U8());
      lua_pushlstring(g_L, text.data(), text.size());
      break;
    }
    case 4:
      iupluaPushIhandle(g_L, e.live[in.U8() % 4]);
      break;
    case 5:
      iupluaPushIhandle(g_L, e.dead);
      break;
    case 6: {  // image rows: a table of tables of small numbers
      const size_t rows = in.U8() % kMaxRows, columns = in.U8() % kMaxRows;
      lua_createtable(g_L, static_cast<int>(rows), 0);
      for (size_t i = 1; i <= rows; ++i) {
        lua_createtable(g_L, static_cast<int>(columns), 0);
        for (size_t j = 1; j <= columns && !in.Empty(); ++j) {
          lua_pushnumber(g_L, static_cast<int16_t>(in.U8() << 4));
          lua_rawseti(g_L, -2, static_cast<int>(j));
        }
        lua_rawseti(g_L, -2, static_cast<int>(i));
      }
      break;
    }
    case 7: {  // a list of texts and numbers (colours, list items, marks)
      const int count = in.U8() % 8;
      lua_createtable(g_L, count, 0);
      for (int i = 1; i <= count; ++i) {
        if (in.U8() % 2)
          lua_pushnumber(g_L, static_cast<int8_t>(in.U8()));
        else
          lua_pushfstring(g_L, "%d %d %d", in.U8(), in.U8(), in.U8());
        lua_rawseti(g_L, -2, i);
      }
      break;
    }
    case 8:
      lua_pushboolean(g_L, in.U8() & 1);
      break;
    default:
      lua_newtable(g_L);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  koCreateMaps();
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  OpenIupLibraries(g_L);
  // The tests' toolkit scripts, which answer every callback.
  iupluaChangeEnv(g_L);
  const int saved = lua_gettop(g_L);
  if (!bindingtest::RunToolkitScript(g_L, kesfuzz::ReadSourceFile("fuzz_iupscript", "tests/data/lua/iup/iuplua.lua"),
                                     "lua/iup/iuplua.lua"))
    Fail("the toolkit script did not run");
  iupluaRestoreEnv(g_L, saved);
  lua_getglobal(g_L, "iup");
  lua_pushnil(g_L);
  while (lua_next(g_L, -2)) {
    if (lua_type(g_L, -2) == LUA_TSTRING && lua_iscfunction(g_L, -1)) g_names.push_back(lua_tostring(g_L, -2));
    lua_pop(g_L, 1);
  }
  lua_settop(g_L, 0);
  std::sort(g_names.begin(), g_names.end());
  if (g_names.size() < 79) Fail("the table iup is not open");
  return 0;
}

// Input: a Scanf format (a 16-bit length and its bytes) parsed and its
// fields' defaults formatted; then calls, each a function byte (its place
// among iup's functions in name order), an argument count byte and the
// arguments, each a kind byte and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const std::string_view format = in.Piece();
  if (const auto parsed = ParseScanfFormat(format)) {
    for (const ScanfField& field : parsed->fields) {
      const std::string shown =
          field.letter == 's' ? ScanfFormatString(field, "default") : ScanfFormatNumber(field, -12345.678);
      if (shown.size() > static_cast<size_t>(field.maxLength)) Fail("a default longer than its field");
      ScanfPushValue(g_L, field, shown.c_str());
      lua_pop(g_L, 1);
    }
  }
  const Elements elements = Make();
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    const std::string& name = g_names[in.U8() % g_names.size()];
    lua_getglobal(g_L, "iup");
    lua_getfield(g_L, -1, name.c_str());
    lua_remove(g_L, -2);
    const int count = in.U8() % (kMaxArgs + 1);
    for (int i = 0; i < count; ++i) PushArgument(in, elements);
    lua_pcall(g_L, count, LUA_MULTRET, 0);
    lua_settop(g_L, 0);
    koCancelDragDrop();
  }
  for (Ihandle* dialog = iupDlgListFirst(); dialog; dialog = iupDlgListNext()) IupDestroy(dialog);
  iupDestroyRootElements();
  lua_gc(g_L, LUA_GCCOLLECT, 0);
  return 0;
}
