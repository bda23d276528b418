/*
 * Checks how a Background is built from a sector's Lua list, how its detail level splits the
 * elements between live drawing and a baked sky cube, and how fog and storms change the scene.
 * Each test writes the list to a script file, builds a Background from it, drives it by hand and
 * reads back its fields, the supervisor's state and the recorded GL calls. LuaState,
 * g_background_settings and g_cubetargets are global, so the fixture sets up the first two before
 * a Background exists and resets all three afterwards.
 */
#include "gk/scene/background.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxevent.h"
#include "gk/fx/particlefield.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/gklight.h"
#include "gk/scene/planet.h"
#include "gk/scene/planetatmosphere.h"
#include "gk/scene/skybox.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"
#include "lua/base/luapcall.h"
#include "lua/scriptlibraries.h"
#include "tests/gk/fx/emittertree.h"
#include "tests/gk/scene/bodytest.h"

namespace {

// An element that records what the background does with it.
class ProbeObject : public GKObject {
 public:
  // Present because the base class asks for it; these tests have no use for a copy.
  GKObject* Clone() override { return nullptr; }
  void Move(float dt) override { moves.push_back(dt); }
  void Update(float dt) override { updates.push_back(dt); }
  void Render(GKGL*, int pass) override { passes.push_back(pass); }
  // Kept in call order, so a test can compare the whole history and notice a call too many.
  std::vector<float> moves, updates;
  std::vector<int> passes;
};

// The literal is too large for int32_t, hence the cast from unsigned. The value is negative, and
// std::to_string puts it in that form into the CreateTexture lines below.
const int32_t kCubeFlags = static_cast<int32_t>(0xe8000112u);

class BackgroundTest : public bodytest::BodyTest {
 protected:
  // All of this has to be done before a Background is made, because its constructor already runs
  // the script. The lists call gvector and quaternion, so both classes must be registered.
  BackgroundTest() {
    m_L = luaL_newstate();
    luaL_openlibs(m_L);
    RegisterGVectorClass(m_L);
    RegisterQuaternionClass(m_L);
    LuaState = m_L;
    g_background_settings = BackgroundSettings{6, 1};
    // Red is 0.25 for the first light and 0.5 for the second, which tells them apart and gives a
    // value to restore.
    for (int i = 0; i < 2; ++i) m_lights[i].m_lightcolor[0] = 0.25f * static_cast<float>(i + 1);
    // Nebula sprites for the fog and storm fields.
    for (const char* name : {"Blob", "Hail", "FogParticle01"}) {
      // Blob serves the fog debris, Hail the storm debris, and FogParticle01 is the name
      // SetFogInfo uses for its own blobs.
      m_fxinfo.AddScriptEntry("FXMat", name, nullptr, nullptr);
      m_fxinfo.AddScriptEntry("FXMat", name, "Radius", "10");
    }
  }
  // The targets go while the base fixture, which has the GL recorder, still exists. LuaState is
  // cleared before the state is closed, so that it never points at a closed one. A Background must
  // be gone by now.
  ~BackgroundTest() override {
    ReleaseCubeTargets();
    EXPECT_EQ(g_cubetargets.face[0], nullptr);
    LuaState = nullptr;
    lua_close(m_L);
    g_background_settings = BackgroundSettings{};
  }

  // The sector script returns the given list text.
  void Script(const std::string& list) {
    // Replaces the script of an earlier call. A failed ASSERT here leaves only this method, so the
    // calling test would go on with whatever script is there.
    std::filesystem::create_directories(m_dir.file("lua"));
    std::FILE* f = std::fopen(m_dir.file("lua/backgrounds.lua").c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(("return " + list + "\n").c_str(), f);
    std::fclose(f);
  }
  // The script is written first because the constructor reads it. It sees the sector number as
  // arg.
  std::unique_ptr<Background> Make(const std::string& list, int32_t sector = 7) {
    Script(list);
    return std::make_unique<Background>(sector, false);
  }
  // Two hardware lights, the second the one fog and storms recolour.
  void TwoLights() {
    // The order matters: the light added second takes index 1, the one whose colour fog and storms
    // change.
    m_supervisor.AddLight(&m_lights[0]);
    m_supervisor.AddLight(&m_lights[1]);
  }
  // The supervisor holds pointers to members of this fixture, so a test that added the lights must
  // take them out before it ends.
  void DropLights() {
    m_supervisor.RemoveLight(&m_lights[0]);
    m_supervisor.RemoveLight(&m_lights[1]);
  }
  static Float4 BoxColour(const SkyBox* box) {
    // The first face stands for the whole box.
    const float* d = box->m_faces[0]->material->diffuse;
    return {d[0], d[1], d[2], d[3]};
  }
  static void ExpectColour(const Float4& c, const Float4& e, const char* what) {
    EXPECT_NEAR(c.x, e.x, 1e-4) << what;
    EXPECT_NEAR(c.y, e.y, 1e-4) << what;
    EXPECT_NEAR(c.z, e.z, 1e-4) << what;
    EXPECT_NEAR(c.w, e.w, 1e-4) << what;
  }
  // The colour of a field's first object, a nebula sprite.
  static Float4 NebulaColour(const ParticleField& field) {
    const auto* sprite =
        field.m_objects.empty() ? nullptr : dynamic_cast<const FXNebulaParticleObject*>(field.m_objects[0].get());
    // On failure the result is -1 in each part, which no test expects, so the caller's check fails
    // too instead of reading through a null pointer.
    EXPECT_TRUE(sprite);
    return sprite ? sprite->m_colour : Float4{-1, -1, -1, -1};
  }
  // The fog as the supervisor has it now, which during a storm differs from the sector's own fog
  // stored in the Background.
  Float4 FogColour() const {
    const float* f = m_supervisor.m_fogColor;
    return {f[0], f[1], f[2], f[3]};
  }

  // Owned by the fixture; LuaState is a second pointer to the same state.
  lua_State* m_L = nullptr;
  GKLight m_lights[2];
};

TEST_F(BackgroundTest, EmptyListGivesTheDefaultLightAndAClearStormSky) {
  auto bg = Make("{}");
  ASSERT_EQ(bg->m_elements.size(), 1u);
  EXPECT_EQ(bg->m_elements[0].priority, Background::kLightPriority);
  auto* light = dynamic_cast<GKLight*>(bg->m_elements[0].object);
  ASSERT_TRUE(light);
  EXPECT_EQ(light->m_lighttype, 0);
  EXPECT_EQ(light->m_pos.y, 1.0f);
  // x = 1 with w = 0 is a half turn about the x axis.
  EXPECT_EQ(light->m_orient.x, 1.0f);
  EXPECT_EQ(light->m_orient.w, 0.0f);
  EXPECT_FLOAT_EQ(light->m_lightcolor[1], 0.95f);
  EXPECT_FLOAT_EQ(light->m_lightcolor[2], 0.9f);
  ASSERT_TRUE(bg->m_stormbackground);
  // Alpha 0 keeps the storm sky out of sight. Once its alpha is above 0, it is drawn in place of
  // the other elements.
  ExpectColour(BoxColour(bg->m_stormbackground), {0, 0, 0, 0}, "storm sky");
  EXPECT_EQ(bg->m_stormbackground->m_blend, 1);
  EXPECT_EQ(bg->m_stormbackground->m_size, 50.0f);

  // The same sector again changes nothing; sector 0 empties it.
  GKObject* first = bg->m_elements[0].object;
  // The new script must not be read, since sector 7 is already loaded: the call returns 1, the
  // element is the same object and the ambient light stays black.
  Script("{{type='AmbientLight', color=gvector(1, 1, 1)}}");
  EXPECT_EQ(bg->LoadDescription(7, false), 1);
  EXPECT_EQ(bg->m_elements[0].object, first);
  EXPECT_EQ(bg->m_ambient.x, 0.0f);
}

TEST_F(BackgroundTest, ElementKeysBecomeObjectsAndSettings) {
  // Odd entries must not stop the ones around them. The Skybox whose orientation is a gvector
  // instead of a quaternion, the Mesh with a missing file, the unknown type, the entry without a
  // type and the plain string add no element.
  auto bg = Make(R"({
    {type='Sphere', size=1000, atmosphere=3, priority=4.9, color=gvector(2, 0.5, -1),
     atmospherecolor=gvector(1, 0, 0), fogcolor=gvector(0, 0, 1), orientation=quaternion(0, 0, 0, 1)},
    {type='Sphere', size=50, atmosphere=0},
    {type='Skybox', orientation=gvector(1, 2, 3)},
    {type='Effect', name='Boom', size=0, position=gvector(1, 2, 3)},
    {type='LightEffect', name='Glow', size=2},
    {type='Fog', radius1=10, fogstart=20, radius2=30, fogcolor=gvector(0.1, 0.2, 0.3)},
    {type='StormBackground', orientation=quaternion(0, 0, 1, 0)},
    {type='StormBackground'},
    {type='AmbientLight', color=gvector(arg / 100, 0, 0)},
    {type='Debris', numdebris=0/0, variable=-1},
    {type='FogDebris', name='Blob', numdebris=1e12, color=gvector(0.5, 0.5, 0.5)},
    {type='StormDebris', name='Rain', numdebris='12', debrisgridplacement=1},
    {type='Mesh', meshfile='missing.dfs', meshname='nothing'},
    {type='Unknown'}, {name='untyped'}, 'not a table',
  })");
  // Planet, its atmosphere, the other planet, two effects, the default light.
  ASSERT_EQ(bg->m_elements.size(), 6u);
  auto* planet = dynamic_cast<Planet*>(bg->m_elements[0].object);
  auto* atmosphere = dynamic_cast<PlanetAtmosphere*>(bg->m_elements[1].object);
  ASSERT_TRUE(planet && atmosphere);
  // The fraction is cut off, so 4.9 becomes 4, and the atmosphere takes the priority of its
  // planet.
  EXPECT_EQ(bg->m_elements[0].priority, 4);
  EXPECT_EQ(bg->m_elements[1].priority, 4);
  // Size 1000 with atmosphere 3 gives an outer radius of 1030. The second planet has atmosphere 0
  // and so gets no such object.
  EXPECT_FLOAT_EQ(atmosphere->m_outerradius, 1030.0f);
  EXPECT_EQ(atmosphere->m_color.z, 1.0f);  // fogcolor beats atmospherecolor
  EXPECT_TRUE(dynamic_cast<Planet*>(bg->m_elements[2].object));
  auto* effect = dynamic_cast<FXEvent*>(bg->m_elements[3].object);
  ASSERT_TRUE(effect);
  // A size of 0 counts as 1.
  EXPECT_EQ(effect->m_scale, 1.0f);
  EXPECT_EQ(effect->m_pos.z, 3.0f);
  EXPECT_EQ(effect->m_parent, bg.get());
  ASSERT_EQ(bg->m_lighteffects.size(), 1u);
  // The same object stands in both lists. The second one is how storms and fog reach the effects
  // they dim.
  EXPECT_EQ(bg->m_lighteffects[0], bg->m_elements[4].object);
  EXPECT_EQ(bg->m_fogstart, 20.0f);  // fogstart beats radius1
  EXPECT_EQ(bg->m_fogend, 30.0f);
  EXPECT_EQ(bg->m_stormbackground->m_orientation.y, 1.0f);  // the first one stays
  EXPECT_FLOAT_EQ(bg->m_ambient.x, 0.07f);                  // arg is the sector
  ASSERT_EQ(bg->m_debris.size(), 1u);
  // 0/0 is not a number in Lua; such a count gives an empty field.
  EXPECT_TRUE(bg->m_debris[0]->m_objects.empty());
  EXPECT_TRUE(bg->m_debris[0]->m_noFade);
  ASSERT_EQ(bg->m_fogdebris.size(), 1u);
  // 1e12 is cut to the field's limit, before it could overflow an integer or ask for that much
  // memory.
  ASSERT_EQ(bg->m_fogdebris[0]->m_objects.size(), size_t(ParticleField::kMaxParticles));
  EXPECT_EQ(NebulaColour(*bg->m_fogdebris[0]).x, 0.5f);
  ASSERT_EQ(bg->m_stormdebris.size(), 1u);
  // A number written as a string is accepted. Storm debris keeps only its description here; its
  // field is made when a storm starts.
  EXPECT_EQ(bg->m_stormdebris[0].count, 12);
  EXPECT_TRUE(bg->m_stormdebris[0].grid);
  EXPECT_EQ(bg->m_stormdebris[0].name, "Rain");
}

// A script may list any number of effects, each of which would otherwise
// be a build of its own: the background's effects are one build. Counted,
// never timed.
TEST_F(BackgroundTest, TheEffectsAreOneBuild) {
  // An effect that names itself would expand without end, so the emitter limit is what stops it.
  fxtest::AddSelfNamingEffect(m_fxinfo, "many");
  auto bg = Make("{{type='Effect', name='many'}, {type='LightEffect', name='many'}, {type='Effect', name='many'}}");
  size_t events = 0, emitters = 0;
  for (const auto& element : bg->m_elements) {
    if (const auto* event = dynamic_cast<const FXEvent*>(element.object)) {
      ++events;
      emitters += fxtest::CountEmitters(*event);
    }
  }
  EXPECT_EQ(events, 3u);
  // With a limit for each effect, the three together could reach three times this number.
  EXPECT_EQ(emitters, kFXMaxBuiltEmitters);
}

TEST_F(BackgroundTest, ColourClampsAndBlendNames) {
  auto bg = Make(R"({
    {type='Skybox', color=gvector(2, 0.5, -1)},
    {type='Skybox', Blend='Modulate', size=10},
    {type='Skybox', Blend='Add'},
    {type='Skybox', Blend='Premultiplied'},
    {type='Skybox', Blend='Other'},
  })");
  ASSERT_EQ(bg->m_elements.size(), 6u);
  // The list order is kept, with the default light after the five boxes. A missing and an unknown
  // blend name both give 0.
  const int blends[5] = {0, 1, 2, 3, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<SkyBox*>(bg->m_elements[size_t(i)].object)->m_blend, blends[i]);
  auto* first = static_cast<SkyBox*>(bg->m_elements[0].object);
  // Only the upper side is clamped: 2 becomes 1 while -1 stays. Alpha is 1 when the script gives a
  // colour.
  ExpectColour(BoxColour(first), {1, 0.5f, -1, 1}, "clamped colour");
  // The size of a box whose entry names none.
  EXPECT_EQ(first->m_size, 20000.0f);
  EXPECT_EQ(static_cast<SkyBox*>(bg->m_elements[1].object)->m_size, 10.0f);
}

TEST_F(BackgroundTest, ScriptThatFailsToLoadLeavesTheBackgroundEmpty) {
  auto bg = Make("{{type='Skybox'}}");
  ASSERT_EQ(bg->m_elements.size(), 2u);
  std::filesystem::remove(m_dir.file("lua/backgrounds.lua"));
  testing::internal::CaptureStdout();
  // Sector 8, because asking for sector 7 again would return early without looking for the file.
  // The old sector's elements must go even though the load fails.
  EXPECT_EQ(bg->LoadDescription(8, false), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to load lua/backgrounds.lua!"), std::string::npos);
  EXPECT_TRUE(bg->m_elements.empty());
  EXPECT_FALSE(bg->m_stormbackground);
  // The failed load must also leave nothing on the Lua stack.
  EXPECT_EQ(lua_gettop(m_L), 0);
}

TEST_F(BackgroundTest, BakeDrawsTheDistantElementsIntoEachCubeFace) {
  // Set before Make, since building the Background already bakes for this level.
  g_background_settings.rHiRezBK = 2;
  TwoLights();
  auto bg = Make("{{type='Sphere', size=10, priority=3}, {type='Sphere', size=10, priority=1}}");
  // Level 1 and level 2 both bake the priority-3 sphere: twelve faces.
  EXPECT_EQ(m_gl.Count("SetRenderTarget"), 12u);
  // A bake again, with fog, a camera and a field of view to put back.
  m_supervisor.m_fogEnabled = 1;
  m_supervisor.m_fogEnd = 777;
  m_supervisor.SetFieldOfView(70);
  const Float3 eye{5, 6, 7}, forward{1, 0, 0}, up{0, 0, 1};
  m_supervisor.SetCameraView(0, &eye, &forward, &up);
  const float farPlane = m_supervisor.m_far;
  m_gl.ClearCalls();
  bg->RenderToSkyBox(2, true);
  EXPECT_EQ(m_gl.Count("SetRenderTarget"), 6u);
  // One clear, scene and 90 degree view for each of the six faces, which together cover every
  // direction.
  EXPECT_EQ(m_gl.CallsNamed("Clear"), std::vector<std::string>(6, "Clear(3)"));
  EXPECT_EQ(m_gl.CallsNamed("SetFarPlane").front(), "SetFarPlane(60000)");
  EXPECT_EQ(m_gl.Count("BeginScene"), 6u);
  EXPECT_EQ(m_gl.Count("EndScene"), 6u);
  std::vector<std::string> fovs(6, "SetFieldOfView(90)");
  // The seventh call puts back the 70 degrees set above.
  fovs.push_back("SetFieldOfView(70)");
  EXPECT_EQ(m_gl.CallsNamed("SetFieldOfView"), fovs);
  EXPECT_EQ(g_cubetargets.size, 512);
  ASSERT_TRUE(g_cubetargets.face[5]);
  EXPECT_EQ(g_cubetargets.face[5]->width, 512);
  EXPECT_EQ(g_cubetargets.face[5]->flags, kCubeFlags);
  ASSERT_TRUE(bg->m_cubeskybox);
  // Everything the bake changed is back.
  EXPECT_EQ(m_supervisor.m_far, farPlane);
  EXPECT_FLOAT_EQ(m_supervisor.FieldOfView(), 70.0f);
  EXPECT_EQ(m_supervisor.m_views[0].eye.x, 5.0f);
  EXPECT_EQ(m_supervisor.m_views[0].forward.x, 1.0f);
  EXPECT_EQ(m_supervisor.m_fogEnabled, 1);
  EXPECT_EQ(m_supervisor.m_fogEnd, 777.0f);
  EXPECT_EQ(m_supervisor.m_cubePass, 0);
  // Light 1 must be in its old place, because fog and storms find the light they recolour there.
  EXPECT_EQ(m_gl.GetLight(1), &m_lights[1]);

  // 2 -> 3 keeps the 512 targets and bakes again; 3 -> 4 remakes them.
  bg->Show();
  // Compared by pointer: another object at the same size would mean the target was made anew.
  SuperTexture* kept = g_cubetargets.face[0];
  g_background_settings.rHiRezBK = 3;
  m_gl.ClearCalls();
  bg->ApplyDetailSettings();
  EXPECT_EQ(g_cubetargets.face[0], kept);
  EXPECT_EQ(bg->m_detail, 3);
  // An element is baked only if its priority is above the level, and the highest sphere here has
  // 3.
  EXPECT_EQ(m_gl.Count("SetRenderTarget"), 0u);  // nothing above 3
  g_background_settings.rHiRezBK = 4;
  bg->ApplyDetailSettings();
  EXPECT_EQ(g_cubetargets.size, 1024);
  EXPECT_EQ(g_cubetargets.face[0]->width, 1024);
  bg->Hide();
  DropLights();
}

// The sphere names no priority and still counts as near enough to be drawn live. With nothing to
// bake, no sky cube is made either.
TEST_F(BackgroundTest, NoBakeWhenEveryElementIsLive) {
  g_background_settings.rHiRezBK = 2;
  auto bg = Make("{{type='Sphere', size=10}, {type='Skybox', priority=0}}");
  EXPECT_EQ(m_gl.Count("SetRenderTarget"), 0u);
  EXPECT_FALSE(bg->m_cubeskybox);
}

TEST_F(BackgroundTest, FailingTargetsHalveOnceThenReleaseTheFacesSoFar) {
  g_background_settings.rHiRezBK = 2;
  auto bg = Make("{}");
  ASSERT_TRUE(g_cubetargets.face[5]);
  // Make has already created six targets at 512, although the list was empty. This one shows later
  // that face 4 was not touched.
  SuperTexture* old4 = g_cubetargets.face[4];
  // Faces 0-2 are made at 1024; face 3 fails at 1024 and at 512.
  const std::string big = "CreateTexture(image 1024x1024 format 4, " + std::to_string(kCubeFlags) + ")";
  const std::string half = "CreateTexture(image 512x512 format 4, " + std::to_string(kCubeFlags) + ")";
  // Each answer serves one call with this text: the first three let the 1024 targets be made, the
  // next two fail face 3 at both sizes.
  for (int i = 0; i < 3; ++i) m_gl.Answer(big, int64_t{0});
  m_gl.Answer(big, static_cast<void*>(nullptr));
  m_gl.Answer(half, static_cast<void*>(nullptr));
  // Set directly, so that only CreateCubeTargets runs and no bake comes with it.
  bg->m_detail = 4;
  bg->CreateCubeTargets();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(g_cubetargets.face[i]) << i;
  // The work stops at face 3, so faces 4 and 5 keep their earlier targets.
  EXPECT_EQ(g_cubetargets.face[4], old4);
  EXPECT_TRUE(g_cubetargets.face[5]);
  EXPECT_EQ(g_cubetargets.size, 1024);
  // Without a first target nothing bakes.
  bg->m_elements.push_back({new ProbeObject, 5});
  m_gl.ClearCalls();
  bg->RenderToSkyBox(4, true);
  EXPECT_EQ(m_gl.Count("SetRenderTarget"), 0u);
}

TEST_F(BackgroundTest, DetailLevelChoosesWhatIsDrawnAndAnimated) {
  // At level 0 only the element with priority 0 is live; the ones with 3 and 7 are neither updated
  // nor drawn.
  g_background_settings.rHiRezBK = 0;
  auto bg = Make("{}");
  auto* near = new ProbeObject;
  auto* far = new ProbeObject;
  auto* farthest = new ProbeObject;
  bg->m_elements.push_back({near, 0});
  bg->m_elements.push_back({far, 3});
  bg->m_elements.push_back({farthest, 7});
  bg->Update(0.5f);
  bg->Render(&m_gl, 0);
  bg->Render(&m_gl, 1);
  EXPECT_EQ(near->updates, std::vector<float>{0.5f});
  EXPECT_TRUE(far->updates.empty());
  EXPECT_EQ(near->passes, (std::vector<int>{0, 1}));
  EXPECT_TRUE(far->passes.empty());

  // Level 6 makes the element with priority 3 live as well. The one with 7 lies beyond the level
  // and gets both of its passes during the background's pass 0, so pass 1 must not draw it again.
  bg->m_detail = 6;
  bg->Update(0.25f);
  bg->Render(&m_gl, 0);
  bg->Render(&m_gl, 1);
  EXPECT_EQ(far->updates, std::vector<float>{0.25f});
  EXPECT_EQ(far->passes, (std::vector<int>{0, 1}));
  EXPECT_EQ(farthest->passes, (std::vector<int>{0, 1}));  // both inside pass 0
  // Show brings every element up to the game time, in seconds.
  m_clock.Reset(4500);
  bg->Show();
  EXPECT_EQ(farthest->updates.back(), 4.5f);
  EXPECT_EQ(farthest->moves.back(), 4.5f);
  // A visible storm sky hides everything else.
  bg->m_stormbackground->SetColor({0, 0, 0, 0.5f});
  near->passes.clear();
  bg->Render(&m_gl, 0);
  EXPECT_TRUE(near->passes.empty());
  bg->Hide();
}

// Starts each test with a shown background that has storm fog, one kind of storm debris and one
// light effect, and with both lights in place.
class StormTest : public BackgroundTest {
 protected:
  void SetUp() override {
    TwoLights();
    // With an answer of 0 here no fog blobs are made, as NoFogBlobsWithoutShadersOrWhenSwitchedOff
    // shows.
    m_gl.Answer("GetOption(5)", int64_t{2});
    bg = Make(R"({
      {type='StormFog', fogcolor=gvector(0.5, 0.25, 0.125), fogstart=100, fogend=3000},
      {type='StormDebris', name='Hail', numdebris=4},
      {type='LightEffect', name='Sun'},
    })");
    bg->Show();
  }
  // The background goes before the lights are dropped, since fog and storms write to the second
  // one.
  void TearDown() override {
    bg->Hide();
    bg.reset();
    DropLights();
  }
  // Needs a LightEffect in the list; a test that replaces bg with a list without one must not call
  // this.
  float Intensity() const { return static_cast<FXEvent*>(bg->m_lighteffects[0])->m_intensity; }
  std::unique_ptr<Background> bg;
};

TEST_F(StormTest, FadeInEndsInTheTenthSecond) {
  // false asks for a gradual start, yet the debris field is made and posted at once and fades in
  // from there.
  bg->StartStorm(false);
  ASSERT_TRUE(bg->m_stormdebris[0].field);
  EXPECT_TRUE(bg->m_stormdebris[0].field->IsPosted());
  for (int frame = 1; frame <= 10; ++frame) {
    bg->Update(1.0f);
    if (frame < 10) {
      EXPECT_NE(bg->m_stormstate, 0) << frame;
    }
  }
  // State 0 means that no fade is running, not that the storm is over: its fog is in full force
  // here.
  EXPECT_EQ(bg->m_stormstate, 0);
  ExpectColour(FogColour(), {0.5f, 0.25f, 0.125f, 1}, "fog colour");
  EXPECT_EQ(m_supervisor.m_fogEnd, 3000.0f);
  EXPECT_EQ(NebulaColour(*bg->m_stormdebris[0].field).w, 1.0f);
  EXPECT_EQ(Intensity(), 0.0f);
  EXPECT_EQ(m_lights[1].m_lightcolor[0], 0.5f);

  // The immediate stop undoes it all.
  bg->StopStorm(true);
  EXPECT_FALSE(bg->m_stormdebris[0].field);
  EXPECT_EQ(m_supervisor.m_fogEnabled, 0);
  // Fog that is off is parked at 60000 to 61000; a gradual stop heads for the same end distance.
  EXPECT_EQ(m_supervisor.m_fogStart, 60000.0f);
  EXPECT_EQ(m_supervisor.m_fogEnd, 61000.0f);
  ExpectColour(FogColour(), {0, 0, 0, 0}, "fog off");
  EXPECT_EQ(m_lights[1].m_lightcolor[0], 0.5f * 0 + 0.5f);  // restored to its own colour
  EXPECT_EQ(Intensity(), 1.0f);
}

TEST_F(StormTest, LongFramesStepOneStateAtATimeAndStopFadesFromTheStorm) {
  bg->StartStorm(false);
  // One frame of six seconds: the first five finish state 1, and the sixth is carried into state
  // 2, where 1 / 5 gives a phase of 0.2.
  bg->Update(6.0f);
  EXPECT_EQ(bg->m_stormstate, 2);
  EXPECT_NEAR(bg->m_stormphase, 0.2f, 1e-5);
  bg->StopStorm(false);
  EXPECT_EQ(bg->m_stormstate, 4);
  EXPECT_EQ(bg->m_stormactive, 0);
  // The fade-out starts from the full storm values, although the fade-in was only partly done.
  // m_stormactive drops at once, while the state runs on until the fade ends.
  EXPECT_EQ(bg->m_stormfromend, 3000.0f);
  ExpectColour(bg->m_stormfromcolor, {0.5f, 0.25f, 0.125f, 1}, "from the storm look");
  EXPECT_EQ(bg->m_stormtoend, 61000.0f);
  for (int i = 0; i < 10; ++i) bg->Update(1.0f);
  EXPECT_EQ(bg->m_stormstate, 0);
  EXPECT_EQ(m_supervisor.m_fogEnabled, 0);
}

TEST_F(StormTest, SectorFogDuringAndWithoutAStorm) {
  // A foggy sector shows only the storm sky, tinted, and posts fog blobs.
  bg->SetFogInfo({0, 1, 0}, 10, 500);
  // Alpha 1 makes the storm sky visible, and so it hides the other elements.
  ExpectColour(BoxColour(bg->m_stormbackground), {0, 1, 0, 1}, "storm sky");
  ASSERT_EQ(bg->m_fogdebris.size(), 1u);
  EXPECT_EQ(bg->m_fogdebris[0]->m_name, "FogParticle01");
  EXPECT_EQ(bg->m_fogdebris[0]->m_objects.size(), 300u);
  EXPECT_TRUE(bg->m_fogdebris[0]->IsPosted());
  EXPECT_EQ(m_supervisor.m_fogEnd, 500.0f);
  EXPECT_EQ(m_lights[1].m_lightcolor[1], 1.0f);
  EXPECT_EQ(Intensity(), 0.0f);

  // During a storm, clearing the fog only stores it and hides the blobs.
  bg->StartStorm(true);
  // An end distance of 0 means no fog. The supervisor must keep the storm's 3000 for as long as
  // the storm lasts.
  bg->SetFogInfo({0, 0, 0}, 0, 0);
  EXPECT_EQ(bg->m_fogend, 0.0f);
  EXPECT_FALSE(bg->m_fogdebris[0]->IsPosted());
  EXPECT_EQ(m_supervisor.m_fogEnd, 3000.0f);
  EXPECT_EQ(m_supervisor.m_fogEnabled, 1);
}

// The colour the glow source pass lights the scene with: its first ambient.
std::string GlowSourceAmbient(Supervisor& supervisor, kestest::RecordingGKGL& gl) {
  // The target lives on this stack frame, so its slot is set back to null before returning.
  SuperTexture target;
  supervisor.m_glow.targets[0] = &target;
  gl.Answer("GetOption(4)", int64_t{1});
  // Drops earlier calls, so that the first ambient found belongs to this pass.
  gl.ClearCalls();
  supervisor.DrawGlowSource(&gl);
  supervisor.m_glow.targets[0] = nullptr;
  const std::vector<std::string> lines = gl.CallsNamed("SetAmbientColor");
  // "none" matches no expected line, so a pass that sets no ambient fails the caller's check.
  return lines.empty() ? "none" : lines.front();
}

TEST_F(StormTest, TheGlowSourcePassTakesTheStormColourWhileTheStormLasts) {
  // Assigning alone would build the new background while the old one still exists, and both work
  // on the same supervisor.
  bg.reset();
  bg = Make(R"({
    {type='StormAmbient', color=gvector(0.25, 0.5, 0.75)},
    {type='StormFog', fogcolor=gvector(0.5, 0.25, 0.125), fogstart=100, fogend=3000},
  })");
  bg->Show();
  EXPECT_EQ(GlowSourceAmbient(m_supervisor, m_gl), "SetAmbientColor(0, 0, 0)");
  bg->StartStorm(false);
  // The colour applies from the start of the storm, with no Update and no fading in.
  EXPECT_EQ(GlowSourceAmbient(m_supervisor, m_gl), "SetAmbientColor(0.25, 0.5, 0.75)");
  // A fade-out keeps the storm's colour until it has ended.
  bg->StopStorm(false);
  bg->Update(6.0f);
  EXPECT_EQ(GlowSourceAmbient(m_supervisor, m_gl), "SetAmbientColor(0.25, 0.5, 0.75)");
  // Six seconds and five more take the fade-out past its ten.
  for (int i = 0; i < 5; ++i) bg->Update(1.0f);
  ASSERT_EQ(bg->m_stormstate, 0);
  EXPECT_EQ(GlowSourceAmbient(m_supervisor, m_gl), "SetAmbientColor(0, 0, 0)");
  // Hiding the background during a storm leaves no storm colour behind.
  bg->StartStorm(true);
  EXPECT_EQ(GlowSourceAmbient(m_supervisor, m_gl), "SetAmbientColor(0.25, 0.5, 0.75)");
  bg->Hide();
  EXPECT_EQ(GlowSourceAmbient(m_supervisor, m_gl), "SetAmbientColor(0, 0, 0)");
  // Shown again because TearDown will hide it.
  bg->Show();
}

TEST_F(StormTest, NoFogBlobsWithoutShadersOrWhenSwitchedOff) {
  // Fog blobs need both a nonzero option and the switch; each case takes one of them away.
  const struct {
    int64_t option;
    int32_t blobs;
  } cases[] = {{0, 1}, {2, 0}};
  for (const auto& c : cases) {
    // Removes the answer given in SetUp or by the case before.
    m_gl.ClearAnswers();
    m_gl.Answer("GetOption(5)", c.option);
    bg->m_fogblobs = c.blobs;
    bg->SetFogInfo({1, 1, 1}, 0, 500);
    EXPECT_TRUE(bg->m_fogdebris.empty()) << c.option << " " << c.blobs;
    bg->StartStorm(true);
    // Storm debris depends on the switch alone, so the first case has a field even with an option
    // of 0.
    EXPECT_EQ(bg->m_stormdebris[0].field != nullptr, c.blobs != 0) << c.option;
    // Ends the storm at once, so that the next case starts without one.
    bg->StopStorm(true);
  }
}

}  // namespace
