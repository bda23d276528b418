// Compound and trail emitters: the delay before a multi or event emitter
// runs its inner part, finishing with it, the trail emitter's point rate,
// its line's head, the line outliving the emitter, and definitions that
// name themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxcompoundemitters.h"
#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/gktrailline.h"
#include "tests/gk/fx/emittertree.h"
#include "tests/gk/fx/fxtest.h"
#include "tests/gk/fx/particlecapture.h"

namespace fxtest {
namespace {

constexpr const char* kCompoundEffects =
    "FXMat \"trailmat\" { Texture = \"a.png\" ; }\n"
    "FXContinuousFlare \"glow\" { Size = \"1\" ; }\n"
    "FXEmitterMultiEvent \"later\" { EventName = \"glow\" ; Delay = \"1.0\" ; Scale = \"2\" ; }\n"
    "FXEmitterMultiEvent \"nothing\" { EventName = \"nosuch\" ; Delay = \"0.5\" ; }\n"
    "FXEmitterMultiEvent \"loop\" { EventName = \"loop\" ; }\n"
    "FXEmitterEvent \"lost\" { EventName = \"nosuch\" ; Delay = \"0.5\" ; }\n"
    "FXEmitterEvent \"once\" { EventName = \"burst\" ; Scale = \"3\" ; }\n"
    "FXEmitterTrail \"trail\" { Material = \"trailmat\" ; PPS = \"4\" ; FinalTime = \"1\" ; SizeInitial = \"2\" ;\n"
    "                           Scale = \"0.5\" ; }\n"
    "FXEmitterTrail \"plain\" { Material = \"nosuch\" ; PPS = \"4\" ; }\n"
    "FXEmitterTrail \"brief\" { Material = \"trailmat\" ; PPS = \"4\" ; FinalTime = \"0.01\" ; }\n"
    "FXEmitterTrail \"flood\" { Material = \"trailmat\" ; PPS = \"1e30\" ; FinalTime = \"1e30\" ; }\n"
    "Effect \"burst\" { FXEmitterPlanar { PPS = \"3\" ; } }\n"
    "Effect \"again\" { FXEmitterEvent { EventName = \"again\" ; } FXEmitterEvent { EventName = \"again\" ; } }\n"
    "Effect \"many\" { FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = \"many\" ; } "
    "FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = "
    "\"many\" ; } FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { "
    "EventName = \"many\" ; } }\n"
    "Effect \"streak\" { FXEmitterTrail { Material = \"trailmat\" ; PPS = \"4\" ; } }\n";

class CompoundTest : public FXTest {
 protected:
  CompoundTest() {
    g_fxfactory = &factory;
    g_trail_line_registry = &registry;
    EXPECT_EQ(Load(kCompoundEffects), 1);
  }
  ~CompoundTest() override {
    GKTrailLine::DestroyAll();
    g_trail_line_registry = nullptr;
    factory.FreeAll();
    g_fxfactory = nullptr;
  }
  // A running copy of a named emitter definition at scale 1.
  template <class Kind>
  std::unique_ptr<Kind> Copy(const char* name) {
    FXEmitter* emitter = factory.CloneEmitter(info.FindDefinition(name));
    auto* kind = dynamic_cast<Kind*>(emitter);
    EXPECT_TRUE(kind) << name;
    if (!kind) delete emitter;
    if (kind) kind->SetScale(1);
    return std::unique_ptr<Kind>(kind);
  }

  FXFactory factory;
  TrailLineRegistry registry;
  SteppedClock clock;
};

TEST_F(CompoundTest, AMultiEmitterRunsItsInnerEmitterOnceTheDelayIsOver) {
  auto multi = Copy<FXMultiEmitter>("later");
  ASSERT_TRUE(multi->Inner());
  EXPECT_EQ(multi->m_scale, 2.0f);
  EXPECT_EQ(multi->Inner()->m_scale, 2.0f);
  multi->m_position = {1, 2, 3};
  for (int update = 1; update <= 5; ++update) {
    EXPECT_EQ(multi->Update(0.25f), 1) << update;
    // The inner emitter takes the position only when it runs.
    EXPECT_EQ(multi->Inner()->m_position.z, update >= 4 ? 3.0f : 0.0f) << update;
  }
  // A copy has no inner emitter until it is scaled.
  std::unique_ptr<FXEmitter> copy(multi->Clone());
  EXPECT_FALSE(static_cast<FXMultiEmitter*>(copy.get())->Inner());
}

TEST_F(CompoundTest, WithoutAnInnerPartTheyFinishOnceTheDelayIsOver) {
  auto multi = Copy<FXMultiEmitter>("nothing");
  auto event = Copy<FXEventEmitter>("lost");
  EXPECT_FALSE(multi->Inner());
  ASSERT_TRUE(event->Event());
  EXPECT_TRUE(event->Event()->IsFinished());
  for (FXEmitter* emitter : {static_cast<FXEmitter*>(multi.get()), static_cast<FXEmitter*>(event.get())}) {
    EXPECT_EQ(emitter->Update(0.25f), 1);
    EXPECT_EQ(emitter->Update(0.25f), 0);
    EXPECT_EQ(emitter->Update(0.25f), 0);
  }
}

TEST_F(CompoundTest, AnEventEmitterFinishesInTheUpdateItsEventFinishes) {
  auto emitter = Copy<FXEventEmitter>("once");
  ASSERT_TRUE(emitter->Event());
  EXPECT_EQ(emitter->Event()->m_scale, 3.0f);
  EXPECT_EQ(emitter->Event()->m_post, -1);
  emitter->m_position = {5, 0, 0};
  EXPECT_EQ(emitter->Update(0.1f), 1);  // the burst
  EXPECT_EQ(emitter->Event()->m_pos.x, 5.0f);
  EXPECT_FALSE(emitter->Event()->IsFinished());
  EXPECT_EQ(emitter->Update(0.1f), 0);
  EXPECT_TRUE(emitter->Event()->IsFinished());
}

TEST_F(CompoundTest, DefinitionsThatNameThemselvesStopNesting) {
  auto loop = Copy<FXMultiEmitter>("loop");
  int depth = 0;
  for (FXEmitter* e = loop.get(); e;
       e = dynamic_cast<FXMultiEmitter*>(e) ? static_cast<FXMultiEmitter*>(e)->Inner() : nullptr)
    ++depth;
  EXPECT_EQ(depth, kFXMaxNesting + 1);
  FXEvent again("again", 1, 0);
  EXPECT_EQ(again.m_emitters.size(), 2u);
  for (int frame = 0; frame < 3; ++frame) again.Update(0.1f);
}

// Effects whose event emitters name them k times: k + k^2 + ... + k^5
// emitters within the depth bound, 37,448 for k = 8, unless one build is
// held to its limit. Counted, never timed.
TEST_F(CompoundTest, OneBuildMakesAtMost4096Emitters) {
  struct Case {
    const char* effect;
    size_t emitters;
    bool limited;
  };
  const Case cases[] = {{"again", 62, false}, {"many", 4096, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    log.text.clear();
    FXEvent event(c.effect, 1, 0);
    size_t n = 0;
    for (const auto& e : event.m_emitters) n += CountEmitters(e.get());
    EXPECT_EQ(n, c.emitters);
    EXPECT_EQ(FXLastBuildEmitters(), c.emitters);
    // A copy is a build of its own.
    std::unique_ptr<GKObject> copy(event.Clone());
    n = 0;
    for (const auto& e : static_cast<FXEvent*>(copy.get())->m_emitters) n += CountEmitters(e.get());
    EXPECT_EQ(n, c.emitters);
    size_t notices = 0;
    for (size_t at = log.text.find("more than 4096 emitters"); at != std::string::npos;
         at = log.text.find("more than 4096 emitters", at + 1))
      ++notices;
    EXPECT_EQ(notices, c.limited ? 2u : 0u);  // one for each build
  }
}

TEST_F(CompoundTest, ATrailEmitterAddsOnePointPerIntervalAndItsHeadFollows) {
  auto trail = Copy<FXTrailEmitter>("trail");
  GKTrailLine* line = trail->Line();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->m_post, 0);
  EXPECT_EQ(registry.m_lines.at(line), trail.get());
  EXPECT_EQ(line->Capacity(), 4u);            // trunc(PPS x FinalTime)
  EXPECT_FLOAT_EQ(line->m_startWidth, 1.0f);  // SizeInitial x scale 1 x Scale 0.5
  // PPS 4 and whole seconds: one point per update however many are due.
  for (uint32_t update = 1; update <= 3; ++update) {
    trail->m_position = {static_cast<float>(update), 0, 0};
    EXPECT_EQ(trail->Update(1.0f), 1);
    EXPECT_EQ(line->PointCount(), 1 + update);
    EXPECT_EQ(line->m_points[0].x, static_cast<float>(update));
  }
  // No intensity: the head moves, nothing is added.
  trail->SetIntensity(0);
  trail->m_position = {9, 0, 0};
  line->m_ages[0] = 0.5f;
  EXPECT_EQ(trail->Update(1.0f), 1);
  EXPECT_EQ(line->PointCount(), 4u);
  EXPECT_EQ(line->m_points[0].x, 9.0f);
  EXPECT_EQ(line->m_ages[0], 0.0f);
  EXPECT_EQ(line->m_points[1].x, 3.0f);
}

TEST_F(CompoundTest, TheTrailOutlivesItsEffectAndLetsGoOfAVanishedLine) {
  GKTrailLine* line = nullptr;
  {
    FXEvent streak("streak", 1, 0);
    ASSERT_EQ(streak.m_emitters.size(), 1u);
    line = static_cast<FXTrailEmitter*>(streak.m_emitters[0].get())->Line();
    ASSERT_TRUE(line);
  }
  ASSERT_EQ(registry.m_lines.count(line), 1u);
  EXPECT_EQ(registry.m_lines.at(line), nullptr);
  EXPECT_EQ(line->m_post, 0);

  // A line whose head ages off between two emitter updates deletes itself;
  // the emitter notices and goes on without it.
  auto brief = Copy<FXTrailEmitter>("brief");
  GKTrailLine* short_lived = brief->Line();
  ASSERT_TRUE(short_lived);
  short_lived->Update(1.0f);
  EXPECT_EQ(registry.m_lines.count(short_lived), 0u);
  EXPECT_EQ(brief->Update(1.0f), 1);
  EXPECT_FALSE(brief->Line());
}

TEST_F(CompoundTest, TrailsWithoutAMaterialOrWithRatesPastReason) {
  auto plain = Copy<FXTrailEmitter>("plain");
  EXPECT_FALSE(plain->Line());
  EXPECT_EQ(plain->Update(1.0f), 1);
  EXPECT_TRUE(registry.m_lines.empty());
  auto flood = Copy<FXTrailEmitter>("flood");
  ASSERT_TRUE(flood->Line());
  EXPECT_LE(flood->Line()->Capacity(), 4096u);
  EXPECT_EQ(flood->Update(1e6f), 1);
  EXPECT_EQ(flood->Line()->PointCount(), 2u);
}

}  // namespace
}  // namespace fxtest
