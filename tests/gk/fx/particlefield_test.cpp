// Particle fields: placement from the reseeded random source, wrapping
// around the camera, the density setting, mesh debris the shell hides, and the
// nebula sprites' fading, culling and shared batch.
#include "gk/fx/particlefield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/particles.h"
#include "gk/fx/spacejunk.h"
#include "gk/random.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "tests/gk/fx/emittertree.h"
#include "tests/gk/fx/fxtest.h"
#include "tests/gk/fx/particlecapture.h"

namespace fxtest {
namespace {

constexpr const char* kFieldDefinitions =
    "FXMat \"haze\" { Inner = \"40\" ; Outer = \"100\" ; Radius = \"100\" ; Rotation = \"90\" ;\n"
    "                 Texture = \"a.png\" ; }\n"
    "ObjectList \"rocks\" { - \"rock\" ; - \"pebble\" ; }\n"
    "ObjectList \"none\" { }\n"
    "Effect \"twinkle\" { FXEmitterPlanar { PPS = \"1\" ; Duration = \"-1\" ; } }\n";

// What the shell answers when asked whether debris is hidden (the tests'
// stand-in for its camera mode and scenery).
bool g_debris_hidden = false;
bool DebrisHidden() { return g_debris_hidden; }

// A uniform draw of the reference generator, as the program makes them.
float Uniform(std::mt19937& generator) { return static_cast<float>(generator() / 4294967296.0); }

class ParticleFieldTest : public FXTest {
 protected:
  ParticleFieldTest() {
    g_fxfactory = &factory;
    EXPECT_EQ(Load(kFieldDefinitions), 1);
    supervisor->m_camerapos = {0, 0, 0};
    supervisor->m_views[0].forward = {0, 0, 1};
    if (!g_particle_field_batch) g_particle_field_batch = new ParticleFieldBatch;
    g_particle_field_batch->Clear();
  }
  ~ParticleFieldTest() override {
    g_fx_settings = FXSettings{};
    SetSpaceJunkHiddenQuery(nullptr);
    g_debris_hidden = false;
    delete g_particle_field_batch;
    g_particle_field_batch = nullptr;
    factory.FreeAll();
    FreeAllMeshes();
    g_fxfactory = nullptr;
  }
  static std::unique_ptr<ParticleField> Field(const char* name, int32_t count, Float3 extent = {10, 20, 30},
                                              bool grid = false, float interval = 0.25f) {
    return std::make_unique<ParticleField>(name, count, &extent, interval, grid, false);
  }
  static FXNebulaParticleObject* Nebula(ParticleField& field, size_t i = 0) {
    return dynamic_cast<FXNebulaParticleObject*>(field.m_objects.at(i).get());
  }

  FXFactory factory;
  SteppedClock clock;
};

TEST_F(ParticleFieldTest, EqualFieldsPlaceAlikeFromTheReseededGenerator) {
  RandomSeed(5);
  auto field = Field("haze", 5);
  ASSERT_EQ(field->Count(), 5);
  EXPECT_TRUE(field->m_nebula);
  // A nebula object uses three draws for its place, three for a spin and
  // one for its spin rate; the generator goes on from there.
  std::mt19937 reference(31337);
  std::vector<uint32_t> draws(7 * 5);
  for (uint32_t& d : draws) d = reference();
  EXPECT_EQ(RandomU32(), reference());
  const auto u = [&draws](size_t i) { return static_cast<float>(draws[i] / 4294967296.0); };
  for (size_t j = 0; j < 5; ++j) {
    const Float3& p = field->m_objects[j]->m_pos;
    EXPECT_FLOAT_EQ(p.x, 10 * (2 * u(7 * j + 2) - 1)) << j;
    EXPECT_FLOAT_EQ(p.y, 20 * (2 * u(7 * j + 1) - 1)) << j;
    EXPECT_FLOAT_EQ(p.z, 30 * (2 * u(7 * j) - 1)) << j;
  }
  auto twin = Field("haze", 5);
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_EQ(twin->m_objects[j]->m_pos.x, field->m_objects[j]->m_pos.x);
    EXPECT_EQ(Nebula(*twin, j)->m_spinRate, Nebula(*field, j)->m_spinRate);
  }
  // A copy is placed anew from the same seed (the first object where the
  // source's was), with copies of the objects that spin.
  std::unique_ptr<ParticleField> copy(static_cast<ParticleField*>(field->Clone()));
  ASSERT_EQ(copy->Count(), 5);
  EXPECT_EQ(copy->m_objects[0]->m_pos.z, field->m_objects[0]->m_pos.z);
  EXPECT_NE(copy->m_objects[4].get(), field->m_objects[4].get());
  ASSERT_TRUE(Nebula(*copy, 4));
  EXPECT_NE(copy->m_objects[4]->m_flags & GK3DObject::kSpinning, 0u);
}

// A field of effects places a copy of the effect for each of its particles:
// each would be a build of its own, each making the most one build makes.
// The field's particles share one build, of as many emitters as one build
// makes or one for each particle, and a copy of the field makes no more.
// Counted, never timed.
TEST_F(ParticleFieldTest, AFieldsEffectsShareOneBuild) {
  ASSERT_EQ(Load(kEffectsOfKnownSize, "sizes.dat"), 1);
  const auto total = [](const ParticleField& field) {
    size_t n = 0;
    for (const auto& object : field.m_objects)
      if (const auto* particle = dynamic_cast<const FXEventParticleObject*>(object.get()))
        n += CountEmitters(*particle->m_event);
    return n;
  };
  struct Case {
    const char* effect;
    int32_t count;
    size_t emitters;
  };
  const Case cases[] = {
      {"many", 64, 4096},
      {"pair", 2048, 4096},  // half the particles get their effect whole
      {"glow", 5000, 5000},  // one emitter a particle fits a field of any size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    auto field = Field(c.effect, c.count);
    ASSERT_EQ(field->m_objects.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(total(*field), c.emitters);
    std::unique_ptr<ParticleField> copy(static_cast<ParticleField*>(field->Clone()));
    EXPECT_EQ(total(*copy), c.emitters);
  }
}

TEST_F(ParticleFieldTest, AGridFieldStartsOnJitteredCells) {
  auto field = Field("haze", 9, {10, 10, 10}, true);  // 2 cells of 10 a side; the ninth lies beyond
  std::mt19937 reference(31337);
  std::vector<float> u(7 * 9);
  for (float& d : u) d = Uniform(reference);
  struct Cell {
    size_t j;
    float ix, iy, iz;
  };
  for (const Cell& c : {Cell{0, 0, 0, 0}, Cell{3, 1, 1, 0}, Cell{5, 1, 0, 1}, Cell{8, 0, 0, 2}}) {
    const Float3& p = field->m_objects[c.j]->m_pos;
    EXPECT_NEAR(p.x, -5 + 10 * c.ix + (u[7 * c.j + 2] - 0.5f) * 2, 1e-5) << c.j;
    EXPECT_NEAR(p.y, -5 + 10 * c.iy + (u[7 * c.j + 1] - 0.5f) * 2, 1e-5) << c.j;
    EXPECT_NEAR(p.z, -5 + 10 * c.iz + (u[7 * c.j] - 0.5f) * 2, 1e-5) << c.j;
  }
}

TEST_F(ParticleFieldTest, ObjectsWrapByWholeBoxWidthsAtTheWrapInterval) {
  auto field = Field("haze", 1, {10, 10, 10});
  supervisor->m_camerapos = {100, 0, 0};
  ParticleFieldObject* object = field->m_objects[0].get();
  object->m_pos = {75, 0, 3};  // 1.25 box widths left of the camera
  field->Update(0.1f);
  field->Update(0.1f);
  EXPECT_EQ(object->m_pos.x, 75.0f);
  field->Update(0.1f);
  EXPECT_EQ(object->m_pos.x, 95.0f);
  EXPECT_EQ(object->m_pos.z, 3.0f);
  EXPECT_EQ(field->m_wrapTimer, 0.0f);
  // Several widths off on the other side come back in one check.
  object->m_pos = {100 + 20 * 3 + 5, 0, 0};
  field->Update(0.3f);
  EXPECT_EQ(object->m_pos.x, 105.0f);

  // A camera outside the world stops the field: no wrap, no update.
  const float angle = Nebula(*field)->m_angle;
  ASSERT_NE(Nebula(*field)->m_spinRate, 0.0f);
  for (const Float3 far : {Float3{2e6f, 0, 0}, Float3{0, -2e6f, 0}, Float3{0, 0, NAN}}) {
    supervisor->m_camerapos = far;
    object->m_pos = {0, 0, 0};
    field->Update(0.3f);
    EXPECT_EQ(object->m_pos.x, 0.0f);
    EXPECT_EQ(Nebula(*field)->m_angle, angle);
    EXPECT_GE(field->m_wrapTimer, 0.25f);
  }
}

TEST_F(ParticleFieldTest, TheDensitySettingAndTheKindsOfField) {
  RegisterMesh(new GKMesh, "rock");
  auto rocks = Field("rocks", 6);
  auto twinkles = Field("twinkle", 6);
  auto haze = Field("haze", 6);
  ASSERT_EQ(rocks->Count(), 6);
  ASSERT_EQ(twinkles->Count(), 6);
  EXPECT_TRUE(dynamic_cast<FXEventParticleObject*>(twinkles->m_objects[0].get()));
  EXPECT_FLOAT_EQ(static_cast<FXEventParticleObject*>(twinkles->m_objects[0].get())->m_fadeDistance,
                  std::sqrt(100.0f + 400.0f + 900.0f));
  struct Case {
    int32_t level;
    int32_t rocks, effects, nebulae;
  };
  for (const Case& c : {Case{0, 0, 6, 6}, Case{2, 4, 6, 6}, Case{3, 6, 6, 6}, Case{9, 6, 6, 6}, Case{-4, 0, 6, 6}}) {
    g_fx_settings.rDoSpaceJunk = c.level;
    EXPECT_EQ(rocks->InUse(), c.rocks) << c.level;
    EXPECT_EQ(twinkles->InUse(), c.effects) << c.level;
    EXPECT_EQ(haze->InUse(), c.nebulae) << c.level;
  }
  // Names that give nothing, and a list without rows.
  for (const char* name : {"nosuch", "none", static_cast<const char*>(nullptr)}) {
    auto empty = Field(name, 6);
    EXPECT_EQ(empty->Count(), 0);
    empty->Update(1);
    empty->Render(&gl, 1);
  }
}

TEST_F(ParticleFieldTest, MeshDebrisHidesWhileTheShellSaysSo) {
  RegisterMesh(new GKMesh, "rock");
  auto rocks = Field("rocks", 8);
  MeshParticleObject* rock = nullptr;
  for (const auto& object : rocks->m_objects) {
    auto* mesh = dynamic_cast<MeshParticleObject*>(object.get());
    if (mesh && mesh->m_meshObject) rock = mesh;
  }
  ASSERT_TRUE(rock);
  EXPECT_NE(rock->m_flags & GK3DObject::kSpinning, 0u);
  struct Case {
    bool registered, hidden, shown;
  };
  // With no shell registered the debris shows, as at the shell's start.
  for (const Case& c : {Case{false, true, true}, Case{true, true, false}, Case{true, false, true}}) {
    SetSpaceJunkHiddenQuery(c.registered ? &DebrisHidden : nullptr);
    g_debris_hidden = c.hidden;
    rock->m_meshObject->m_pos = {};
    rock->m_pos = {1, 2, 3};
    rock->Update(0.1f);
    EXPECT_EQ(rock->m_meshObject->m_pos.z, c.shown ? 3.0f : 0.0f) << c.registered << c.hidden;
  }
  // At the highest density the debris tumbles every frame.
  g_fx_settings.rDoSpaceJunk = 3;
  const Quat before = rock->m_orient;
  rock->Update(0.5f);
  EXPECT_NE(rock->m_orient.w, before.w);
  EXPECT_EQ(rock->m_meshObject->m_orient.w, rock->m_orient.w);
}

TEST_F(ParticleFieldTest, NebulaeFadeBetweenInnerAndOuter) {
  auto field = Field("haze", 1);
  FXNebulaParticleObject* nebula = Nebula(*field);
  ASSERT_TRUE(nebula);
  // Inner 40, Outer 100, Radius 100: half alpha at 40, none at 100 and
  // beyond, and none nearer than a quarter of the radius.
  struct Case {
    float d, fade;
  };
  for (const Case& c :
       {Case{40, 0.5f}, Case{70, 0.25f}, Case{100, 0}, Case{150, 0}, Case{32.5f, 0.25f}, Case{25, 0}, Case{10, -0.5f}})
    EXPECT_NEAR(nebula->Fade(c.d), c.fade, 1e-6) << c.d;
}

TEST_F(ParticleFieldTest, NebulaSpritesFillTheBatchAndTheFieldDrawsItOnce) {
  auto field = Field("haze", 1);
  FXNebulaParticleObject* nebula = Nebula(*field);
  nebula->m_angle = 0;
  ParticleFieldBatch& batch = *g_particle_field_batch;
  // Distance 50 straight ahead: fade (100 - 50) x 0.5 / 60; only the face
  // toward +z has weight 2 x fade - 0.5 above 0.
  nebula->m_pos = {0, 0, 50};
  nebula->Render(&gl, 1);
  ASSERT_EQ(batch.m_primitive.count, 4);
  EXPECT_EQ(batch.m_primitive.indexCount, 6);
  EXPECT_NEAR(batch.m_primitive.colours[3], 2 * (50.0f * 0.5f / 60) - 0.5f, 1e-6);
  EXPECT_EQ(batch.m_primitive.material, nebula->m_material);
  // Corner 0 is position - s - t with s = (-100, 0, 0) and t = (0, -100, 0).
  EXPECT_NEAR(batch.m_primitive.positions[0], 100, 1e-4);
  EXPECT_NEAR(batch.m_primitive.positions[1], 100, 1e-4);
  EXPECT_NEAR(batch.m_primitive.positions[2], 50, 1e-4);
  EXPECT_EQ(std::vector<float>(batch.m_primitive.texcoords, batch.m_primitive.texcoords + 8),
            (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));
  nebula->SetColor(nullptr);
  const Float4 dark{0.5f, 0.5f, 0.5f, 0.5f};
  nebula->SetColor(&dark);
  EXPECT_EQ(nebula->m_colour.w, 0.5f);

  // Pass 0 and the glow pass draw nothing; pass 1 draws the batch once.
  gl.ClearCalls();
  field->Render(&gl, 0);
  EXPECT_EQ(batch.m_primitive.count, 4);
  gl.Answer("GetOption(25)", int64_t{1});
  field->Render(&gl, 1);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 0u);
  gl.ClearAnswers();
  field->Render(&gl, 1);  // too faint now to add a quad: the one in the batch is drawn
  EXPECT_EQ(gl.Count("DrawPrimitive"), 1u);
  EXPECT_EQ(batch.m_primitive.count, 0);
  EXPECT_EQ(batch.m_primitive.indexCount, 0);

  // Behind the camera, beyond Outer, nearer than a quarter of the radius.
  const Float4 white{1, 1, 1, 1};
  nebula->SetColor(&white);
  for (const Float3 p : {Float3{0, 0, -50}, Float3{0, 0, 150}, Float3{0, 0, 20}, Float3{0, 0, 0}}) {
    nebula->m_pos = p;
    nebula->Render(&gl, 1);
    EXPECT_EQ(batch.m_primitive.count, 0) << p.z;
  }
}

TEST_F(ParticleFieldTest, AFullBatchDropsFurtherQuads) {
  auto field = Field("haze", 1);
  ParticleFieldBatch& batch = *g_particle_field_batch;
  const Float3 corners[4] = {};
  const float colour[4] = {1, 1, 1, 1};
  for (int i = 0; i < 200; ++i) batch.AddQuad(corners, colour, nullptr);
  EXPECT_EQ(batch.m_primitive.count, ParticleFieldBatch::kCapacity);
  EXPECT_EQ(batch.m_primitive.indexCount, ParticleFieldBatch::kCapacity / 4 * 6);
  EXPECT_EQ(batch.m_primitive.indices[6 * 127 + 5], 4 * 127 + 3);
  Nebula(*field)->m_pos = {0, 0, 50};
  Nebula(*field)->Render(&gl, 1);
  EXPECT_EQ(batch.m_primitive.count, ParticleFieldBatch::kCapacity);
  // A point on the near side of the view gets no quad.
  batch.Clear();
  AddFieldQuad(&gl, nullptr, {0, 0, 0.005f}, 1, colour, 0, {0, 1, 0});
  EXPECT_EQ(batch.m_primitive.count, 0);
}

}  // namespace
}  // namespace fxtest
