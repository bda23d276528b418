// gkinterface's clipboard, captcha and cockpit functions called under a
// protected call with the arguments a script could pass: nil, booleans,
// numbers (NaN, the infinities, 1e300, 0, 4096, 4097, -1 and any bit
// pattern), short and 64 KiB strings, tables and tables whose metamethods
// fail. They draw on a driver that answers every slot the way a simple real
// driver would, with a default font of one size record, so the captcha's
// fill and glyph quads run. After each input the captcha's texture and the
// cockpit model are dropped.
#include <cmath>
#include <cstdlib>
#include <string>

#include "client/camera/cockpit.h"
#include "client/screens/accountscreenlib.h"
#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/gimage.h"
#include "gk/scene/gafman.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkfont.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 4;
// The oversized text: far beyond any name or code these functions keep (a
// path ends at 4096 bytes), yet small enough that the many copies a mesh
// load makes of its file name stay in the sanitizer's pooled allocations
// rather than mapping fresh pages each time, so the common input stays cheap.
constexpr size_t kBigString = size_t{1} << 16;

// In a fixed order: the seeds name functions by their place here.
const kesfuzz::LibraryRow kRows[] = {
    {"gkinterface", "GetClipboardText"}, {"gkinterface", "SetClipboardText"}, {"gkinterface", "GetCaptcha"},
    {"gkinterface", "CheckCaptcha"},     {"gkinterface", "Cockpit"},
};
const double kNumbers[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, -1, 0, 0.5, 1, 12, 60, 200, 4096, 4097, 1e9};

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;
int g_big = LUA_NOREF;
kestest::RecordingGKGL* g_driver = nullptr;

const char* const kNames[] = {"f.gaf", "f.dfs", "Cockpit01", "", "12", "nan", "2345ab", "_captchaImg"};

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 10;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushListedArgument(L, in, kind, kNames, g_big, g_trap))
    return;
  if (kind == 7)
    lua_newtable(L);
  else
    kesfuzz::PushListedNumber(L, in, kNumbers);
}

// One size record of height 12 whose glyphs advance 10 and are 8 wide, on
// one page.
void GiveTheFontASize() {
  GImage page;
  page.bitsPerPixel = 32;
  page.shift = 2;
  page.width = page.height = 16;
  page.format = GIMAGE_8888;
  GKFont& font = *GetDefaultFont();
  font.m_sizeRecords.clear();
  font.m_pageTextures.push_back(g_supervisor->CreateTextureFromImage(&page, 0, nullptr, g_driver));
  FontSizeRecord record;
  record.lineHeight = 12;
  for (FontGlyph& glyph : record.glyphs) {
    glyph.advance = 10;
    glyph.left = 1;
    glyph.width = 8;
    glyph.u1 = glyph.v1 = 1;
  }
  font.m_sizeRecords.push_back(record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_driver = new kestest::RecordingGKGL;
  auto* supervisor = new Supervisor;
  supervisor->SetGraphicsDriver(g_driver);
  g_supervisor = supervisor;
  GiveTheFontASize();
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterAccountScreenScriptFunctions(g_L);
  kesfuzz::CheckLibraryRows(g_L, kRows, "accountscreenlibs");
  g_trap = kesfuzz::MakeTrap(g_L);
  g_big = kesfuzz::MakeBigString(g_L, kBigString);
  return 0;
}

// Input: calls, each the function (one byte, its place in the fixed list),
// the argument count (one byte), then the arguments, each a kind byte and
// its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  kesfuzz::CallLibraryRows(L, in, kRows, kMaxCalls, kMaxArguments, PushArgument);
  g_supervisor->ReleaseTextureByName(kCaptchaTextureName);
  ClearCaptchaCode();
  FreeCockpitModel();
  FreeAllMeshes();
  g_cockpit_enabled = 0;
  g_driver->ClearCalls();
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
