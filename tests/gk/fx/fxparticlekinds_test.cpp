// The particle group kinds besides sprites: streaks that keep their tail,
// solid shapes with and without their orientation, levels of detail, the
// taper of cylinders, mesh objects that show only after their first update,
// emitter particles that end with their emitter, and effects quality 0.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gk/fx/fxemitterparticles.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxlineparticles.h"
#include "gk/fx/fxmeshparticles.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/fxsolidparticles.h"
#include "gk/fx/fxspriteparticles.h"
#include "gk/fx/gktexturedline.h"
#include "gk/fx/particles.h"
#include "gk/random.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkmeshobject.h"
#include "tests/gk/fx/fxtest.h"
#include "tests/gk/fx/particlecapture.h"

namespace fxtest {
namespace {

// Takes the particle group kinds through one path: Group() loads a definition text and has the
// factory build the group, Add() puts particles in, Step() moves the clock and the group on
// together, and Render() is judged by what the recording driver logged. The factory pointer,
// shared primitives, meshes and quality setting are global, so the fixture sets up or clears them
// around a test. Simulation results are read straight from the particle records, which also shows
// that particles go on ageing while nothing is drawn.
class FXKindsTest : public FXTest {
 protected:
  FXKindsTest() {
    g_fxfactory = &factory;
    InitParticlePrimitives();
    // A fixed seed makes the random choices repeat from run to run.
    RandomSeed(7);
  }
  ~FXKindsTest() override {
    // The groups go first, while the factory pointer, the shared primitives and the meshes they
    // may refer to still exist.
    factory.FreeAll();
    g_fxfactory = nullptr;
    FreeParticlePrimitives();
    FreeAllMeshes();
    // The setting outlives the fixture: a test that stopped early at quality 0 would otherwise
    // leave the next one drawing nothing.
    g_fx_settings.rDoEffects = 3;
  }

  // The group "g" of a kind with the keys, with whatever else the text
  // defines.
  template <class Kind>
  Kind* Group(const std::string& type, const std::string& keys, const std::string& more = "") {
    // The counter gives file and group a fresh name, so one test can build several groups. It
    // starts at 0 for each test, because gtest makes a new fixture, and so the first group is
    // "g1".
    const std::string file = "kinds" + std::to_string(++m_files) + ".dat";
    EXPECT_EQ(Load(more + type + " \"g" + std::to_string(m_files) + "\" { " + keys + " }\n", file), 1);
    const std::string name = "g" + std::to_string(m_files);
    // The cast gives null if the factory built another kind. The expectation below records that
    // but can't end the test, so the caller would go on with the null.
    auto* group = dynamic_cast<Kind*>(factory.CreateParticleGroup(info.FindDefinition(name.c_str()), name.c_str()));
    EXPECT_NE(group, nullptr);
    return group;
  }
  static void Add(FXParticleGroup* g, Float3 p, Float3 v = {}, float age = 0, float scale = 1) {
    // Nothing is inherited, so v alone moves the particle.
    const Float3 inherited{};
    g->AddParticle(&p, &v, &inherited, scale, age);
  }
  void Step(FXParticleGroup* g, int32_t ms) {
    // The clock moves first and by the same amount as the update, so code that reads the time and
    // code that uses the passed seconds agree.
    clock.Advance(ms);
    g->Update(static_cast<float>(ms) / 1000.0f);
  }
  // Counts since the last ClearCalls, so the log has to be cleared before a render that is to be
  // judged alone.
  size_t Draws() const { return gl.CallsNamed("DrawPrimitive").size(); }

  static constexpr const char* kMaterial = "FXMat \"m\" { Blend = \"oneone\" ; }\n";
  FXFactory factory;
  SteppedClock clock;

 private:
  int m_files = 0;
};

TEST_F(FXKindsTest, ALineParticleIsAStreakFromItsBirthPointAndQualityZeroDrawsNothing) {
  auto* g = Group<FXTextureLineParticles>("FXPGroupTexturedLine",
                                          "Material = \"m\" ; SizeInitial = \"0.5\" ; ScaleType = \"0\" ; "
                                          "FinalTime = \"10\" ;",
                                          kMaterial);
  ASSERT_NE(g->m_line, nullptr);
  // After two steps of 0.1 s the first end is at x = 1 + 10 * 0.2 = 3 while its start stays at 1.
  // The second end is at z = -5 - 1 * 0.2 = -5.2.
  Add(g, {1, 2, 3}, {10, 0, 0});
  Add(g, {0, 0, -5}, {0, 0, -1});
  Step(g, 100);
  Step(g, 100);
  EXPECT_FLOAT_EQ(g->m_pinfo[0].start.x, 1);
  EXPECT_FLOAT_EQ(g->m_pinfo[0].end.x, 3);
  EXPECT_FLOAT_EQ(g->m_pinfo[0].end.y, 2);
  EXPECT_FLOAT_EQ(g->m_pinfo[1].end.z, -5.2f);

  g->Render(&gl, 1);
  EXPECT_EQ(Draws(), 2u);  // one strip per particle, through the shared line
  // Being shared, the line holds the particle drawn last, which is the second one.
  EXPECT_FLOAT_EQ(g->m_line->m_points[0].z, -5);
  EXPECT_FLOAT_EQ(g->m_line->m_points[1].z, -5.2f);
  EXPECT_FLOAT_EQ(g->m_line->m_halfWidth, 0.5f);

  gl.ClearCalls();
  // Quality 0 stops the drawing but not the simulation: the third step still brings the age to
  // 0.3.
  g_fx_settings.rDoEffects = 0;
  g->Render(&gl, 1);
  Step(g, 100);
  EXPECT_EQ(Draws(), 0u);
  EXPECT_FLOAT_EQ(g->m_pinfo[0].age, 0.3f);
}

TEST_F(FXKindsTest, SpheresAreDrawnWithoutTheirOrientationPlanesAndCylindersWithIt) {
  struct Case {
    const char* type;
    size_t rotations;
    const char* shape;  // the start of the logged primitive
  };
  // The sphere's text stops before its vertex count, because that varies with the level of detail.
  const Case cases[] = {{"FXPGroupSphere", 0, "{type 7 count "},
                        {"FXPGroupPlane", 1, "{type 5 count 8 "},
                        {"FXPGroupCylinder", 1, "{type 5 count "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // One template argument serves the three types because planes and cylinders are
    // FXSphereParticles too; otherwise the cast in Group() would give null.
    auto* g = Group<FXSphereParticles>(c.type, "Material = \"m\" ; FinalTime = \"10\" ;", kMaterial);
    Add(g, {0, 0, -50}, {0, 0, 0});
    // A particle without a velocity of its own starts unturned.
    EXPECT_EQ(g->m_pinfo[0].orientation.x, 0.0f);
    EXPECT_EQ(g->m_pinfo[0].orientation.w, 1.0f);
    gl.ClearCalls();
    // With 0 as the second argument nothing is drawn. The log isn't cleared before the next call,
    // so the counts below also cover this one.
    g->Render(&gl, 0);
    EXPECT_EQ(Draws(), 0u);
    g->Render(&gl, 1);
    // Planes and cylinders get their rotation even though it is the identity here; a sphere looks
    // the same however it is turned. The push and pop pair up, so one particle's transform doesn't
    // reach the next.
    EXPECT_EQ(gl.Count("RotateQuaternion"), c.rotations);
    EXPECT_EQ(gl.Count("PushMatrix"), 1u);
    EXPECT_EQ(gl.Count("PopMatrix"), 1u);
    ASSERT_EQ(Draws(), 1u);
    EXPECT_NE(gl.CallsNamed("DrawPrimitive")[0].find(c.shape), std::string::npos) << gl.CallsNamed("DrawPrimitive")[0];

    gl.ClearCalls();
    g_fx_settings.rDoEffects = 0;
    g->Render(&gl, 1);
    EXPECT_EQ(Draws(), 0u);
    Step(g, 100);
    EXPECT_FLOAT_EQ(g->m_pinfo[0].age, 0.1f);
    // Restored inside the loop because the next case renders at full quality first.
    g_fx_settings.rDoEffects = 3;
  }
}

TEST_F(FXKindsTest, TheLevelOfDetailFallsWithDistanceOverSizeFasterAtLowerQuality) {
  // k: how many sizes away a level lasts, by quality 3, 2, 1.
  struct Case {
    int perQuality;
    int k[3];
  };
  // The table follows perQuality * q / 3 + 1 in whole numbers: 15 * 2 / 3 + 1 = 11 and 10 * 1 / 3
  // + 1 = 4. The expected level is the whole part of distance times the second argument over size
  // * k, at most 3. With k = 16 and size 2, level 0 lasts up to 32, and a distance of 2.5 * 32 =
  // 80 gives level 2.
  for (const Case& c : {Case{15, {16, 11, 6}}, Case{10, {11, 7, 4}}}) {
    for (int q = 3; q >= 1; --q) {
      const float k = static_cast<float>(c.k[3 - q]);
      SCOPED_TRACE(testing::Message() << "per " << c.perQuality << " quality " << q);
      EXPECT_EQ(ParticleDetailLevel(0, 1, 2, q, c.perQuality), 0);
      // One percent to either side of the limit, so rounding at the exact value can't decide the
      // result.
      EXPECT_EQ(ParticleDetailLevel(k * 2 * 0.99f, 1, 2, q, c.perQuality), 0);
      EXPECT_EQ(ParticleDetailLevel(k * 2 * 1.01f, 1, 2, q, c.perQuality), 1);
      EXPECT_EQ(ParticleDetailLevel(k * 2 * 2.5f, 1, 2, q, c.perQuality), 2);
      EXPECT_EQ(ParticleDetailLevel(k * 2 * 2.5f, 0.5f, 2, q, c.perQuality), 1);  // "Detail" 2
      EXPECT_EQ(ParticleDetailLevel(k * 2 * 40, 1, 2, q, c.perQuality), 3);
      // Size 0 can't be divided by and gets the coarsest level, even at distance 0, while a
      // negative size gets the finest.
      EXPECT_EQ(ParticleDetailLevel(100, 1, 0, q, c.perQuality), 3);
      EXPECT_EQ(ParticleDetailLevel(0, 1, 0, q, c.perQuality), 3);
      EXPECT_EQ(ParticleDetailLevel(100, 1, -1, q, c.perQuality), 0);
    }
  }
  // Drawn: a unit sphere 20 away at quality 3 is level 1 (11 x 15 vertices),
  // 2000 away level 3 (7 x 9).
  auto* g = Group<FXSphereParticles>("FXPGroupSphere", "Material = \"m\" ; FinalTime = \"10\" ;", kMaterial);
  // The eye is at the origin and looks down -z. The second sphere is straight overhead, where its
  // depth along the view is 0 but its distance is 2000; level 3 shows that the distance counts.
  // For the first, 20 / 16 = 1.25 gives level 1.
  const Float3 eye{0, 0, 0}, forward{0, 0, -1}, up{0, 1, 0};
  gl.SetLookAt(2, &eye, &forward, &up);
  Add(g, {0, 0, -20});
  Add(g, {0, 2000, 0});
  gl.ClearCalls();
  g->Render(&gl, 1);
  const std::vector<std::string> draws = gl.CallsNamed("DrawPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_NE(draws[0].find("{type 7 count 165 "), std::string::npos) << draws[0];
  EXPECT_NE(draws[1].find("{type 7 count 63 "), std::string::npos) << draws[1];
}

TEST_F(FXKindsTest, ACylinderIsTaperedByItsRadius2KeysOrAnEnvelopeOfOtherThanTwoChannels) {
  // The third line is the number of channels and the fourth the number of keys; then each key has
  // a row of values and a line with its time. So three.env runs from 1 2 3 at 0 to 5 6 7 at 1.
  File("two.env", "LWEN\n1\n2\n2\n1 2\n0\n3 4\n1\n");
  File("three.env", "LWEN\n1\n3\n2\n1 2 3\n0\n5 6 7\n1\n");
  struct Case {
    const char* keys;
    bool tapered;
  };
  // Three channels carry the length and both radii. Two leave no separate near radius, so that
  // cylinder stays plain.
  const Case cases[] = {
      {"", false},
      {"SizeInitial = \"2\" ; SizePeak = \"3\" ;", false},  // the near radius follows
      {"Radius2Initial = \"2\" ;", true},
      {"Radius2Final = \"0.5\" ;", true},
      {"Envelope = \"three.env\" ;", true},
      {"Envelope = \"two.env\" ;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto* g = Group<FXCylinderParticles>("FXPGroupCylinder", std::string("Material = \"m\" ; ") + c.keys, kMaterial);
    EXPECT_EQ(g->m_tapered, c.tapered);
    Add(g, {0, 0, -10}, {0, 0, -1});
    gl.ClearCalls();
    g->Render(&gl, 1);
    ASSERT_EQ(Draws(), 1u);
    // A tube of the shared set is indexed (type 6), a plain cylinder a strip.
    EXPECT_EQ(gl.CallsNamed("DrawPrimitive")[0].find(c.tapered ? "DrawPrimitive({type 6 " : "DrawPrimitive({type 5 "),
              0u);
  }
  // With an envelope the far radius is its channel 1 and the length channel 0.
  auto* g = Group<FXCylinderParticles>("FXPGroupCylinder", "Envelope = \"three.env\" ;");
  // At age 0 the first key applies as it stands, 1 2 3, and its third value is the near radius.
  const FXCylinderParticles::Shape start = g->EvalShape(0);
  EXPECT_FLOAT_EQ(start.length, 1);
  EXPECT_FLOAT_EQ(start.radius, 2);
  EXPECT_FLOAT_EQ(start.second, 3);
  // Channel 1 holds 2 and 6, so this value comes from the later key and differs from the radius at
  // the start.
  EXPECT_FLOAT_EQ(g->m_size.initial, 6);  // the largest of channel 1
}

TEST_F(FXKindsTest, TheSharedTubeIsRescaledToBothRadiiAndNeverToZero) {
  // The rings alternate in the vertex list, even numbers far and odd ones near, and the radius is
  // the distance from the z axis. Positions are fetched anew on each call because rescaling
  // changes them.
  const auto radiusOf = [](int vertex) {
    const float* p = ParticleTaper(0)->positions + 3 * vertex;
    return std::sqrt(p[0] * p[0] + p[1] * p[1]);
  };
  RescaleParticleTaper(0, 2, 0.5f);
  EXPECT_FLOAT_EQ(radiusOf(0), 2);    // far ring
  EXPECT_FLOAT_EQ(radiusOf(1), 0.5f);  // near ring
  // This is the z of vertex 0: rescaling the radii leaves the length at 1.
  EXPECT_FLOAT_EQ(ParticleTaper(0)->positions[2], 1);
  // The far radius of 0 is raised to 0.01. A ring shrunk to exactly 0 would lose the directions of
  // its vertices and couldn't be widened by scaling; the next call shows that 3 and 1 can still be
  // reached.
  RescaleParticleTaper(0, 0, -1);
  EXPECT_NEAR(radiusOf(2), 0.01f, 1e-6f);
  RescaleParticleTaper(0, 3, 1);
  EXPECT_NEAR(radiusOf(2), 3, 1e-5f);
  EXPECT_NEAR(radiusOf(3), 1, 1e-5f);
  // The tube is shared beyond this test, so it goes back to unit radii for its next user.
  RescaleParticleTaper(0, 1, 1);
}

TEST_F(FXKindsTest, CylinderLightsFollowTheirParticleAndLeaveWithIt) {
  auto* g = Group<FXCylinderParticles>("FXPGroupCylinder",
                                       "LightScale = \"1\" ; SizeInitial = \"2\" ; FinalTime = \"1\" ;");
  // Each particle has four lights, 0 to 3 for this one and 4 to 7 for the next. The next starts at
  // age 0.95, so one step of 0.1 takes it to 1.05, past its FinalTime of 1.
  Add(g, {10, 0, 0});
  Add(g, {20, 0, 0}, {}, 0.95f);
  ASSERT_NE(g->m_lights, nullptr);
  // m_post is 0 while the light's particle lives and -1 once it has gone.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(g->m_lights[k]->m_post, 0) << k;
  // The radius is six times the particle's size.
  EXPECT_FLOAT_EQ(g->m_lights[0]->m_baseradius, 2 * 6);
  Step(g, 100);  // the second one ages out
  ASSERT_EQ(g->Count(), 1);
  // At +-2 along the particle's local x and y axes (unturned: the world's).
  EXPECT_FLOAT_EQ(g->m_lights[0]->m_pos.x, 12);
  EXPECT_FLOAT_EQ(g->m_lights[1]->m_pos.x, 8);
  EXPECT_FLOAT_EQ(g->m_lights[2]->m_pos.y, 2);
  EXPECT_FLOAT_EQ(g->m_lights[3]->m_pos.y, -2);
  EXPECT_FLOAT_EQ(g->m_lights[0]->m_range, 12);
  for (int k = 4; k < 8; ++k) EXPECT_EQ(g->m_lights[k]->m_post, -1) << k;
  g->ClearParticles();
  EXPECT_EQ(g->m_lights[0]->m_post, -1);
}

TEST_F(FXKindsTest, AMeshParticleIsInvisibleUntilItsFirstUpdateAndGoesAtItsFinalTime) {
  // No delete follows: the mesh is handed to the registry, which the fixture's destructor clears.
  auto* rock = new GKMesh;
  ASSERT_TRUE(RegisterMesh(rock, "rock"));
  // A row without a file finds the mesh registered under its name.
  auto* g = Group<FXMeshObjectParticles>("FXPGroupMeshObject",
                                         "ObjectList = \"rocks\" ; SizeInitial = \"2\" ; ScaleType = \"0\" ; "
                                         "FinalTime = \"1\" ; MaxAngularVelocity = \"3\" ;",
                                         "ObjectList \"rocks\" { - \"rock\" ; }\n");
  ASSERT_EQ(g->m_objects.size(), 1u);
  Add(g, {5, 0, 0}, {1, 0, 0});
  ASSERT_EQ(g->Count(), 1);
  GKMeshObject* mesh = g->m_pinfo[0].mesh;
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_post, 0);
  // The object is posted at once but with scale 0, which leaves nothing to see until the first
  // update gives it its size of 2.
  EXPECT_EQ(mesh->m_scale.x, 0.0f);
  EXPECT_TRUE(mesh->m_flags & GK3DObject::kScaled);
  // The spin is random, so the test can just hold each axis to the limit of 3 either way.
  for (float s : {g->m_pinfo[0].spin.x, g->m_pinfo[0].spin.y, g->m_pinfo[0].spin.z}) {
    EXPECT_LE(s, 3.0f);
    EXPECT_GE(s, -3.0f);
  }
  Step(g, 500);
  EXPECT_FLOAT_EQ(mesh->m_scale.x, 2);
  EXPECT_FLOAT_EQ(mesh->m_pos.x, 5.5f);
  // The age becomes 0.5 + 0.5 = 1, equal to FinalTime, and reaching it is enough to remove the
  // particle. The mesh pointer is not used after this.
  Step(g, 500);
  EXPECT_EQ(g->Count(), 0);

  // An object list that is empty or missing adds nothing.
  auto* none = Group<FXMeshObjectParticles>("FXPGroupMeshObject", "ObjectList = \"nothing\" ;");
  Add(none, {0, 0, 0});
  EXPECT_EQ(none->Count(), 0);
}

TEST_F(FXKindsTest, AnEmitterParticleEndsWithItsEmitterAndANameOfNothingAddsNone) {
  const std::string defs =
      "FXPGroupSprite \"dots\" { FinalTime = \"5\" ; }\n"
      "FXEmitterExplosion \"burst\" { PGroup = \"dots\" ; PPS = \"3\" ; Duration = \"0\" ; }\n"
      "FXEmitterExplosion \"steady\" { PGroup = \"dots\" ; PPS = \"10\" ; PPSMax = \"10\" ; Duration = \"-1\" ; }\n"
      "InfoList \"bursts\" { - \"burst\" ; - \"burst\" ; }\n";
  auto* g = Group<FXEmitterParticles>("FXPGroupEmitter", "EmitterName = \"burst\" ; FinalTime = \"10\" ;", defs);
  // Asking for "dots" by name gives the same group that the emitter feeds, which is why its
  // particles can be counted here.
  auto* dots = factory.CreateParticleGroup(info.FindDefinition("dots"), "dots");
  ASSERT_NE(dots, nullptr);
  // PPS 3 with Duration 0 releases three particles at once, inside this call and before a step is
  // taken.
  Add(g, {0, 0, 0}, {0, 0, 0});
  ASSERT_EQ(g->Count(), 1);
  EXPECT_EQ(g->m_pinfo[0].emitter->m_orientation.w, 1.0f);  // no velocity: unturned
  EXPECT_EQ(dots->Count(), 3);  // the burst at birth
  Step(g, 100);
  EXPECT_EQ(g->Count(), 0);  // its emitter has finished, long before FinalTime

  // Duration -1 keeps this emitter from finishing, so FinalTime ends the particle: 0.1 and 0.2 are
  // below 0.25, 0.3 is past it. The emitter's definition was loaded with the first group and is
  // still known.
  auto* steady = Group<FXEmitterParticles>("FXPGroupEmitter", "EmitterName = \"steady\" ; FinalTime = \"0.25\" ;");
  Add(steady, {0, 0, 0}, {0, 1, 0});
  Step(steady, 100);
  Step(steady, 100);
  EXPECT_EQ(steady->Count(), 1);
  Step(steady, 100);
  EXPECT_EQ(steady->Count(), 0);

  // The list has two rows, but one added particle takes one of them. Both name "burst", so the
  // result doesn't depend on which is picked.
  auto* listed = Group<FXEmitterParticles>("FXPGroupEmitter", "EmitterName = \"bursts\" ;");
  EXPECT_EQ(listed->m_emitterList.size(), 2u);
  Add(listed, {0, 0, 0});
  EXPECT_EQ(listed->Count(), 1);
  EXPECT_EQ(listed->m_current, "burst");

  // The three ways to have no emitter: no name, an unknown name, and the name of a definition that
  // is a particle group.
  for (const char* keys : {"", "EmitterName = \"nowhere\" ;", "EmitterName = \"dots\" ;"}) {
    auto* nothing = Group<FXEmitterParticles>("FXPGroupEmitter", keys);
    Add(nothing, {0, 0, 0});
    EXPECT_EQ(nothing->Count(), 0) << keys;
  }
}

TEST_F(FXKindsTest, AnEmitterThatFeedsItsOwnGroupDoesNotRecurse) {
  // The emitter's PGroup is "g1" because Group() gives that name to the first group of a test.
  // Building another group before this one would break the loop.
  auto* g = Group<FXEmitterParticles>(
      "FXPGroupEmitter", "EmitterName = \"loop\" ; FinalTime = \"1\" ;",
      "FXEmitterExplosion \"loop\" { PGroup = \"g1\" ; PPS = \"3\" ; Duration = \"0\" ; }\n");
  // The burst at birth aims three particles at this same group, and each would burst in turn: 3,
  // 9, 27 and so on without end. The count of 1 shows that adds made during an add have no effect.
  Add(g, {0, 0, 0});
  EXPECT_EQ(g->Count(), 1);
  // A bound rather than an exact count: a step may add one burst's three particles but must not
  // multiply them.
  Step(g, 100);
  EXPECT_LE(g->Count(), 3);
}

}  // namespace
}  // namespace fxtest
