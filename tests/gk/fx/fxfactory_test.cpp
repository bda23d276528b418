// The prototype factory: kinds registered by type id, prototypes under
// their names and effects' unnamed emitters by effect and index, copies of
// emitters, shared materials and groups, building everything, clearing
// particles, reloading materials, and objects that outlive their table entry.
#include "gk/fx/fxfactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/supervisor/supervisor.h"
#include "include/supermaterial.h"
#include "tests/gk/fx/fxtest.h"

namespace fxtest {
namespace {

// What the test kinds were asked to do.
struct KindLog {
  // Counts constructions from a definition; copies go to the next counter, which lets a test tell
  // a new prototype from a clone.
  int emittersBuilt = 0;
  int clones = 0;
  int groupsBuilt = 0;
  int prepared = 0;
  int cleared = 0;
};
// The maker functions are plain function pointers with no room for a context, so the test kinds
// find their log through this global. They use it unchecked and can be made only while a fixture
// has set it.
KindLog* g_kinds = nullptr;

// An emitter that emits nothing and remembers the PPS text of its definition. Tests give each
// definition a different PPS and read m_text to see which one a prototype or a copy came from.
class TestEmitter : public FXEmitter {
 public:
  // Get may yield null for a missing key, and a std::string must not be built from null, so the
  // text is then empty.
  explicit TestEmitter(const FXDefinition& d) : m_text(d.Get("PPS") ? d.Get("PPS") : "") { ++g_kinds->emittersBuilt; }
  // The base copy has to be named here; otherwise FXEmitter would be default constructed and its
  // state lost in the clone.
  TestEmitter(const TestEmitter& other) : FXEmitter(other), m_text(other.m_text) { ++g_kinds->clones; }
  void SetScale(float) override {}
  FXEmitter* Clone() override { return new TestEmitter(*this); }
  int Update(float) override { return 1; }
  std::string m_text;
};

class TestGroup : public FXParticleGroup {
 public:
  explicit TestGroup(const FXDefinition& d) : FXParticleGroup(d) { ++g_kinds->groupsBuilt; }
  void Update(float) override {}
  void Prepare() override { ++g_kinds->prepared; }
  // The pointers are ignored, which is why the tests can pass null for them.
  void AddParticle(const Float3*, const Float3*, const Float3*, float, float) override { ++particles; }
  void ClearParticles() override {
    particles = 0;
    ++g_kinds->cleared;
  }
  int particles = 0;
};

FXEmitter* MakeEmitter(const FXDefinition& d) { return new TestEmitter(d); }
FXParticleGroup* MakeGroup(const FXDefinition& d) { return new TestGroup(d); }

class FXFactoryTest : public FXTest {
 protected:
  // Just these two kinds are registered, so a definition of another type, such as
  // FXEmitterExplosion, builds nothing unless a test registers it as well.
  FXFactoryTest() {
    g_kinds = &kinds;
    factory.RegisterEmitterKind(kFXEmitterPlanar, &MakeEmitter);
    factory.RegisterParticleGroupKind(kFXPGroupSprite, &MakeGroup);
  }
  // The test objects write through g_kinds, so the factory lets go of them while it still points
  // to the log.
  ~FXFactoryTest() override {
    factory.FreeAll();
    g_kinds = nullptr;
  }

  // Declared before the factory, so it is destroyed after it.
  KindLog kinds;
  FXFactory factory;
};

TEST_F(FXFactoryTest, KindsRegisterOnlyUnderTheirTypeIds) {
  FXFactory fresh;
  FXDefinition planar(kFXEmitterPlanar, "p");
  FXDefinition sprite(kFXPGroupSprite, "s");
  // A type without a kind builds nothing.
  EXPECT_TRUE(fresh.RegisterEmitterKind(kFXEmitterPlanar, nullptr));
  EXPECT_TRUE(fresh.RegisterParticleGroupKind(kFXPGroupSprite, nullptr));
  EXPECT_EQ(fresh.CreateEmitter(&planar, "p"), nullptr);
  EXPECT_EQ(fresh.CreateParticleGroup(&sprite, "s"), nullptr);
  // A failed creation must not leave an empty entry in the tables.
  EXPECT_EQ(fresh.EmitterCount() + fresh.ParticleGroupCount(), 0u);

  // These ids lie just outside the accepted ranges: 2 to 8 for groups, 10 to 14 and 20 to 22 for
  // emitters.
  for (int32_t id : {-1, 0, 1, 9, 15, 19, 23}) {
    EXPECT_FALSE(fresh.RegisterEmitterKind(id, &MakeEmitter)) << id;
    EXPECT_FALSE(fresh.RegisterParticleGroupKind(id, &MakeGroup)) << id;
  }
  // An id that is valid for one table is still refused by the other.
  EXPECT_FALSE(fresh.RegisterEmitterKind(kFXPGroupSprite, &MakeEmitter));
  EXPECT_FALSE(fresh.RegisterParticleGroupKind(kFXEmitterPlanar, &MakeGroup));
  for (int32_t id : {10, 11, 12, 13, 14, 20, 21, 22}) EXPECT_TRUE(fresh.RegisterEmitterKind(id, &MakeEmitter)) << id;
  for (int32_t id = 2; id <= 8; ++id) EXPECT_TRUE(fresh.RegisterParticleGroupKind(id, &MakeGroup)) << id;
  EXPECT_NE(fresh.CreateEmitter(&planar, "p"), nullptr);
  EXPECT_TRUE(fresh.RegisterEmitterKind(kFXEmitterPlanar, nullptr));  // taken away again
  // A new name is used because "p" already has a prototype from the call above.
  EXPECT_EQ(fresh.CreateEmitter(&planar, "q"), nullptr);
}

TEST_F(FXFactoryTest, AnEffectsUnnamedEmitterIsMadeOnceUnderTheEffectsNameAndIndex) {
  ASSERT_EQ(Load("Effect \"boom\" { FXMat { } FXEmitterPlanar { PPS = \"7\" ; } FXEmitterPlanar \"named\" { } }\n"
                 "Effect \"rest\" { FXEmitterPlanar \"named\" { } }\n"),
            1);
  const FXEffectInfo* boom = info.FindEffect("boom");
  // Three parts are written but two are counted: the settings part has index 0 and the unnamed
  // emitter index 1. The named emitter is reached through its definition instead, so index 2 is
  // already outside the effect.
  ASSERT_EQ(boom->Count(), 2);

  // A clone belongs to the caller, while the prototype stays with the factory.
  std::unique_ptr<FXEmitter> first(factory.CloneEffectEmitter(boom, 1));
  std::unique_ptr<FXEmitter> second(factory.CloneEffectEmitter(boom, 1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  FXEmitter* prototype = factory.FindEffectEmitter("boom", 1);
  ASSERT_NE(prototype, nullptr);
  EXPECT_EQ(factory.FindEmitter("boom1"), nullptr);  // no name of a definition reaches it
  EXPECT_NE(prototype, first.get());
  EXPECT_EQ(static_cast<TestEmitter*>(first.get())->m_text, "7");
  // Two requests make three objects: one prototype built from the definition, and two copies of
  // it.
  EXPECT_EQ(kinds.emittersBuilt, 1);
  EXPECT_EQ(kinds.clones, 2);

  // A settings part builds nothing and registers nothing; so does an index
  // outside the effect.
  EXPECT_EQ(factory.CloneEffectEmitter(boom, 0), nullptr);
  EXPECT_EQ(factory.CloneEffectEmitter(boom, 2), nullptr);
  EXPECT_EQ(factory.CloneEffectEmitter(nullptr, 0), nullptr);
  EXPECT_EQ(factory.FindEffectEmitter("boom", 0), nullptr);
  EXPECT_EQ(factory.FindEffectEmitter("boom", 2), nullptr);
  EXPECT_EQ(factory.EmitterCount(), 1u);
  EXPECT_EQ(factory.MaterialCount(), 0u);

  // A named emitter uses the prototype of its name, made on first use.
  std::unique_ptr<FXEmitter> named(factory.CloneEmitter(info.FindDefinition("named")));
  ASSERT_NE(named, nullptr);
  EXPECT_NE(factory.FindEmitter("named"), nullptr);
  EXPECT_EQ(factory.CloneEmitter(nullptr), nullptr);
  // The prototype is kept under the definition's name, so a definition without one cannot be
  // cloned this way.
  FXDefinition unnamed(kFXEmitterPlanar, nullptr);
  EXPECT_EQ(factory.CloneEmitter(&unnamed), nullptr);
  // One for index 1 of "boom" and one for "named"; the refused calls built nothing.
  EXPECT_EQ(kinds.emittersBuilt, 2);
}

// A definition named like an effect and an index, and two effects whose
// names and indices run together, each keep their own emitter, whichever
// is made first.
TEST_F(FXFactoryTest, EffectEmittersNeverShareAPrototypeWithANamedDefinitionOrAnotherEffect) {
  // If keys were made by joining name and index, "boom" with 0 would meet the definition "boom0",
  // and both "a1" with 0 and "a" with 10 would become "a10". The differing PPS values show which
  // prototype answered.
  std::string text =
      "FXEmitterPlanar \"boom0\" { PPS = \"99\" ; }\n"
      "Effect \"boom\" { FXEmitterExplosion { PPS = \"5\" ; } }\n"
      "Effect \"a1\" { FXEmitterPlanar { PPS = \"1\" ; } }\n"
      "Effect \"a\" {";
  // Ten settings parts take indices 0 to 9 and push the emitter to index 10.
  for (int i = 0; i < 10; ++i) text += " FXMat { }";
  text += " FXEmitterPlanar { PPS = \"10\" ; } }\n";
  factory.RegisterEmitterKind(kFXEmitterExplosion, &MakeEmitter);
  ASSERT_EQ(Load(text.c_str()), 1);
  // Takes over the clone and deletes it. The cast holds because both registered emitter kinds are
  // built by MakeEmitter. A null shows up as "none" in a failure message.
  const auto pps = [](FXEmitter* e) {
    const std::string value = e ? static_cast<TestEmitter*>(e)->m_text : "none";
    delete e;
    return value;
  };
  const FXEffectInfo* a = info.FindEffect("a");
  ASSERT_EQ(a->Count(), 11);
  // The effects first, then every named prototype, then the effects again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(pps(factory.CloneEffectEmitter(info.FindEffect("boom"), 0)), "5");
    EXPECT_EQ(pps(factory.CloneEffectEmitter(info.FindEffect("a1"), 0)), "1");
    EXPECT_EQ(pps(factory.CloneEffectEmitter(a, 10)), "10");
    EXPECT_EQ(pps(factory.CloneEmitter(info.FindDefinition("boom0"))), "99");
    factory.CreateAll();
  }
  // Each effect's emitter once; "boom0" on first use and at each CreateAll.
  EXPECT_EQ(kinds.emittersBuilt, 6);
}

TEST_F(FXFactoryTest, GroupsArePreparedPostedAndSharedAndMaterialsShared) {
  ASSERT_EQ(Load("FXPGroupSprite \"sparks\" { }\nFXEmitterExplosion \"blast\" { }\nFXMat \"glow\" { }\n"), 1);
  // The definition exists, but its type is an emitter's, so no group comes of it.
  EXPECT_EQ(factory.CreateParticleGroup(info.FindDefinition("blast"), "blast"), nullptr);
  EXPECT_EQ(factory.CreateParticleGroup(nullptr, "x"), nullptr);
  FXParticleGroup* group = factory.CreateParticleGroup(info.FindDefinition("sparks"), "sparks");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->m_post, 0);
  EXPECT_EQ(kinds.prepared, 1);
  // Groups and materials return themselves from Clone, where emitters return a new object. The
  // result is shared and must not be deleted as a copy.
  EXPECT_EQ(group->Clone(), group);
  EXPECT_EQ(factory.FindParticleGroup("sparks"), group);

  FXMaterial* glow = factory.GetMaterial(info.FindDefinition("glow"));
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(factory.GetMaterial(info.FindDefinition("glow")), glow);
  EXPECT_EQ(glow->Clone(), glow);
  EXPECT_STREQ(glow->GetName(), "glow");
  EXPECT_EQ(factory.GetMaterial(info.FindDefinition("sparks")), nullptr);  // not a material
  EXPECT_EQ(factory.CreateMaterial(info.FindDefinition("sparks"), "x"), nullptr);
  EXPECT_EQ(factory.MaterialCount(), 1u);

  group->AddParticle(nullptr, nullptr, nullptr, 1, 0);
  factory.ClearAllParticles();
  EXPECT_EQ(static_cast<TestGroup*>(group)->particles, 0);
  // Clearing empties the group but leaves it registered.
  EXPECT_EQ(factory.FindParticleGroup("sparks"), group);
}

TEST_F(FXFactoryTest, CreateAllReplacesByNameAndHoldersKeepWorkingObjects) {
  ASSERT_EQ(Load("FXPGroupSprite \"sparks\" { }\nFXEmitterPlanar \"jet\" { PPS = \"1\" ; }\n"
                 "FXMat \"glow\" { RGBInitial = \"1 0 0\" ; }\nFXMat \"other\" { }\n"),
            1);
  FXMaterial* held = factory.GetMaterial(info.FindDefinition("glow"));
  FXParticleGroup* heldGroup = factory.CreateParticleGroup(info.FindDefinition("sparks"), "sparks");
  std::unique_ptr<FXEmitter> copy(factory.CloneEmitter(info.FindDefinition("jet")));
  factory.CreateAll();
  // "glow" is replaced rather than added a second time, and "other", which nobody had asked for
  // yet, is made now.
  EXPECT_EQ(factory.MaterialCount(), 2u);
  EXPECT_EQ(factory.EmitterCount(), 1u);
  EXPECT_EQ(factory.ParticleGroupCount(), 1u);
  // The old object is still alive, so the new one cannot have landed at the same address and the
  // comparison means something.
  EXPECT_NE(factory.FindMaterial("glow"), held);
  EXPECT_NE(factory.FindParticleGroup("sparks"), heldGroup);
  // The replaced ones are still whole (the sanitizer would see otherwise).
  EXPECT_STREQ(held->GetName(), "glow");
  held->SetAge(0.5f);
  // Red is 1 in RGBInitial, so the replaced material still writes its colour into its render
  // record.
  EXPECT_EQ(held->GetSuperMaterial()->diffuse[0], 1.0f);
  heldGroup->AddParticle(nullptr, nullptr, nullptr, 1, 0);
  factory.ClearAllParticles();  // the replaced group's particles go too
  EXPECT_EQ(static_cast<TestGroup*>(heldGroup)->particles, 0);
  // Once for the first group and once for its replacement.
  EXPECT_EQ(kinds.prepared, 2);
}

TEST_F(FXFactoryTest, ReloadRebuildsMaterialsInPlaceAndLeavesOrphansReleased) {
  ASSERT_EQ(Load("FXMat \"glow\" { RGBInitial = \"0 1 0\" ; }\nFXMat \"gone\" { scroll = \"1 0 0\" ; }\n"), 1);
  FXMaterial* glow = factory.GetMaterial(info.FindDefinition("glow"));
  FXMaterial* gone = factory.GetMaterial(info.FindDefinition("gone"));
  ASSERT_TRUE(glow && gone);
  // Kept to check that a reload refills this record instead of swapping it, since its users hold
  // on to the pointer.
  SuperMaterial* render = glow->GetSuperMaterial();
  // The old definitions have to go first: "glow" then gets a new one, and "gone" is left with
  // none.
  info.Clear();
  ASSERT_EQ(Load("FXMat \"glow\" { RGBInitial = \"0 0 1\" ; Illum = \"_level\" ; }\n"), 1);
  factory.ReloadMaterials();
  EXPECT_EQ(factory.FindMaterial("glow"), glow);
  EXPECT_EQ(glow->GetSuperMaterial(), render);  // the same shared record
  // Blue comes from the new text; the old one had its 1 in green.
  EXPECT_EQ(glow->m_initial[2], 1.0f);
  EXPECT_EQ(glow->m_bindings[0].size(), 1u);
  // A rebuild has to drop the old bindings before it adds the new ones, or the count would grow to
  // 2 here.
  factory.ReloadMaterials();
  EXPECT_EQ(glow->m_bindings[0].size(), 1u);  // not doubled by a second rebuild
  // Without its definition a material stays released.
  EXPECT_EQ(factory.FindMaterial("gone"), gone);
  // The material keeps its table entry and its address, so holders still have an object, but one
  // with no passes.
  EXPECT_EQ(gone->PassCount(), 0);
  EXPECT_TRUE(gone->m_bindings[0].empty());
}

}  // namespace
}  // namespace fxtest
