// gkinterface's clipboard, captcha and cockpit functions on a recording
// driver: the captcha's render-target steps and its centred glyph quads for
// each size record choice, the code's seeding by the wall clock and its
// check, the sizes that make no texture, the clipboard round trip and the
// cockpit flag and model.
#include "client/screens/accountscreenlib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/camera/cockpit.h"
#include "gk/gimage.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmesh.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkfont.h"
#include "lua/luastate.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "tests/lua/callresults.h"
#include "tests/support/capturedlog.h"
#include "tests/support/namedlocale.h"
#include "tests/support/recordinggkgl/recordingformat.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using kestest::recordingformat::Digest;
using luatest::CallResults;

// The wall-clock second the fixture freezes time at, which is also the captcha's seed. It fits in
// 32 bits, so the casts to uint32_t in the tests lose nothing.
constexpr int64_t kFrozenSeconds = 1700000000;

// The slot name of a logged line.
std::string SlotOf(const std::string& line) { return line.substr(0, line.find('(')); }

// Runs the script functions in a Lua state and reads back what reached the recording driver. The
// captcha code, font cache, cockpit state and wall clock live outside the fixture, so the
// constructor clears the code and freezes the clock, and the destructor cleans up for the next
// test; some tests rely on starting without a code.
class AccountScreenLibrary : public testing::Test {
 protected:
  AccountScreenLibrary() {
    supervisor.SetGraphicsDriver(&driver);
    g_supervisor = &supervisor;
    plat::FreezeWallClock(kFrozenSeconds);
    ClearCaptchaCode();
    L = InitLua();
    RegisterAccountScreenScriptFunctions(L);
  }
  // The order matters: what the script, the font and the cockpit hold is given back while the
  // supervisor still has its driver. Only then are the driver and g_supervisor taken away, before
  // the members themselves are destroyed.
  ~AccountScreenLibrary() override {
    ShutdownLua(L);
    ClearCaptchaCode();
    // The default font lets go of its pages while their render core lives.
    FreeFontCache();
    FreeCockpitModel();
    FreeAllMeshes();
    g_cockpit_enabled = 0;
    plat::ThawWallClock();
    supervisor.SetGraphicsDriver(nullptr);
    g_supervisor = nullptr;
  }

  // Size records of line heights 8, 12 and 20 on one page. In the record of
  // height h every glyph advances h, starts 1 pixel after the pen and is
  // h - 2 wide; its texture rectangle tells the code and the record apart.
  void GiveTheFontThreeSizes() {
    GKFont& font = *GetDefaultFont();
    font.m_sizeRecords.clear();
    GImage page;
    page.bitsPerPixel = 32;
    page.shift = 2;
    page.width = page.height = 256;
    page.format = GIMAGE_8888;
    // Made before the captcha's target, so the driver logs this page as tex1 and the target as
    // tex2. The tests that name textures count on that order.
    font.m_pageTextures.push_back(supervisor.CreateTextureFromImage(&page, 0, nullptr, &driver));
    for (int16_t h : {8, 12, 20}) {
      FontSizeRecord record;
      record.lineHeight = h;
      for (int code = kFontFirstCode; code < kFontFirstCode + kFontGlyphCount; ++code) {
        FontGlyph& g = record.glyphs[code - kFontFirstCode];
        g.advance = static_cast<int8_t>(h);
        g.left = 1;
        g.width = static_cast<int8_t>(h - 2);
        // For '2' (code 50) at height 12 this gives u from 50/256 to 51/256 and v from 12/256 to
        // 24/256. The v ranges start at 8, 12 and 20, so a quad taken from the wrong record shows
        // in its texture coordinates.
        g.u0 = code / 256.0f;
        g.v0 = h / 256.0f;
        g.u1 = (code + 1) / 256.0f;
        g.v1 = (2 * h) / 256.0f;
      }
      font.m_sizeRecords.push_back(record);
    }
  }

  // The code drawn for a seed: the runtime generator seeded with it, six
  // picks of the 31-character alphabet.
  static std::string CodeForSeed(uint32_t seed) {
    // The characters 0, 1, 7, j and l are left out. The order counts as much as the set, because a
    // pick is an index into it.
    static const char alphabet[] = "2345689abcdefghikmnopqrstuvwxyz";
    // Reseeds the generator the library draws from too. That does not disturb a later GetCaptcha,
    // which seeds from the clock itself.
    plat::CrtSrand(seed);
    std::string code;
    for (int i = 0; i < 6; ++i) code += alphabet[plat::CrtRand() % 31];
    return code;
  }

  std::vector<std::string> Slots() const {
    std::vector<std::string> out;
    for (const std::string& line : driver.Calls()) out.push_back(SlotOf(line));
    return out;
  }

  kestest::RecordingGKGL driver;
  Supervisor supervisor;
  lua_State* L = nullptr;
};

TEST_F(AccountScreenLibrary, TheCaptchaDrawsIntoItsTargetWithOptionNineOffAndRestored) {
  GiveTheFontThreeSizes();
  // A value other than 0 makes the restore visible: the captcha sets option 9 to 0 and has to put
  // back this 5.
  driver.SetOption(9, 5);
  // Drops the font page's CreateTexture and the option set above, so that index 0 is the captcha's
  // own first call.
  driver.ClearCalls();
  EXPECT_EQ(CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)"), "'_captchaImg'");
  const std::vector<std::string> want = {"CreateTexture", "SetRenderTarget", "Clear",          "BeginScene",
                                         "GetOption",     "SetOption",       "SetMaterial",    "DrawPrimitive",
                                         "SetMaterial",   "SetMaterial",     "DrawPrimitive",  "SetMaterial",
                                         "SetOption",     "EndScene",        "SetRenderTarget"};
  EXPECT_EQ(Slots(), want);
  const std::vector<std::string> calls = driver.Calls();
  // Stops on a wrong count, because the checks below index up to calls[14].
  ASSERT_EQ(calls.size(), want.size());
  EXPECT_EQ(calls[0], "CreateTexture(image 200x60 format " + std::to_string(GIMAGE_888) + ", -402653166)");
  EXPECT_EQ(calls[1], "SetRenderTarget(tex2, 0)");
  EXPECT_EQ(calls[2], "Clear(3)");
  EXPECT_EQ(calls[4], "GetOption(9)");
  EXPECT_EQ(calls[5], "SetOption(9, 0)");
  EXPECT_EQ(calls[11], "SetMaterial(null)") << "no pointer to the call's own materials stays in the driver";
  EXPECT_EQ(calls[12], "SetOption(9, 5)");
  EXPECT_EQ(calls[14], "SetRenderTarget(null, 0)");

  // The black fill covers the whole target.
  const float fill[12] = {0, 0, 0, 200, 0, 0, 0, 60, 0, 200, 60, 0};
  float black[16];
  for (int v = 0; v < 4; ++v)
    for (int i = 0; i < 4; ++i) black[4 * v + i] = i == 3 ? 1.0f : 0.0f;
  EXPECT_NE(calls[6].find("diffuse (0 0 0 1)"), std::string::npos) << calls[6];
  EXPECT_NE(
      calls[7].find("type 16389 count 4 pos " + Digest(fill, sizeof fill) + " col " + Digest(black, sizeof black)),
      std::string::npos)
      << calls[7];
  // The glyphs: the page texture, alpha blended with the 2-D bits.
  EXPECT_NE(calls[9].find("tex tex1 - - - - - - -"), std::string::npos) << calls[9];
  EXPECT_NE(calls[9].find("flags 45"), std::string::npos) << calls[9];

  // The code stays on the supervisor's texture, which keeps one reference.
  ASSERT_EQ(CaptchaCode().size(), 6u);
  EXPECT_EQ(CaptchaCode(), CodeForSeed(static_cast<uint32_t>(kFrozenSeconds)));
  // The look-up takes a reference of its own, hence the 2 below; a 3 would mean that GetCaptcha
  // had kept one as well.
  SuperTexture* target = supervisor.GetTexture(kCaptchaTextureName, kTextureNoTick);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->references, 2) << "the cache's and this look-up's";
  supervisor.ReleaseTexture(target);
}

// The expected places follow from centring six advances of lineHeight * scale. For size 30 the
// record of 20 is scaled by 30 / 20 = 1.5, so the code is 6 * 30 = 180 wide and starts at (200 -
// 180) / 2 = 10, with its top at (60 - 30) / 2 = 15.
TEST_F(AccountScreenLibrary, TheCodeIsCentredInWhiteAtTheChosenSizeAndScale) {
  GiveTheFontThreeSizes();
  struct Case {
    double size;
    int lineHeight;  // of the record chosen
    float scale;
    float firstPen;  // x where the code starts
    float top;
  };
  // Records 8, 12 and 20 on a 200 x 60 target.
  const Case cases[] = {
      {12, 12, 1.0f, 64, 24},  // 5 < size <= 17: the record's own size
      {30, 20, 1.5f, 10, 15},  // past the last record
      {16, 20, 1.0f, 40, 20},  // equally near 12 and 20: the later one
      {21, 20, 1.0f, 40, 20},  // 1.05 counts as 1
      {4, 8, 0.5f, 88, 28},    // small sizes scale down
  };
  for (const Case& c : cases) {
    driver.ClearCalls();
    EXPECT_EQ(CallResults(L, "gkinterface.GetCaptcha(200, 60, " + std::to_string(c.size) + ")"), "'_captchaImg'");
    const std::string& code = CaptchaCode();
    ASSERT_EQ(code.size(), 6u);
    std::vector<float> positions, texcoords, colours;
    std::vector<uint16_t> indices;
    // The expected line holds digests of the raw arrays, so the floats have to agree to the last
    // bit. The scales 0.5, 1 and 1.5 are exact in binary and keep this arithmetic exact.
    const float step = c.lineHeight * c.scale, width = (c.lineHeight - 2) * c.scale, height = c.lineHeight * c.scale;
    for (int i = 0; i < 6; ++i) {
      // A glyph starts one scaled pixel after its pen. At size 12 the second glyph has its pen at
      // 64 + 12 = 76, runs from 77 to 87 across and from 24 to 36 down.
      const float left = c.firstPen + i * step + c.scale, right = left + width, bottom = c.top + height;
      positions.insert(positions.end(), {left, c.top, 0, right, c.top, 0, right, bottom, 0, left, bottom, 0});
      const float u0 = code[i] / 256.0f, u1 = (code[i] + 1) / 256.0f;
      const float v0 = c.lineHeight / 256.0f, v1 = 2 * c.lineHeight / 256.0f;
      texcoords.insert(texcoords.end(), {u0, v0, u1, v0, u1, v1, u0, v1});
      for (int v = 0; v < 4; ++v) colours.insert(colours.end(), {1, 1, 1, 1});
      // The corners go round from the top left, so 0 1 2 and 0 2 3 are the two halves of the quad;
      // the second glyph uses 4 5 6 and 4 6 7. Six glyphs give 24 vertices and 36 indices.
      for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(4 * i + k));
    }
    const std::string want =
        "DrawPrimitive({type 16390 count 24 pos " + Digest(positions.data(), positions.size() * 4) + " col " +
        Digest(colours.data(), colours.size() * 4) + " idx 36 " + Digest(indices.data(), indices.size() * 2) + " tex " +
        Digest(texcoords.data(), texcoords.size() * 4) + " nrm -}, 1)";
    const std::vector<std::string> draws = driver.CallsNamed("DrawPrimitive");
    // The black fill comes first; the whole code is the single draw after it, not one draw per
    // glyph.
    ASSERT_EQ(draws.size(), 2u) << "size " << c.size;
    EXPECT_EQ(draws[1], want) << "size " << c.size;
  }
}

TEST_F(AccountScreenLibrary, TheWallClockSeedsTheCodeAndTheCheckIgnoresCase) {
  GiveTheFontThreeSizes();
  EXPECT_EQ(CallResults(L, "gkinterface.CheckCaptcha('abcdef')"), "false") << "no code yet";
  // An empty answer must not pass by equalling a code that is still empty.
  EXPECT_EQ(CallResults(L, "gkinterface.CheckCaptcha('')"), "false") << "no code yet";
  CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)");
  const std::string first = CaptchaCode();
  CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)");
  EXPECT_EQ(CaptchaCode(), first) << "the same second draws the same code";
  plat::FreezeWallClock(kFrozenSeconds + 1);
  CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)");
  EXPECT_EQ(CaptchaCode(), CodeForSeed(static_cast<uint32_t>(kFrozenSeconds + 1)));
  EXPECT_NE(CaptchaCode(), first);

  const std::string code = CaptchaCode();
  std::string upper = code;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Row {
    std::string answer;
    const char* result;
  };
  // Built by appending: g++ 12 warns falsely on chains of string sums here.
  const auto quoted = [](const std::string& text, const char* after = "'") {
    // The second argument closes the Lua literal, so it can also slip in text ahead of the quote:
    // an x as seventh character, or a trailing zero byte.
    std::string out = "'";
    out.append(text).append(after);
    return out;
  };
  // The near misses are one character short, one too long, and one with a zero byte that a C
  // string comparison would overlook. 123456 has the right length but cannot equal a code by
  // chance, as the alphabet has no 1. Several rows expect true in a row, so a check must leave the
  // code standing.
  const Row rows[] = {
      {quoted(code), "true"},
      {quoted(upper), "true"},
      {std::string("(").append(quoted(code)).append("):upper()"), "true"},
      {quoted(code.substr(0, 5)), "false"},
      {quoted(code, "x'"), "false"},
      {quoted(code, "\\0'"), "false"},
      {"123456", "false"},
      {"nil", "false"},
      {"{}", "false"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(CallResults(L, "gkinterface.CheckCaptcha(" + row.answer + ")"), row.result) << row.answer;
}

// The player's answer in capitals under a locale whose case table keeps "I"
// and "i" apart: a code with an "i" takes an "I" in its place.
TEST_F(AccountScreenLibrary, TheCheckIgnoresTheCaseOfAnIWhateverTheLocale) {
  GiveTheFontThreeSizes();
  // Looks for a second whose code has an 'i', at most 100 further on, by repeating the library's
  // draw in CodeForSeed. The assertion after the real draw catches a search that found none.
  int64_t seconds = kFrozenSeconds;
  while (CodeForSeed(static_cast<uint32_t>(seconds)).find('i') == std::string::npos && seconds < kFrozenSeconds + 100)
    ++seconds;
  plat::FreezeWallClock(seconds);
  CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)");
  const std::string code = CaptchaCode();
  ASSERT_NE(code.find('i'), std::string::npos) << code;
  kestest::ProcessLocale restore;
  if (!restore.Set(kestest::TurkishLocaleName())) GTEST_SKIP() << kestest::kNoTurkishLocale;
  // Capitals by plain arithmetic, since toupper under this locale need not turn 'i' into 'I'.
  std::string upper = code;
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  for (const std::string& answer : {code, upper}) {
    const std::string call = std::string("gkinterface.CheckCaptcha('").append(answer).append("')");
    EXPECT_EQ(CallResults(L, call), "true") << answer;
  }
}

TEST_F(AccountScreenLibrary, SizesOutsideTheRangeMakeNoTextureAndKeepTheCode) {
  GiveTheFontThreeSizes();
  CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)");
  const std::string code = CaptchaCode();
  // A later second, so that a call that drew again would seed another code and be noticed.
  plat::FreezeWallClock(kFrozenSeconds + 7);
  // Sides under 1 or over 4096, the not-a-number 0/0, both infinities and values that are no
  // number. The call still returns the name, but nothing reaches the driver.
  const char* arguments[] = {"0, 60, 12",     "1e9, 60, 12", "200, 0, 12",    "200, 4097, 12",
                             "-5, 60, 12",    "0/0, 60, 12", "1/0, 60, 12",   "'x', 60, 12",
                             "nil, nil, nil", "{}, 60, 12",  "200, -1/0, 12", "0.5, 60, 12"};
  for (const char* args : arguments) {
    driver.ClearCalls();
    EXPECT_EQ(CallResults(L, std::string("gkinterface.GetCaptcha(") + args + ")"), "'_captchaImg'") << args;
    EXPECT_TRUE(driver.Calls().empty()) << args;
    EXPECT_EQ(CaptchaCode(), code) << args;
  }
  // The largest side and odd letter sizes still draw.
  for (const char* args :
       {"4096, 4096.9, 12", "200, 60, 0/0", "200, 60, 1e300", "200, 60, -1/0", "'200', '60', '12'"}) {
    // 4096.9 passes where 4097 was refused, so a fraction above the limit does no harm. Numeric
    // strings count as numbers, and a letter size that is infinite or no number does not stop the
    // drawing.
    driver.ClearCalls();
    EXPECT_EQ(CallResults(L, std::string("gkinterface.GetCaptcha(") + args + ")"), "'_captchaImg'") << args;
    EXPECT_EQ(driver.Count("EndScene"), 1u) << args;
  }
}

TEST_F(AccountScreenLibrary, TheTargetIsReusedAndMadeAgainAfterItsDriverTextureWasFreed) {
  GiveTheFontThreeSizes();
  CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)");
  driver.ClearCalls();
  CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)");
  EXPECT_EQ(driver.Count("CreateTexture"), 0u);
  EXPECT_EQ(driver.CallsNamed("SetRenderTarget").front(), "SetRenderTarget(tex2, 0)");

  // Frees the driver's texture behind the target. The next call has to notice and make a new one,
  // which the driver numbers tex3.
  supervisor.UnloadAllTextures();
  driver.ClearCalls();
  CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)");
  ASSERT_EQ(driver.Count("CreateTexture"), 1u) << "a target has no file to load from";
  EXPECT_EQ(driver.CallsNamed("SetRenderTarget").front(), "SetRenderTarget(tex3, 0)");
}

// The font gets no records here, so the glyph draw falls away, but a code is still drawn from the
// seed.
TEST_F(AccountScreenLibrary, WithoutSizeRecordsOnlyTheFillIsDrawn) {
  CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)");
  EXPECT_EQ(driver.Count("DrawPrimitive"), 1u);
  EXPECT_EQ(CaptchaCode().size(), 6u);
}

// Without a driver to show it, no code is drawn either, and the clipboard calls return quietly.
TEST_F(AccountScreenLibrary, WithoutADriverNothingIsDrawnAndTheNameIsReturned) {
  supervisor.SetGraphicsDriver(nullptr);
  EXPECT_EQ(CallResults(L, "gkinterface.GetCaptcha(200, 60, 12)"), "'_captchaImg'");
  EXPECT_EQ(CallResults(L, "gkinterface.GetClipboardText()"), "nil");
  EXPECT_EQ(CallResults(L, "gkinterface.SetClipboardText('x')"), "(none)");
  EXPECT_TRUE(CaptchaCode().empty());
  EXPECT_TRUE(driver.Calls().empty());
}

TEST_F(AccountScreenLibrary, TheClipboardGoesThroughTheDriverAndItsCopyIsFreed) {
  struct Row {
    const char* call;
    const char* results;
    const char* driverLine;  // the driver's SetClipboardText line
  };
  // Strings and numbers are passed on as text with its length in bytes, so 12.5 counts 4. A value
  // of another type, or none, becomes null with 0, which empties the clipboard, as the end of the
  // test shows.
  const Row rows[] = {
      {"gkinterface.SetClipboardText('hello')", "(none)", "SetClipboardText(\"hello\", 5)"},
      {"gkinterface.SetClipboardText(12.5)", "(none)", "SetClipboardText(\"12.5\", 4)"},
      {"gkinterface.SetClipboardText({})", "(none)", "SetClipboardText(null, 0)"},
      {"gkinterface.SetClipboardText()", "(none)", "SetClipboardText(null, 0)"},
      {"gkinterface.SetClipboardText(true)", "(none)", "SetClipboardText(null, 0)"},
  };
  for (const Row& row : rows) {
    driver.ClearCalls();
    EXPECT_EQ(CallResults(L, row.call), row.results) << row.call;
    EXPECT_EQ(driver.Calls(), std::vector<std::string>{row.driverLine}) << row.call;
  }

  EXPECT_EQ(CallResults(L, "gkinterface.SetClipboardText('round trip')"), "(none)");
  driver.ClearCalls();
  EXPECT_EQ(CallResults(L, "gkinterface.GetClipboardText()"), "'round trip'");
  ASSERT_EQ(driver.Calls().size(), 2u);
  EXPECT_EQ(driver.Calls()[0], "GetClipboardText()");
  EXPECT_EQ(SlotOf(driver.Calls()[1]), "FreeClipboardText") << "the driver's copy is freed";

  EXPECT_EQ(CallResults(L, "gkinterface.SetClipboardText({})"), "(none)");
  driver.ClearCalls();
  EXPECT_EQ(CallResults(L, "gkinterface.GetClipboardText()"), "nil");
  EXPECT_EQ(driver.Calls(), std::vector<std::string>{"GetClipboardText()"}) << "nothing to free";
}

TEST_F(AccountScreenLibrary, CockpitSetsTheFlagOrLoadsAModel) {
  // A missing ".gaf" pack stands in a sphere; a missing mesh file fails.
  auto* mesh = new GKMesh;
  // A registered mesh is left to the registry, which the destructor empties; one it refuses is
  // still ours to release.
  if (!RegisterMesh(mesh, kDefaultCockpitMesh)) mesh->Release();
  struct Row {
    const char* call;
    const char* results;
    int flag;
    bool model;
  };
  // The rows run in order, each starting from the flag and model the one before it left. A failed
  // load after a good one leaves no model, so the old one is dropped; loading does not touch the
  // flag, and the table in the last row changes neither.
  const Row rows[] = {
      {"gkinterface.Cockpit(true)", "(none)", 1, false},
      {"gkinterface.Cockpit(5)", "(none)", 1, false},
      {"gkinterface.Cockpit(nil)", "(none)", 1, false},
      {"gkinterface.Cockpit(false)", "(none)", 0, false},
      {"gkinterface.Cockpit('f.dfs', 'Missing')", "false", 0, false},
      {"gkinterface.Cockpit('f.gaf')", "true", 0, true},
      {"gkinterface.Cockpit('f.dfs', 'Missing')", "false", 0, false},
      {"gkinterface.Cockpit('f.gaf', '')", "true", 0, true},
      {"gkinterface.Cockpit('f.gaf', 7)", "true", 0, true},
      {"gkinterface.Cockpit({}, 'x')", "(none)", 0, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CallResults(L, row.call), row.results) << row.call;
    EXPECT_EQ(g_cockpit_enabled, row.flag) << row.call;
    EXPECT_EQ(CockpitModel() != nullptr, row.model) << row.call;
  }
}

// A script's mesh name of a mebibyte reaches the missing-mesh lines as its
// first 256 characters and "…": the log stays short whatever is asked.
TEST_F(AccountScreenLibrary, AMissingCockpitMeshQuotesAtMost256CharactersOfItsName) {
  kestest::TempDir dir;
  // The script names f.dfs by a relative path. Declared after dir, this is destroyed before the
  // directory object is.
  kestest::ScopedChdir in(dir.path());
  dir.write("f.dfs", std::string(16, 'x'));  // read, but holds no mesh
  kestest::CapturedLog log;
  testing::internal::CaptureStdout();
  const std::string results = CallResults(L, "gkinterface.Cockpit('f.dfs', string.rep('m', 1048576))");
  // Ends the capture ahead of the checks, so that their own failure messages are printed.
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(results, "false");
  const std::string quoted = std::string(256, 'm') + "\xE2\x80\xA6";
  EXPECT_NE(log.text.find("Error: Couldn't find " + quoted + " in file f.dfs.\n"), std::string::npos) << log.text;
  EXPECT_NE(out.find("LoadGKMeshes: Can't load '" + quoted + "' in 'f.dfs'\n"), std::string::npos) << out;
  // A cut name is 256 letters and the 3 UTF-8 bytes of the ellipsis, so the two quotes take 518
  // bytes together; one uncut name alone would take 1048576.
  EXPECT_LT(log.text.size() + out.size(), 4096u);
}

}  // namespace
