// gkinterface's cursor functions and OVR's head-steered pointer mode, over a
// cursor of two images whose textures need no render core.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gk/widgets/gmouse.h"
#include "gk/widgets/virtualscreen.h"
#include "include/supermaterial.h"
#include "tests/lua/callresults.h"
#include "tests/lua/luatest.h"

namespace {

using luatest::CallResults;

// GMouse gets no count with this list, so the null entry marks its end.
const char* const kNames[] = {"images/a.png", "images/b.png", nullptr};
// One x, y pair for each image, as fractions of its size. Image 0 starts at 0.5 of 32 pixels,
// which is the 16 that HotSpotX gives below.
const float kHotSpots[] = {0.5f, 0.5f, 0, 0};

class CursorLib : public testing::Test {
 protected:
  void SetUp() override {
    for (SuperTexture& t : m_textures) t.width = t.height = 32;
    m_cursor = std::make_unique<GMouse>(kNames, kHotSpots);
    // The textures stay members of the fixture; the materials only borrow them until TearDown
    // takes them out again.
    for (int i = 0; i < 2; ++i) m_cursor->ImageMaterial(i)->textures[kTextureBase] = &m_textures[i];
    m_cursor->SelectCursor(0);
    g_mouse_cursor = m_cursor.get();
    // An empty string from RunChunk means that the chunk ran without error. TRAP raises when it is
    // indexed, called, compared with another such table, concatenated or passed to tostring, so a
    // binding that does more than look at its type is noticed.
    ASSERT_EQ(luatest::RunChunk(L, R"(
      MEGABYTE = string.rep('x', 2^20)
      local fail = function() error('hostile metamethod') end
      TRAP = setmetatable({}, {__index = fail, __newindex = fail, __len = fail, __tostring = fail,
                               __call = fail, __eq = fail, __lt = fail, __concat = fail})
    )"),
              "");
  }
  void TearDown() override {
    // The borrowed textures come out before the cursor is destroyed, so its destructor finds no
    // pointer to memory that the fixture owns.
    for (int i = 0; i < 2; ++i) m_cursor->ImageMaterial(i)->textures[kTextureBase] = nullptr;
    m_cursor.reset();
    // These globals outlive the fixture, so a value set by one test would otherwise carry over
    // into the next.
    g_head_mouse_mode = 0;
    g_ui_size_index = 0;
  }
  std::string Call(const std::string& call) { return CallResults(L, call); }

  SuperTexture m_textures[2];
  std::unique_ptr<GMouse> m_cursor;
  luatest::ScriptState state;
  lua_State* L = state.get();
};

TEST_F(CursorLib, ColourHotSpotSizeAndVisibility) {
  // The alpha of -0.5 is stored as 0.5, and the flags end at 31, where an alpha of 1 gives 61
  // below.
  EXPECT_EQ(Call("gkinterface.SetMouseCursorIndexColor(0, 1, 0, 0, -0.5)"), "(none)");
  const SuperMaterial* m = m_cursor->ImageMaterial(0);
  EXPECT_EQ((std::vector<float>(m->diffuse, m->diffuse + 4)), (std::vector<float>{1, 0, 0, 0.5f}));
  EXPECT_EQ(m->flags, 31u);
  Call("gkinterface.SetMouseCursorIndexColor('1', 0, 0, 1, 1)");  // a numeric string is a number
  EXPECT_EQ(m_cursor->ImageMaterial(1)->diffuse[2], 1);
  EXPECT_EQ(m_cursor->ImageMaterial(1)->flags, 61u);
  // Neither 'x' nor 2, one past the last image, is a usable index. Had 'x' been read as 0, the
  // green of image 0 would now be 1.
  Call("gkinterface.SetMouseCursorIndexColor('x', 0, 1, 0, 1)");
  Call("gkinterface.SetMouseCursorIndexColor(2, 0, 1, 0, 1)");
  EXPECT_EQ(m->diffuse[1], 0);

  Call("gkinterface.SetMouseHotspot(0.25, 0.75, 1)");  // three arguments: nothing
  EXPECT_EQ(m_cursor->HotSpotX(), 16);
  // With exactly two arguments the fractions apply to the 32-pixel texture: 0.25 gives 8 and 0.75
  // gives 24.
  Call("gkinterface.SetMouseHotspot(0.25, '0.75')");
  EXPECT_EQ(m_cursor->HotSpotX(), 8);
  EXPECT_EQ(m_cursor->HotSpotY(), 24);
  Call("gkinterface.SetMouseSize(48)");
  Call("gkinterface.SetMouseSize(48, 40)");
  EXPECT_EQ(m_cursor->ImageWidth(), 48);
  EXPECT_EQ(m_cursor->ImageHeight(), 40);

  Call("gkinterface.HideMouse()");
  EXPECT_FALSE(m_cursor->IsVisible());
  // The argument does not count: even false shows the cursor.
  Call("gkinterface.ShowMouse(false)");
  EXPECT_TRUE(m_cursor->IsVisible());
}

TEST_F(CursorLib, SelectingImagesAndThePosition) {
  Call("gkinterface.SetMouseCursor(1)");
  EXPECT_EQ(m_cursor->CurrentIndex(), 1);
  // Image 1 is selected first, so an argument wrongly taken as 0 would show as a change of index.
  for (const char* ignored : {"-1", "7", "{}", "nil", "'images/none.png'"}) {
    Call(std::string("gkinterface.SetMouseCursor(") + ignored + ")");
    EXPECT_EQ(m_cursor->CurrentIndex(), 1) << ignored;
  }
  // A name that does not load changes nothing; nil empties the image.
  Call("gkinterface.SetMouseCursorIndexImage(1, 'images/none.png', 0.5, 0.5)");
  EXPECT_EQ(m_cursor->ImageMaterial(1)->textures[kTextureBase], &m_textures[1]);
  Call("gkinterface.SetMouseCursorIndexImage('x', nil, 0, 0)");
  Call("gkinterface.SetMouseCursorIndexImage(-1, nil, 0, 0)");
  EXPECT_EQ(m_cursor->ImageMaterial(1)->textures[kTextureBase], &m_textures[1]);
  Call("gkinterface.SetMouseCursorIndexImage(1, nil, 0, 0)");
  EXPECT_EQ(m_cursor->ImageMaterial(1)->textures[kTextureBase], nullptr);
  // Image 1 is still the selected one, so the width comes from its missing texture and is 0.
  EXPECT_EQ(m_cursor->ImageWidth(), 0);

  // The script sees the position as a fraction of the virtual screen: 960 of 1920 and 540 of 1080
  // both give 0.5. With size index 1 the same position gives half of that.
  m_cursor->SetCursorPosition(960, 540);
  EXPECT_EQ(Call("gkinterface.GetMousePosition()"), "0.5, 0.5");
  g_ui_size_index = 1;
  EXPECT_EQ(Call("gkinterface.GetMousePosition()"), "0.25, 0.25");
}

TEST_F(CursorLib, HeadMouseModeScalesTheCursor) {
  EXPECT_EQ(Call("OVR.IsHeadMouseModeEnabled()"), "false");
  Call("OVR.EnableHeadMouseMode(1)");
  EXPECT_EQ(Call("OVR.IsHeadMouseModeEnabled()"), "true");
  EXPECT_EQ(g_head_mouse_mode, 1);
  Call("OVR.EnableHeadMouseMode(nil)");
  EXPECT_EQ(Call("OVR.IsHeadMouseModeEnabled()"), "false");
}

// Without a cursor every function does nothing and answers nothing; with
// one, no argument list raises or crashes.
TEST_F(CursorLib, HostileArgumentsAndNoCursor) {
  const char* const functions[] = {
      "gkinterface.SetMouseCursor",   "gkinterface.SetMouseCursorIndexImage", "gkinterface.SetMouseCursorIndexColor",
      "gkinterface.SetMouseHotspot",  "gkinterface.SetMouseSize",             "gkinterface.ShowMouse",
      "gkinterface.HideMouse",        "gkinterface.GetMousePosition",         "OVR.EnableHeadMouseMode",
  };
  // These are pasted into the call as Lua source, so 0/0 arrives as NaN, 1/0 as infinity, and the
  // doubled backslash as a Lua escape for a zero byte inside the string.
  const char* const argumentLists[] = {
      "",           "nil",       "0/0, 0/0",   "1/0, -1/0, 1/0, 1/0, 1/0", "1e300, -1e300",
      "MEGABYTE",   "'a\\0b', '\\0'", "{}, {}",   "TRAP, TRAP, TRAP, TRAP, TRAP", "0, MEGABYTE, 0/0, 1/0",
      "2^40, 'x', -2^40, 2^31, 2^32", "print, coroutine.create(function() end)",
  };
  for (const char* f : functions) {
    for (const char* args : argumentLists) {
      const std::string call = std::string(f) + "(" + args + ")";
      const std::string results = Call(call);
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      EXPECT_EQ(results.rfind("error", 0), std::string::npos) << call << " -> " << results;
    }
  }
  EXPECT_EQ(lua_gettop(L), 0);
  g_head_mouse_mode = 0;
  // The hostile calls may have left any colour behind. This sets the flags to 61, while the call
  // in the next loop would make them 31 if it still reached image 0.
  m_cursor->SetImageColor(0, 1, 1, 1, 1);
  GMouse* saved = g_mouse_cursor;
  g_mouse_cursor = nullptr;
  for (const char* f : functions) {
    if (std::string(f).rfind("OVR", 0) == 0) continue;
    EXPECT_EQ(Call(std::string(f) + "(0, 1, 0, 0, -0.5)"), "(none)") << f;
  }
  g_mouse_cursor = saved;
  EXPECT_EQ(m_cursor->ImageMaterial(0)->flags, 61u);
}

}  // namespace
