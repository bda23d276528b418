// What keeps effects data from growing the work of a frame without bound:
// a group takes no more particles in one game time than it can hold, an
// emitter whose groups take nothing spends nothing on the particles due,
// a group filling up copies its arrays a few times, not once per step, and
// what a group's particles build shares one budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gk/fx/fxemitterparticles.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxmeshparticles.h"
#include "gk/fx/fxparticleemitter.h"
#include "gk/random.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "tests/gk/fx/emittertree.h"
#include "tests/gk/fx/fxtest.h"
#include "tests/gk/fx/particlecapture.h"

namespace fxtest {
namespace {

constexpr uint32_t kSeed = 20261215;
using Keys = std::vector<std::pair<const char*, const char*>>;

// A group already holding all it may.
class FullGroup : public CaptureGroup {
 public:
  FullGroup() { m_count = kFXMaxParticlesPerGroup; }
};

std::unique_ptr<FXEmitter> Emitter(bool planar, const Keys& keys, std::vector<FXParticleGroup*> groups) {
  FXDefinition definition(planar ? kFXEmitterPlanar : kFXEmitterExplosion, nullptr);
  for (const auto& [key, value] : keys) definition.SetParameter(key, value);
  if (planar) {
    auto emitter = std::make_unique<FXPlanarEmitter>(definition);
    emitter->m_groups = std::move(groups);
    return emitter;
  }
  auto emitter = std::make_unique<FXParticleEmitter>(definition);
  emitter->m_groups = std::move(groups);
  return emitter;
}

TEST(FXGroupLimitsTest, AGroupTakesAsManyOffersInOneGameTimeAsItHoldsAndMoreOnceTimeMoves) {
  SteppedClock clock;
  CaptureGroup group;
  int32_t taken = 0;
  while (taken <= kFXMaxParticlesPerGroup && group.Offer()) ++taken;
  EXPECT_EQ(taken, kFXMaxParticlesPerGroup);
  EXPECT_FALSE(group.IsOpen());
  clock.Advance(1);
  EXPECT_TRUE(group.IsOpen());
  EXPECT_TRUE(group.Offer());

  FullGroup full;
  EXPECT_FALSE(full.IsOpen());
  EXPECT_FALSE(full.Offer());
  clock.Advance(1);
  EXPECT_FALSE(full.Offer());  // full stays full, whatever the time
}

// Rates asking for more than a frame holds, at steady and at random
// intervals and as a burst, from both kinds: into full groups nothing is
// handed over and not one random number is drawn for it; a group beside a
// full one still gets every particle due.
TEST(FXGroupLimitsTest, AnEmitterWhoseGroupsAreFullSpendsNothingOnTheParticlesDue) {
  SteppedClock clock;
  const Keys rates[] = {
      {{"PPS", "1e9"}, {"Duration", "-1"}}, {{"PPS", "0"}, {"PPSMax", "1e9"}, {"Duration", "-1"}}, {{"PPS", "1e9"}}};
  for (const bool planar : {false, true}) {
    for (const Keys& keys : rates) {
      SCOPED_TRACE(testing::Message() << (planar ? "planar " : "particle ") << keys[0].second << " " << keys.size());
      FullGroup full;
      RandomSeed(kSeed);
      std::mt19937 oracle(kSeed);
      EXPECT_EQ(Emitter(planar, keys, {&full})->Update(0.1f), 1);
      EXPECT_TRUE(full.particles.empty());
      EXPECT_EQ(RandomU32(), oracle());  // the generator is where it was

      CaptureGroup open;
      EXPECT_EQ(Emitter(planar, keys, {&full, &open})->Update(0.1f), 1);
      EXPECT_TRUE(full.particles.empty());
      EXPECT_EQ(open.particles.size(), static_cast<size_t>(kFXMaxParticlesPerUpdate));
    }
  }
}

// Many emitters at a rate no frame holds, all feeding one group that never
// fills (it refuses what it is handed, as an emitter group naming nothing
// does): together they hand it as many particles in a frame as a group
// holds, and the next frame as many again.
TEST(FXGroupLimitsTest, EmittersFeedingOneGroupHandItNoMoreInAFrameThanItHolds) {
  SteppedClock clock;
  CaptureGroup group;
  std::vector<std::unique_ptr<FXEmitter>> emitters;
  const int32_t enough = 2 * kFXMaxParticlesPerGroup / kFXMaxParticlesPerUpdate;
  for (int32_t i = 0; i < enough; ++i)
    emitters.push_back(Emitter(i % 2 != 0, {{"PPS", "1e9"}, {"Duration", "-1"}}, {&group}));
  for (const size_t handed : {size_t{kFXMaxParticlesPerGroup}, size_t{2 * kFXMaxParticlesPerGroup}}) {
    clock.Advance(100);
    for (const std::unique_ptr<FXEmitter>& emitter : emitters) EXPECT_EQ(emitter->Update(0.1f), 1);
    EXPECT_EQ(group.particles.size(), handed);
  }
}

// What falls due while no group takes particles is dropped: once a group
// takes them again, the emitter goes on at its rate instead of paying back
// the frames it missed in one burst.
TEST(FXGroupLimitsTest, ParticlesDueWhileNoGroupTakesAnyAreDroppedNotOwed) {
  FXEmissionSchedule schedule;
  schedule.Reset(0, -1);
  FXEmissionSchedule::Due due;
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_EQ(schedule.Run(10, 10, 0.1f, due, 0), FXEmissionSchedule::kEmit);
    EXPECT_EQ(due.count, 0);
  }
  ASSERT_EQ(schedule.Run(10, 10, 0.1f, due), FXEmissionSchedule::kEmit);
  EXPECT_EQ(due.count, 1);

  // A burst into nothing is spent all the same: the emitter finishes.
  schedule.Reset(0, 0);
  ASSERT_EQ(schedule.Run(5, 5, 0.1f, due, 0), FXEmissionSchedule::kEmit);
  EXPECT_EQ(due.count, 0);
  EXPECT_EQ(schedule.Run(5, 5, 0.1f, due), FXEmissionSchedule::kFinished);
}

TEST(FXGroupLimitsTest, AFullGroupGrowsByItsStepWhileSmallAndByHalfBeyond) {
  struct Case {
    int32_t capacity, step, grown;
  };
  const Case cases[] = {{0, 256, 256},
                        {256, 256, 512},
                        {512, 256, 768},
                        {768, 256, 1152},
                        {2048, 1024, 3072},
                        {4096, 1024, 6144},
                        {200000, 256, kFXMaxParticlesPerGroup},
                        {kFXMaxParticlesPerGroup, 256, kFXMaxParticlesPerGroup}};
  for (const Case& c : cases) EXPECT_EQ(FXGrownCapacity(c.capacity, c.step), c.grown) << c.capacity << " by " << c.step;
  // Filling a group to its cap takes a few dozen copies of its arrays, not
  // a thousand.
  int32_t growths = 0;
  for (int32_t capacity = 0; capacity < kFXMaxParticlesPerGroup; capacity = FXGrownCapacity(capacity, 256)) ++growths;
  EXPECT_LT(growths, 40);
}

class FXGroupGrowthTest : public FXTest {
 protected:
  FXGroupGrowthTest() { g_fxfactory = &factory; }
  ~FXGroupGrowthTest() override {
    factory.FreeAll();
    FreeAllMeshes();
    g_fxfactory = nullptr;
  }
  // The group a definition of the loaded text names.
  template <class Kind>
  Kind* Group(const char* name) {
    return dynamic_cast<Kind*>(factory.CreateParticleGroup(info.FindDefinition(name), name));
  }
  static void Add(FXParticleGroup* group, int count) {
    const Float3 still{};
    for (int i = 0; i < count; ++i) {
      const Float3 at{static_cast<float>(i), 0, 0};
      group->AddParticle(&at, &still, &still, 1, 0);
    }
  }
  FXFactory factory;
  SteppedClock clock;
};

// Particle emitters of known sizes and their groups: "idle" builds
// nothing, "pairs" 4 emitters, "heavy" (the review's shape) 4,096.
const std::string kBuildSizes = std::string(kEffectsOfKnownSize) +
                                "FXEmitterExplosion \"idle\" { PPS = \"0\" ; Duration = \"-1\" ; }\n"
                                "FXEmitterEvent \"pairs\" { EventName = \"pair\" ; }\n"
                                "FXEmitterEvent \"heavy\" { EventName = \"many\" ; }\n"
                                "FXPGroupEmitter \"idles\" { EmitterName = \"idle\" ; FinalTime = \"10\" ; }\n"
                                "FXPGroupEmitter \"pairs4\" { EmitterName = \"pairs\" ; FinalTime = \"10\" ; }\n"
                                "FXPGroupEmitter \"carriers\" { EmitterName = \"heavy\" ; FinalTime = \"10\" ; }\n";

// Every emitter the particles of an emitter group carry.
size_t GroupEmitters(const FXEmitterParticles& group) {
  size_t n = 0;
  for (int32_t i = 0; i < group.Count(); ++i) n += CountEmitters(group.m_pinfo[i].emitter);
  return n;
}

// Each particle's emitter is built anew, as an event is: without a budget
// the particles share, 1,024 particles carrying an event of an effect that
// names itself make 4 million emitters. Each particle's build makes at most
// the 4,096 of one build, and what the live particles of every group carry
// shares 16,384; a particle that would find it spent is not added.
// Counted, never timed.
TEST_F(FXGroupGrowthTest, TheParticlesOfAnEmitterGroupShareOneBuild) {
  ASSERT_EQ(Load(kBuildSizes), 1);
  struct Case {
    const char* group;
    int added;
    int32_t kept;
    size_t emitters;  // the particles' own included
  };
  const Case cases[] = {
      {"carriers", 1024, 4, 4 * (1 + 4096)},
      {"pairs4", 4097, 4096, 4096 * 5},
      {"idles", 5000, 5000, 5000},  // emitters that build nothing are never refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    auto* group = Group<FXEmitterParticles>(c.group);
    ASSERT_NE(group, nullptr);
    Add(group, c.added);
    EXPECT_EQ(group->Count(), c.kept);
    EXPECT_EQ(GroupEmitters(*group), c.emitters);
    group->ClearParticles();
  }
}

// The groups of one factory share that budget: a file of many small group
// definitions, each with a budget of its own, would make it as many times
// over. A group finds it spent while another's particles hold it, and
// takes particles again once they go.
TEST_F(FXGroupGrowthTest, AllTheGroupsOfAFactoryShareOneBudget) {
  ASSERT_EQ(Load(kBuildSizes), 1);
  auto* carriers = Group<FXEmitterParticles>("carriers");
  auto* pairs = Group<FXEmitterParticles>("pairs4");
  ASSERT_TRUE(carriers && pairs);
  Add(carriers, 8);
  ASSERT_EQ(carriers->Count(), 4);
  Add(pairs, 1);
  EXPECT_EQ(pairs->Count(), 0);
  carriers->ClearParticles();
  Add(pairs, 1);
  EXPECT_EQ(pairs->Count(), 1);
}

// The budget is the live particles': while they last, later game times
// add no more, and what goes gives its share back.
TEST_F(FXGroupGrowthTest, AnEmitterGroupsBudgetComesBackAsItsParticlesGo) {
  ASSERT_EQ(Load(kBuildSizes), 1);
  auto* group = Group<FXEmitterParticles>("pairs4");
  ASSERT_NE(group, nullptr);
  Add(group, 4096);
  ASSERT_EQ(group->Count(), 4096);
  clock.Advance(100);
  group->Update(0.1f);
  Add(group, 1);
  EXPECT_EQ(group->Count(), 4096);
  clock.Advance(10000);
  group->Update(10);  // past FinalTime: every particle goes
  EXPECT_EQ(group->Count(), 0);
  Add(group, 4096);
  EXPECT_EQ(group->Count(), 4096);
  group->ClearParticles();
  Add(group, 4096);
  EXPECT_EQ(group->Count(), 4096);
  EXPECT_EQ(GroupEmitters(*group), 4096u * 5);
}

// A mesh particle's effects are built anew with it: its mesh's effect
// nodes share the group's budget as emitter particles do, and a mesh
// without effects is never refused.
TEST_F(FXGroupGrowthTest, TheMeshesOfAMeshGroupShareOneBuildForTheirEffects) {
  ASSERT_EQ(Load(std::string(kBuildSizes) +
                 "ObjectList \"marked\" { - \"marked\" ; }\nObjectList \"lit\" { - \"lit\" ; }\n"
                 "ObjectList \"plain\" { - \"plain\" ; }\n"
                 "FXPGroupMeshObject \"marked\" { ObjectList = \"marked\" ; FinalTime = \"10\" ; }\n"
                 "FXPGroupMeshObject \"lit\" { ObjectList = \"lit\" ; FinalTime = \"10\" ; }\n"
                 "FXPGroupMeshObject \"plain\" { ObjectList = \"plain\" ; FinalTime = \"10\" ; }\n"),
            1);
  for (const auto& [name, effect] : {std::pair{"marked", "many"}, std::pair{"lit", "glow"}, std::pair{"plain", ""}}) {
    auto* mesh = new GKMesh;
    if (*effect) {
      auto node = std::make_shared<MeshAttachment>();
      node->name = "node";
      node->properties = std::string("Type = 4 ; Effect = ") + effect + " ;";
      mesh->m_attachments.push_back(node);
    }
    ASSERT_TRUE(RegisterMesh(mesh, name));
  }
  struct Case {
    const char* group;
    int added;
    int32_t kept;
    size_t emitters;
  };
  const Case cases[] = {{"marked", 1024, 4, 4 * 4096}, {"lit", 1024, 1024, 1024}, {"plain", 5000, 5000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    auto* group = Group<FXMeshObjectParticles>(c.group);
    ASSERT_NE(group, nullptr);
    Add(group, c.added);
    EXPECT_EQ(group->Count(), c.kept);
    size_t emitters = 0;
    for (int32_t i = 0; i < group->Count(); ++i)
      for (const GK3DObject* child = group->m_pinfo[i].mesh->m_child; child; child = child->m_sibling)
        if (const auto* event = dynamic_cast<const FXEvent*>(child)) emitters += CountEmitters(*event);
    EXPECT_EQ(emitters, c.emitters);
    group->ClearParticles();
  }
}

// An emitter group grown well past its first steps keeps each particle with
// its own emitter where it was put.
TEST_F(FXGroupGrowthTest, AnEmitterGroupGrowingByHalvesKeepsEveryParticle) {
  ASSERT_EQ(Load("FXEmitterExplosion \"idle\" { PPS = \"0\" ; Duration = \"-1\" ; }\n"
                 "FXPGroupEmitter \"carriers\" { EmitterName = \"idle\" ; FinalTime = \"10\" ; }\n"),
            1);
  auto* group =
      static_cast<FXEmitterParticles*>(factory.CreateParticleGroup(info.FindDefinition("carriers"), "carriers"));
  ASSERT_NE(group, nullptr);
  constexpr int kParticles = 5000;
  const Float3 still{};
  for (int i = 0; i < kParticles; ++i) {
    const Float3 at{static_cast<float>(i), 1, 2};
    group->AddParticle(&at, &still, &still, 1, 0);
  }
  ASSERT_EQ(group->Count(), kParticles);
  for (int i = 0; i < kParticles; ++i) {
    ASSERT_EQ(group->m_pinfo[i].position.x, static_cast<float>(i)) << i;
    ASSERT_NE(group->m_pinfo[i].emitter, nullptr) << i;
    ASSERT_EQ(group->m_pinfo[i].emitter->m_position.x, static_cast<float>(i)) << i;
  }
}

}  // namespace
}  // namespace fxtest
