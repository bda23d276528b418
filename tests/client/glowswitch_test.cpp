// The glow pass follows the session's cvar "rglow": the scene draws its glow
// source pass and composite while it is not 0 and the glow shaders are
// there, switches it to 0 (for the scripts to see) when they are not, and
// the flares meant for a frame without glow show only while it is 0.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "client/base/cvars.h"
#include "client/session/scriptfunctions.h"
#include "gk/fx/flareobj.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "lua/base/luapcall.h"
#include "platform/headless.h"
#include "tests/support/freshsettings.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

// The parameters the fixture's glow programs declare (handle = index).
std::vector<std::string> GlowParameters() {
  std::vector<std::string> names = {"ModelViewProj_matrix", "T0"};
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    for (const std::string& name : {"T" + n + "_Offset", "W" + n, "o" + n}) names.push_back(name);
  }
  return names;
}

// Counts the sprite draws, which only the flare list makes here.
class SpriteCountingGKGL : public kestest::RecordingGKGL {
 public:
  void DrawPrimitive(GKPrimitive* p, int32_t value) override {
    RecordingGKGL::DrawPrimitive(p, value);
    if (p && p->Kind() == kPrimSprites) ++sprites;
  }
  int sprites = 0;
};

class GlowSwitchTest : public testing::Test {
 protected:
  GlowSwitchTest() : in(dir.path()) {
    plat::UseHeadlessBackend();
    kestest::ResetProgramSettings();
    CreateCVarRegistries();
    RegisterCVars();
    supervisor = std::make_unique<Supervisor>(dir.file("drivers64"));
    supervisor->SetGraphicsDriver(&gl);
    gl.SetEffectParameters(GlowParameters());
    gl.Answer("GetOption(4)", int64_t{1});  // shaders
    L = luaL_newstate();
    luaL_openlibs(L);
    LuaState = L;
    RegisterCommandScriptFunctions(L);
  }
  ~GlowSwitchTest() override {
    flare.reset();
    LuaState = nullptr;
    lua_close(L);
    supervisor.reset();
    DeleteCVarRegistries();
    kestest::ResetProgramSettings();
  }
  // The glow programs, registered as the shader loading would.
  void AddGlowShaders() {
    auto* vertex = new GKGlowEffect;
    vertex->m_driverEffect = gl.CreateVertexEffect(nullptr, 0, 0);
    vertex->LookupParameters(&gl);
    auto* pixel = new GKFPGlowEffect;
    pixel->m_driverEffect = gl.CreatePixelEffect(nullptr, 0);
    pixel->LookupParameters(&gl);
    supervisor->ShaderPrograms()[{kVertexProgram, "shaders/glow.cg"}] = vertex;
    supervisor->ShaderPrograms()[{kFragmentProgram, "shaders/glow.cg"}] = pixel;
  }
  void Run(const std::string& chunk) { ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1); }
  std::string GlowCVar() {
    Run("value = tostring(Game.GetCVar('rglow'))");
    lua_getglobal(L, "value");
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }
  // Draws a frame; whether it drew the glow source pass and the composite.
  struct Frame {
    bool sourcePass = false;
    bool composite = false;
    int sprites = 0;
  };
  Frame Draw() {
    gl.ClearCalls();
    gl.sprites = 0;
    supervisor->DrawScene(&gl);
    Frame frame;
    // Pass kind 1 is the glow source pass.
    for (const std::string& line : gl.CallsNamed("SetOption"))
      if (line == "SetOption(25, 1)") frame.sourcePass = true;
    // The composite adds the blurred picture with blend flags 0x40d.
    for (const std::string& line : gl.CallsNamed("SetMaterial"))
      if (line.find("flags 1037}") != std::string::npos) frame.composite = true;
    frame.sprites = gl.sprites;
    return frame;
  }
  // A white flare 10 ahead of the camera with the glow pass selector.
  void PostFlare(int32_t selector) {
    const float white[4] = {1, 1, 1, 1};
    flare = std::make_unique<FlareObj>("glint.png", 2.0f, 0.0f, white, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, selector,
                                       0.0f, nullptr);
    flare->m_pos = {0, 0, 10};
    flare->Update(0.1f);
    flare->Post(0);
  }

  kestest::TempDir dir;
  kestest::ScopedChdir in;
  SpriteCountingGKGL gl;
  std::unique_ptr<Supervisor> supervisor;
  lua_State* L = nullptr;
  std::unique_ptr<FlareObj> flare;
};

TEST_F(GlowSwitchTest, TheGlowPassRunsWhileTheCVarIsOn) {
  AddGlowShaders();
  supervisor->InitGlow();
  ASSERT_TRUE(supervisor->GlowResourcesReady());
  EXPECT_EQ(GlowCVar(), "1") << "on in a fresh run";
  struct Case {
    const char* value;
    bool glow;
  };
  for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"2", true}}) {
    Run(std::string("Game.SetCVar('rglow', '") + c.value + "')");
    const Frame frame = Draw();
    EXPECT_EQ(frame.sourcePass, c.glow) << c.value;
    EXPECT_EQ(frame.composite, c.glow) << c.value;
    EXPECT_EQ(GlowCVar(), c.value) << "a frame that can draw glow leaves the cvar alone";
  }
}

TEST_F(GlowSwitchTest, WithoutTheGlowShadersTheFrameSwitchesTheCVarOff) {
  supervisor->InitGlow();
  ASSERT_FALSE(supervisor->GlowResourcesReady());
  EXPECT_EQ(GlowCVar(), "1");
  const Frame frame = Draw();
  EXPECT_FALSE(frame.sourcePass);
  EXPECT_FALSE(frame.composite);
  EXPECT_EQ(GlowCVar(), "0");
}

TEST_F(GlowSwitchTest, AFlareForAFrameWithoutGlowShowsOnlyWhileTheCVarIsOff) {
  AddGlowShaders();
  supervisor->InitGlow();
  struct Case {
    int32_t selector;
    const char* value;
    bool drawn;
  };
  const Case cases[] = {{1, "0", true}, {1, "1", false}, {2, "0", false},
                        {2, "1", true}, {0, "0", true},  {0, "1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selector) + " " + c.value);
    PostFlare(c.selector);
    Run(std::string("Game.SetCVar('rglow', '") + c.value + "')");
    const Frame frame = Draw();
    EXPECT_EQ(frame.sprites > 0, c.drawn);
    flare->Unpost(0);
  }
  // A frame that cannot draw glow shows the flares for no glow from then on.
  supervisor->ReleaseGlow();
  Run("Game.SetCVar('rglow', '1')");
  PostFlare(1);
  Draw();
  EXPECT_GT(Draw().sprites, 0);
  flare->Unpost(0);
}

}  // namespace
