// Fog volumes through a recording driver: when the passes run, the three
// targets' passes and their state, the composite's colour, the re-creation
// of lost or mis-sized targets and the debug view.
#include "gk/supervisor/fogvolumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkicon.h"
#include "include/gkgl.h"
#include "platform/headless.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

// Checks the fog volume code by the calls it makes on a recording driver and by the state it
// leaves in the supervisor. The constructor registers shader programs, then sets up the glow and
// the fog targets, and clears the record so that a test sees only its own calls. A test usually
// posts mesh objects through Volume, runs PrepareFogVolumes, DrawFogResult or ShowFogMaps, and
// compares the recorded lines, often picked out by Named.
class FogVolumesTest : public testing::Test {
 protected:
  FogVolumesTest() : in(dir.path()) {
    plat::UseHeadlessBackend();
    supervisor = std::make_unique<Supervisor>(dir.file("drivers64"));
    supervisor->SetGraphicsDriver(&gl);
    gl.Answer("GetOption(4)", int64_t{1});
    gl.Answer("GetFarPlane", 20000.0);
    gl.m_width = 1920;
    gl.m_height = 1080;
    for (const char* shader :
         {"shaders/fogdepth.cg", "shaders/fogfrontback.cg", "shaders/fogthickness.cg", "shaders/glow.cg"}) {
      // Both kinds are registered under each name, because the map is keyed by kind and shader
      // together; this has to be done before InitGlow and InitFogVolumes below.
      for (int32_t kind : {kVertexProgram, kFragmentProgram}) {
        GKEffect* program = kind == kVertexProgram ? static_cast<GKEffect*>(new GKGlowEffect)
                                                   : static_cast<GKEffect*>(new GKFPGlowEffect);
        program->m_driverEffect =
            kind == kVertexProgram ? gl.CreateVertexEffect(nullptr, 0, 0) : gl.CreatePixelEffect(nullptr, 0);
        supervisor->ShaderPrograms()[{kind, shader}] = program;
      }
    }
    // The composite borrows the glow's quad.
    supervisor->InitGlow();
    supervisor->InitFogVolumes();
    gl.ClearCalls();
  }
  // The volumes are unposted and freed while the supervisor still exists, and the supervisor goes
  // before the driver it was given.
  ~FogVolumesTest() override {
    for (auto& v : volumes) v->Unpost(5);
    volumes.clear();
    supervisor.reset();
  }
  // The fixture keeps ownership. The returned pointer stays valid when more volumes are added,
  // since the vector moves only the unique_ptrs and not the objects.
  GKMeshObject* Volume(float r, float g, float b) {
    volumes.push_back(std::make_unique<GKMeshObject>());
    GKMeshObject* v = volumes.back().get();
    v->m_color[0] = r;
    v->m_color[1] = g;
    v->m_color[2] = b;
    v->Post(5);
    return v;
  }
  // Keeps the recorded lines that begin with one of the given prefixes, in call order. A prefix
  // may include part of the arguments, so "SetOption(25" leaves out the other options; a line
  // matching two prefixes would be listed twice.
  std::vector<std::string> Named(std::initializer_list<const char*> slots) {
    std::vector<std::string> out;
    for (const std::string& line : gl.Calls())
      for (const char* slot : slots)
        if (line.rfind(slot, 0) == 0) out.push_back(line);
    return out;
  }

  // The directory is declared before the change into it, because members are built in this order
  // and the second takes the path of the first.
  kestest::TempDir dir;
  kestest::ScopedChdir in;
  kestest::RecordingGKGL gl;
  std::unique_ptr<Supervisor> supervisor;
  std::vector<std::unique_ptr<GKMeshObject>> volumes;
};

TEST_F(FogVolumesTest, WithoutAVolumeNothingIsDrawn) {
  // With the targets known to be complete, the silence below can only come from there being no
  // volume.
  ASSERT_TRUE(supervisor->m_fogVolumes.TargetsComplete());
  supervisor->PrepareFogVolumes(&gl);
  supervisor->DrawFogResult(&gl);
  supervisor->ShowFogMaps();
  EXPECT_EQ(gl.Count("SetRenderTarget"), 0u);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 0u);
  EXPECT_EQ(supervisor->m_fogVolumes.icon, nullptr);
}

TEST_F(FogVolumesTest, TheMapsDrawWithTheirStateAndPutItBack) {
  Volume(0, 0, 1);  // no level of detail: outside the frustum
  supervisor->PrepareFogVolumes(&gl);
  // Option 25 and the far plane are changed once around all three passes, and each target is bound
  // before its clear colour is set. The closing 20000 is the far plane the fixture's driver
  // answers with, so it shows the old value being put back.
  EXPECT_EQ(Named({"SetOption(25", "SetFarPlane", "SetClearColor", "SetRenderTarget"}),
            (std::vector<std::string>{"SetOption(25, 5)", "SetFarPlane(1e+06)", "SetRenderTarget(tex3, 0)",
                                      "SetClearColor(1, 1, 1, 1)", "SetRenderTarget(tex5, 0)",
                                      "SetClearColor(0, 0, 0, 0)", "SetRenderTarget(tex4, 0)",
                                      "SetClearColor(0, 0, 0, 0)", "SetFarPlane(20000)", "SetOption(25, 0)"}));
  // The volume outside adds nothing to the face targets.
  EXPECT_EQ(gl.Count("DrawVB"), 0u);
  // The passes share this material and the override, so both must be left without a pass's texture
  // or setting for whatever draws next.
  const FogVolumes& f = supervisor->m_fogVolumes;
  EXPECT_EQ(f.frontBackMaterial->flags, kFogFaceFlags);
  EXPECT_EQ(f.frontBackMaterial->textures[kTextureBase], nullptr);
  EXPECT_EQ(supervisor->m_passOverride, nullptr);
}

TEST_F(FogVolumesTest, WithGlobalFogTheMapsAreNotUpdated) {
  Volume(0, 0, 1);
  supervisor->m_fogEnabled = 1;
  supervisor->PrepareFogVolumes(&gl);
  EXPECT_EQ(gl.Count("SetRenderTarget"), 0u);
}

TEST_F(FogVolumesTest, TheCompositeUsesTheFirstVolumesColourAndRestoresTheFog) {
  Volume(0, 0, 1);
  Volume(1, 0, 0);
  // A value unlike either volume's colour makes the restoring call recognisable: blue (0 0 1 1) is
  // set for the composite, then (0.25 0 0 1) returns, and the second volume's red never appears.
  supervisor->m_fogColor[0] = 0.25f;
  supervisor->DrawFogResult(&gl);
  // Two fog colours, one blend setting and one draw make four: two volumes still give a single
  // composite.
  EXPECT_EQ(Named({"SetFogColor", "SetBlendFlags", "DrawPrimitive"}).size(), 4u);
  EXPECT_EQ(gl.CallsNamed("SetFogColor"),
            (std::vector<std::string>{"SetFogColor((0 0 1 1))", "SetFogColor((0.25 0 0 1))"}));
  EXPECT_EQ(gl.CallsNamed("SetBlendFlags"), std::vector<std::string>{"SetBlendFlags(45)"});
  EXPECT_EQ(supervisor->m_fogColor[0], 0.25f);
  const FogVolumes& f = supervisor->m_fogVolumes;
  EXPECT_EQ(f.resultMaterial->textures[kTextureBase], nullptr);
  // The quad belongs to the glow, so it must get the glow's material back after the composite.
  EXPECT_EQ(supervisor->m_glow.quad->material, supervisor->m_glow.material);
}

TEST_F(FogVolumesTest, LostOrMisSizedTargetsAreMadeAgain) {
  Volume(0, 0, 1);
  FogVolumes& f = supervisor->m_fogVolumes;
  f.depth->handle = nullptr;  // a recreated device
  supervisor->PrepareFogVolumes(&gl);
  // One lost handle is enough to have all three targets made again.
  EXPECT_EQ(gl.Count("CreateTexture"), 3u);
  // A window mode other than the frame's size keeps the targets, frame after frame.
  gl.ClearCalls();
  gl.m_width = 1280;
  supervisor->PrepareFogVolumes(&gl);
  supervisor->PrepareFogVolumes(&gl);
  EXPECT_EQ(gl.Count("FreeTexture"), 0u);
  EXPECT_EQ(gl.Count("CreateTexture"), 0u);
  // A new frame size remakes them at that size.
  const int savedResolution = g_frame_resolution;
  // The global is set back before the checks, so the larger frame size does not reach later tests.
  g_frame_resolution = 1;
  supervisor->PrepareFogVolumes(&gl);
  g_frame_resolution = savedResolution;
  EXPECT_EQ(gl.Count("FreeTexture"), 3u);
  EXPECT_EQ(gl.CallsNamed("CreateTexture").size(), 3u);
  EXPECT_EQ(gl.CallsNamed("CreateTexture")[0],
            "CreateTexture(image 3840x2160 format 18, " + std::to_string(kFogTargetFlags) + ")");
}

TEST_F(FogVolumesTest, TheDebugViewShowsTheThreeTargets) {
  Volume(0, 0, 1);
  supervisor->ShowFogMaps();
  const FogVolumes& f = supervisor->m_fogVolumes;
  // One widget serves all three targets in turn, so afterwards it holds only the last one's
  // texture and place.
  ASSERT_TRUE(f.icon);
  EXPECT_EQ(f.icon->width, 512.0f);
  // The last one drawn: the back target, below the depth.
  EXPECT_EQ(f.icon->Texture(), f.back);
  EXPECT_EQ(f.icon->x, 0.0f);
  EXPECT_EQ(f.icon->y, 512.0f);
}

}  // namespace
