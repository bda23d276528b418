/*
 * Draws planets, planet rings and background meshes into a recording driver and compares the
 * geometry, materials and calls that result. Most tests build a body, set its offset, the frustum
 * planes or the eye, clear the recorded calls, render one pass and count PushMatrix as the sign
 * that something was drawn. The planes, the options and the background list sit on the fixture's
 * supervisor and driver, so each setting lasts until the test changes it. Clearing the calls just
 * before a render keeps construction and earlier draws out of the count.
 */
#include "gk/scene/planet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gk/scene/bgmesh.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/planetring.h"
#include "gk/supervisor/primshapes.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"
#include "tests/gk/scene/bodytest.h"

namespace {

using bodytest::BodyTest;

// Reads the bodies' members directly, so the tests depend on the layout of the primitive and its
// material as well as on the public calls.
class PlanetTest : public BodyTest {
 protected:
  // Only the first plane culls: normal (0, 0, 1) at distance d.
  void FrustumAlongZ(float d) {
    // Zeroing the whole set first leaves the other planes with a zero normal and distance, so no
    // sphere with a positive radius falls behind them.
    m_supervisor.m_frustumplanes = {};
    m_supervisor.m_frustumplanes.plane[0].normal = {0, 0, 1};
    m_supervisor.m_frustumplanes.plane[0].d = d;
  }
  // Borrowed pointer: it is good only while the planet keeps its material.
  static SuperMaterial* MaterialOf(const Planet& p) { return p.m_prim->material; }
};

TEST_F(PlanetTest, NebulaIsMirroredInXAndDrawnAdditivelyInPassOne) {
  Planet plain(nullptr, nullptr, nullptr, 9900, 8, 10, false, false, 0);
  Planet nebula(nullptr, nullptr, nullptr, 9900, 8, 10, true, false, 2);
  ASSERT_EQ(plain.m_prim->count, nebula.m_prim->count);
  ASSERT_GT(nebula.m_prim->count, 0);
  // Both planets have the same radius, rings and segments, so vertex i is the same point before
  // mirroring and exact comparison works. Only X changes sign; Y must match as it stands.
  for (int i = 0; i < nebula.m_prim->count; ++i) {
    EXPECT_EQ(nebula.m_prim->positions[3 * i], -plain.m_prim->positions[3 * i]) << i;
    EXPECT_EQ(nebula.m_prim->positions[3 * i + 1], plain.m_prim->positions[3 * i + 1]) << i;
  }
  // The table below expects 23 for blend 2 without the nebula argument too, so the flags follow
  // the blend mode and not the mirroring.
  EXPECT_EQ(MaterialOf(nebula)->flags, 23u);
  EXPECT_EQ(nebula.m_mesh->m_translucentparts.size(), 1u);
  const struct {
    int blend;
    uint32_t flags;
    int pass;
  } cases[] = {{0, 0, 0}, {1, 53, 1}, {2, 23, 1}, {3, 8213, 1}};
  // Each planet is tried in both passes and must draw in exactly one. Blend 1, for example,
  // records no PushMatrix in pass 0 and one in pass 1.
  for (const auto& c : cases) {
    Planet p(nullptr, nullptr, nullptr, 100, 8, 10, false, false, c.blend);
    EXPECT_EQ(MaterialOf(p)->flags, c.flags) << c.blend;
    for (int pass = 0; pass < 2; ++pass) {
      m_gl.ClearCalls();
      p.Render(&m_gl, pass);
      EXPECT_EQ(m_gl.Count("PushMatrix"), pass == c.pass ? 1u : 0u) << c.blend << " " << pass;
    }
  }
  // A blended planet hides in the special pass, an opaque one does not.
  m_gl.SetOption(25, 1);
  m_gl.ClearCalls();
  nebula.Render(&m_gl, 1);
  plain.Render(&m_gl, 0);
  // One count covers both renders: none from the nebula plus one from the plain planet.
  EXPECT_EQ(m_gl.Count("PushMatrix"), 1u);
}

TEST_F(PlanetTest, DoubleUVAndSphereCountsAreApplied) {
  Planet once(nullptr, nullptr, nullptr, 50, 6, 6, false, false, 0);
  Planet twice(nullptr, nullptr, nullptr, 50, 6, 6, false, true, 0);
  // Only the first coordinate of each pair is doubled. Doubling a float is exact here, so no
  // tolerance is needed.
  for (int i = 0; i < once.m_prim->count; ++i) {
    EXPECT_EQ(twice.m_prim->texcoords[2 * i], 2 * once.m_prim->texcoords[2 * i]);
    EXPECT_EQ(twice.m_prim->texcoords[2 * i + 1], once.m_prim->texcoords[2 * i + 1]);
  }
  // Rings and segments are clamped to 3..255: (slices + 1) x (stacks + 1) vertices.
  const struct {
    int rings, segments, vertices;
  } cases[] = {{8, 10, 11 * 9}, {0, 0, 4 * 4}, {1000, -3, 4 * 256}};
  // Segments give the first factor and rings the second: rings 1000 and segments -3 clamp to 255
  // and 3, hence 4 * 256 = 1024 vertices. The temporary planet lives until the comparison is done,
  // so reading its primitive is valid.
  for (const auto& c : cases)
    EXPECT_EQ(Planet(nullptr, nullptr, nullptr, 50, c.rings, c.segments, false, false, 0).m_prim->count, c.vertices)
        << c.rings << " " << c.segments;
}

// Compares the ring with the shape helper's output turned into another plane: (x, y, z) becomes
// (x, -z, -y). The helper takes the outer radius first, while PlanetRing takes the inner one
// first.
TEST_F(PlanetTest, RingLiesInItsPlaneYZero) {
  GKPrimitive reference;
  MakeRingPrimitive(3000, 2000, 0, 16, &reference);
  const Float3 colour{0.5f, 0.25f, 1};
  PlanetRing ring(nullptr, &colour, 2000, 3000, 16);
  ASSERT_EQ(ring.m_prim->count, reference.count);
  for (int i = 0; i < reference.count; ++i) {
    const float* r = reference.positions + 3 * i;
    const float* p = ring.m_prim->positions + 3 * i;
    EXPECT_EQ(p[0], r[0]);
    EXPECT_EQ(p[1], -r[2]);
    EXPECT_EQ(p[2], -r[1]);
    EXPECT_EQ(p[1], 0.0f);
  }
  // The reference's arrays are freed by hand, after the last comparison that reads them.
  reference.FreeData();
  EXPECT_EQ(ring.m_prim->material->flags, 37u);
  // The colour's three channels go to the diffuse colour, and alpha is filled in as 1.
  EXPECT_EQ(ring.m_prim->material->diffuse[1], 0.25f);
  EXPECT_EQ(ring.m_prim->material->diffuse[3], 1.0f);
}

TEST_F(PlanetTest, RingIsCulledOnlyWhenItsOuterSphereLeavesTheFrustum) {
  PlanetRing ring(nullptr, nullptr, 2000, 3000, 16);
  ring.m_offset = {0, 0, 20000};
  // The sphere's centre lies at z 20000 with radius 3000. At d -22999 its distance is -2999, still
  // touching the visible side; at -23001 it is -3001, wholly behind. Using the inner radius 2000
  // would already cull the first case.
  const struct {
    float d;
    bool drawn;
  } cases[] = {{-22999, true}, {-23001, false}, {0, true}};
  for (const auto& c : cases) {
    FrustumAlongZ(c.d);
    m_gl.ClearCalls();
    ring.Render(&m_gl, 1);  // flags 37: blended
    EXPECT_EQ(m_gl.Count("PushMatrix"), c.drawn ? 1u : 0u) << c.d;
  }
  // The same sphere test with the planet's radius.
  Planet planet(nullptr, nullptr, nullptr, 3000, 8, 8, false, false, 0);
  planet.m_offset = {0, 0, 20000};
  FrustumAlongZ(-23001);
  m_gl.ClearCalls();
  planet.Render(&m_gl, 0);
  EXPECT_EQ(m_gl.Count("PushMatrix"), 0u);
}

TEST_F(PlanetTest, DrawIsPlacedAtEyePlusOffsetAndUnbindsTheEffects) {
  Planet planet(nullptr, nullptr, nullptr, 10, 8, 8, false, false, 0);
  planet.m_offset = {100, 0, 0};
  SetEye({1, 2, 3});
  planet.Render(&m_gl, 0);
  // The filter keeps the recorded order, so the indices below check sequence as well as presence.
  const std::vector<std::string> calls = CallsOf({"PushMatrix", "LoadIdentity", "Translate", "RotateQuaternion",
                                                  "BindPixelEffect", "BindVertexEffect", "BindExtraEffect",
                                                  "PopMatrix"});
  // Stops the test before the fixed and end-relative indices could run past a short list.
  ASSERT_GE(calls.size(), 8u);
  EXPECT_EQ(calls[0], "PushMatrix()");
  EXPECT_EQ(calls[1], "LoadIdentity()");
  // Eye (1, 2, 3) plus offset (100, 0, 0). The identity loaded before it discards whatever matrix
  // was current.
  EXPECT_EQ(calls[2], "Translate((101 2 3))");
  EXPECT_EQ(calls.back(), "PopMatrix()");
  // The effects are unbound before the matrix is popped, so this is the last call but one.
  EXPECT_EQ(calls[calls.size() - 2], "BindExtraEffect(null)");
}

TEST_F(PlanetTest, PlanetTexturesAreCachedOnceExceptTheKeptNames) {
  const std::string skin = WritePicture("skin.png", 2, 2, 10, 20, 30);
  const std::string glow = WritePicture("glow.png", 2, 2, 10, 20, 30);
  {
    Planet a(skin.c_str(), glow.c_str(), nullptr, 10, 8, 8, false, false, 0);
    Planet b(skin.c_str(), nullptr, nullptr, 10, 8, 8, false, false, 0);
    // The record pointers are kept to show below that freeing the cache empties the records
    // without replacing them.
    SuperTexture* t = MaterialOf(a)->textures[kTextureBase];
    SuperTexture* illum = MaterialOf(a)->textures[kTextureIllumination];
    ASSERT_NE(t, nullptr);
    ASSERT_NE(illum, nullptr);
    EXPECT_EQ(MaterialOf(b)->textures[kTextureBase], t);
    // Two entries for three requests: skin, shared by both planets, and glow.
    EXPECT_EQ(PlanetTextureCacheSize(), 2u);
    EXPECT_TRUE(PlanetTextureCached(t));
    EXPECT_TRUE(PlanetTextureCached(illum));

    // A kept name adds nothing: its illumination texture stays loaded.
    Planet kept("b_planet_terran_01", glow.c_str(), nullptr, 10, 8, 8, false, false, 0);
    Planet bare(nullptr, nullptr, nullptr, 10, 8, 8, false, false, 0);
    EXPECT_EQ(PlanetTextureCacheSize(), 2u);
    // The ice picture is new, yet the count must stay at 2, because a kept base name also keeps
    // its illumination texture out of the cache.
    Planet kept2("b_planet_ice_02", WritePicture("ice.png", 2, 2, 1, 1, 1).c_str(), nullptr, 10, 8, 8, false, false,
                 0);
    SuperTexture* ice = MaterialOf(kept2)->textures[kTextureIllumination];
    ASSERT_NE(ice, nullptr);
    EXPECT_EQ(PlanetTextureCacheSize(), 2u);

    m_gl.ClearCalls();
    FreeSkyBoxTextures();
    // Only skin and glow are freed; the uncached ice texture keeps its handle.
    EXPECT_EQ(m_gl.Count("FreeTexture"), 2u);
    EXPECT_EQ(PlanetTextureCacheSize(), 0u);
    EXPECT_EQ(t->handle, nullptr);
    EXPECT_NE(ice->handle, nullptr);
    // The records stay and load again when next needed.
    Planet again(skin.c_str(), nullptr, nullptr, 10, 8, 8, false, false, 0);
    // The new planet refills the same record, so the old pointer sees a handle again. Glow was not
    // asked for, which leaves one entry.
    EXPECT_NE(t->handle, nullptr);
    EXPECT_EQ(PlanetTextureCacheSize(), 1u);
  }
  // Drops the entry added by the last planet, so that later cache counts start from zero.
  FreeSkyBoxTextures();
}

TEST_F(PlanetTest, EffectDefinitionNamedAfterTheTextureGivesTheEffectMaterial) {
  // The effect has to exist before the planet is built, since the constructor looks its texture
  // name up among the definitions.
  FXMaterial* fx = Effect("fx_planet", 1);
  Planet planet("fx_planet", nullptr, nullptr, 10, 8, 8, false, false, 2);
  // Checked access throws on an empty list, so a part filed as opaque fails the test instead of
  // reading past the end.
  const MeshPart& part = planet.m_mesh->m_translucentparts.at(0);
  EXPECT_EQ(part.fxmat, fx);
  EXPECT_EQ(planet.m_prim->material, fx->GetSuperMaterial());
  EXPECT_EQ(PlanetTextureCacheSize(), 0u);  // the effect's material has no textures
}

TEST_F(PlanetTest, SpinFollowsDtAndTheGameClockOnPost) {
  Planet planet(nullptr, nullptr, nullptr, 10, 8, 8, false, false, 0);
  planet.m_spin = {0, 0.5f, 0};
  // Close to unit length: 0.01 + 0.04 + 0.09 + 0.86 = 1. A start away from identity shows that the
  // spin is added to the existing orientation.
  planet.m_orientation = {0.1f, 0.2f, 0.3f, 0.927362f};
  const Quat before = planet.m_orientation;
  planet.Update(0);
  EXPECT_EQ(planet.m_orientation.x, before.x);
  EXPECT_EQ(planet.m_orientation.w, before.w);
  // Half a second at 0.5 per second turns by 0.25, the angle integrated into the expected value.
  planet.Update(0.5f);
  Quat expected = before;
  expected.IntegrateAngularVelocity({0, 0.25f, 0});
  EXPECT_FLOAT_EQ(planet.m_orientation.y, expected.y);

  // The clock is set before posting because Post turns the body to where its spin has brought it
  // by now: 4000 ms is 4 seconds, times 0.25 gives 1.
  m_clock.Reset(4000);
  ASSERT_EQ(GetGameTimeMs(), 4000);
  PlanetRing ring(nullptr, nullptr, 1, 2, 8);
  ring.m_spin = {0.25f, 0, 0};
  ring.Post(0);
  Quat posted;
  posted.IntegrateAngularVelocity({4.0f * 0.25f, 0, 0});
  EXPECT_FLOAT_EQ(ring.m_orientation.x, posted.x);
  EXPECT_NE(ring.m_orientation.x, 0.0f);
  EXPECT_EQ(ring.m_post, 3);
  EXPECT_EQ(m_supervisor.m_backgroundlist.back(), &ring);
  // Unposted while the ring still exists, because the list holds its address.
  ring.Unpost(0);
  EXPECT_TRUE(m_supervisor.m_backgroundlist.empty());
}

TEST_F(PlanetTest, MeshesAreRegisteredUnderTheBodysAddressUntilItGoes) {
  char name[64];
  {
    Planet planet(nullptr, nullptr, nullptr, 10, 8, 8, false, false, 0);
    // The name is built while the planet lives, in a buffer declared outside the block, so that
    // the lookup can be repeated after its destruction.
    std::snprintf(name, sizeof name, "%p", static_cast<void*>(&planet));
    GKMesh* registered = FindRegisteredMesh(name);
    EXPECT_EQ(registered, planet.m_mesh);
    // Gives back the reference taken by the lookup; holding it would keep the mesh alive past its
    // planet.
    if (registered) registered->Release();
    EXPECT_EQ(m_gl.Count("CreateVB"), 1u);
  }
  EXPECT_EQ(FindRegisteredMesh(name), nullptr);
}

TEST_F(PlanetTest, BackgroundMeshDrawsItsMeshOrNothing) {
  BGMesh none(nullptr);
  none.Render(&m_gl, 0);
  none.Render(&m_gl, 1);
  EXPECT_EQ(m_gl.Count("PushMatrix"), 0u);

  auto* mesh = new GKMesh;
  // Set by hand because culling uses this radius: with the centre at z 1000, d -1049 gives -49 and
  // draws, while -1051 gives -51 and is culled.
  mesh->m_radius = 50;
  mesh->AddPart(meshtest::Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, nullptr);
  // A part added without a material lands in the opaque list, and its primitive needs one before
  // it can be drawn.
  mesh->m_opaqueparts.back().prim->material = m_supervisor.GetMaterial(nullptr);
  BGMesh shown(mesh);
  shown.m_offset = {0, 0, 1000};
  FrustumAlongZ(-1049);
  m_gl.ClearCalls();
  shown.Render(&m_gl, 1);  // no pass selection
  EXPECT_EQ(m_gl.Count("PushMatrix"), 1u);
  FrustumAlongZ(-1051);
  m_gl.ClearCalls();
  shown.Render(&m_gl, 0);
  EXPECT_EQ(m_gl.Count("PushMatrix"), 0u);
}

}  // namespace
