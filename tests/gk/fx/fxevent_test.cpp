// Placed effects: copies of the effect's emitters that follow the event's
// world transform, the quality shutoff, mode, intensity and velocity passed
// down, finishing, and copies of events.
#include "gk/fx/fxevent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxparticleemitter.h"
#include "gk/fx/fxsettings.h"
#include "tests/gk/fx/fxtest.h"
#include "tests/gk/fx/particlecapture.h"

namespace fxtest {
namespace {

// With Duration -1 an emitter spreads its PPS over time, so 10 per second over a step of 0.1 is
// one particle. Without a Duration, as in "burst", the whole PPS of 3 comes out in the first
// update. The particles of each effect land in the one group "sparks".
constexpr const char* kEventEffects =
    "FXPGroupSprite \"sparks\" { FinalTime = \"50\" ; }\n"
    "Effect \"steady\" { FXEmitterExplosion { PGroup = \"sparks\" ; PPS = \"10\" ; Duration = \"-1\" ;\n"
    "                                         UseParentVelocity = \"1\" ; Scale = \"2\" ; } }\n"
    "Effect \"burst\" { FXEmitterPlanar { PGroup = \"sparks\" ; PPS = \"3\" ; } }\n"
    "Effect \"shy\" { FXMat { QualityShutoff = \"1\" ; } FXMat { QualityShutoff = \"2\" ; } }\n"
    "Effect \"shyrun\" { FXMat { QualityShutoff = \"2\" ; }\n"
    "                  FXEmitterExplosion { PGroup = \"sparks\" ; PPS = \"10\" ; Duration = \"-1\" ; } }\n"
    "Effect \"bold\" { FXMat { QualityShutoff = \"0\" ; }\n"
    "                FXEmitterPlanar { PGroup = \"sparks\" ; PPS = \"10\" ; Duration = \"-1\" ; } }\n";

class FXEventTest : public FXTest {
 protected:
  // Events are built from a name alone and reach their prototypes through g_fxfactory, so it is
  // set before a test body makes its first event.
  FXEventTest() {
    g_fxfactory = &factory;
    EXPECT_EQ(Load(kEventEffects), 1);
  }
  // The quality level is a global that outlives the test, so it goes back to 3 for the next one.
  ~FXEventTest() override {
    factory.FreeAll();
    g_fxfactory = nullptr;
    g_fx_settings.rDoEffects = 3;
  }
  // Counts add up over the events of a test, since they share the group. The lookup is used
  // unchecked, so the group has to exist by then.
  int32_t Sparks() const { return factory.FindParticleGroup("sparks")->Count(); }
  // One frame later.
  void Step(FXEvent& event) {
    // The clock and the update time must describe the same tenth of a second.
    clock.Advance(100);
    event.Update(0.1f);
  }

  FXFactory factory;
  SteppedClock clock;
};

TEST_F(FXEventTest, AnUnknownEffectIsInertAndFinished) {
  // The cast gives both list elements one type; a bare nullptr would keep the loop's list from
  // being deduced.
  for (const char* name : {"nosuch", static_cast<const char*>(nullptr)}) {
    FXEvent event(name, 1, 0);
    EXPECT_TRUE(event.m_emitters.empty());
    EXPECT_TRUE(event.IsFinished());
    EXPECT_EQ(event.m_visible, 0);
    event.SetMode(-1);
    event.SetIntensity(0.5f);
    Step(event);
    EXPECT_TRUE(event.IsFinished());
  }
}

TEST_F(FXEventTest, EmittersAreCopiesScaledAndFollowingTheWorldTransform) {
  // The event joins the parent through AddChild, and the test deletes the parent alone, so both
  // live on the heap.
  auto* parent = new GK3DObject;
  parent->m_pos = {10, 0, 0};
  parent->SetVelocity({1, 2, 3});
  auto* event = new FXEvent("steady", 1.5f, 0);
  ASSERT_EQ(event->m_emitters.size(), 1u);
  FXEmitter* emitter = event->m_emitters[0].get();
  EXPECT_NE(emitter, factory.FindEffectEmitter("steady", 0));  // a copy of the prototype
  // Scale 2 of the definition times 1.5 of the event.
  EXPECT_FLOAT_EQ(emitter->m_scale, 3.0f);
  event->m_pos = {0, 5, 0};
  parent->AddChild(event);
  Step(*event);
  EXPECT_EQ(emitter->m_position.x, 10.0f);
  EXPECT_EQ(emitter->m_position.y, 5.0f);
  EXPECT_EQ(emitter->m_parentVelocity.z, 3.0f);
  EXPECT_EQ(Sparks(), 1);
  EXPECT_FALSE(event->IsFinished());
  delete parent;

  // Without a parent no velocity is passed down in an update.
  FXEvent alone("steady", 1, 0);
  Step(alone);
  EXPECT_EQ(alone.m_emitters[0]->m_parentVelocity.z, 0.0f);
  // The velocity reaches the emitter at once, with no update in between.
  alone.SetVelocity({0, 0, 7});
  EXPECT_EQ(alone.m_emitters[0]->m_parentVelocity.z, 7.0f);

  // Mode and intensity go down; posting shows, unposting hides, and an
  // effect taken off the scene shows again when it is put back.
  alone.SetIntensity(0.25f);
  EXPECT_EQ(alone.m_emitters[0]->m_intensity, 0.25f);
  // From here to the end of the test, Step means this struct and hides the fixture's method.
  struct Step {
    const char* what;
    bool post;
    int32_t mode;
  };
  const Step steps[] = {
      {"posted", true, 1},
      {"unposted", false, -1},
      {"posted again", true, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.post)
      alone.Post(0);
    else
      alone.Unpost(0);
    EXPECT_EQ(alone.m_mode, step.mode);
    EXPECT_EQ(alone.m_emitters[0]->m_mode, step.mode);
  }
}

TEST_F(FXEventTest, ASettingsPartAloneWithAShutoffWaitsBelowItsLevel) {
  g_fx_settings.rDoEffects = 3;
  FXEvent high("shy", 1, 0);
  EXPECT_TRUE(high.m_emitters.empty());
  EXPECT_EQ(high.m_qualityShutoff, 2);  // the later settings part holds
  // Unlike an unknown effect, one made of settings parts needs an update before it counts as
  // finished.
  EXPECT_FALSE(high.IsFinished());
  Step(high);
  EXPECT_TRUE(high.IsFinished());

  g_fx_settings.rDoEffects = 2;
  FXEvent low("shy", 1, 0);
  // Being switched off holds back the finish however many updates pass: level 2 does not exceed
  // the shutoff of 2.
  for (int i = 0; i < 5; ++i) Step(low);
  EXPECT_TRUE(low.m_switchedOff);
  EXPECT_FALSE(low.IsFinished());
  g_fx_settings.rDoEffects = 3;
  Step(low);
  EXPECT_FALSE(low.m_switchedOff);
  EXPECT_TRUE(low.IsFinished());
}

TEST_F(FXEventTest, SwitchedOffEmittersRestAndComeBackInTheSameUpdate) {
  g_fx_settings.rDoEffects = 2;
  FXEvent event("shyrun", 1, 0);
  ASSERT_EQ(event.m_emitters.size(), 1u);
  event.SetIntensity(0.75f);
  const FXEmitter& emitter = *event.m_emitters[0];
  Step(event);
  EXPECT_TRUE(event.m_switchedOff);
  EXPECT_EQ(emitter.m_mode, -1);
  EXPECT_EQ(emitter.m_intensity, 0.0f);
  // The event keeps its own mode and intensity while the emitter is silenced, and these are the
  // values put back later.
  EXPECT_EQ(event.m_mode, 1);
  EXPECT_EQ(event.m_intensity, 0.75f);
  Step(event);
  EXPECT_EQ(Sparks(), 0);
  g_fx_settings.rDoEffects = 3;
  Step(event);
  EXPECT_FALSE(event.m_switchedOff);
  EXPECT_EQ(emitter.m_mode, 1);
  EXPECT_EQ(emitter.m_intensity, 0.75f);
  // One particle already in this step shows that the emitter is restored before it is updated.
  EXPECT_EQ(Sparks(), 1);

  // No shutoff: plays even at quality 0.
  g_fx_settings.rDoEffects = 0;
  FXEvent bold("bold", 1, 0);
  Step(bold);
  EXPECT_FALSE(bold.m_switchedOff);
  // One particle from "shyrun" and one from "bold".
  EXPECT_EQ(Sparks(), 2);
}

TEST_F(FXEventTest, ACopyOfAFinishedEventPlaysAgain) {
  FXEvent event("burst", 2, 0);
  event.m_pos = {1, 2, 3};
  Step(event);
  EXPECT_EQ(Sparks(), 3);
  EXPECT_FALSE(event.IsFinished());
  Step(event);
  EXPECT_TRUE(event.IsFinished());
  // Set on the original after it has finished, so that the copy's 1.0 below shows that intensity
  // is not carried over, while position and scale are.
  event.SetIntensity(0.5f);

  std::unique_ptr<FXEvent> copy(static_cast<FXEvent*>(event.Clone()));
  EXPECT_FALSE(copy->IsFinished());
  EXPECT_EQ(copy->m_intensity, 1.0f);
  EXPECT_EQ(copy->m_pos.z, 3.0f);
  ASSERT_EQ(copy->m_emitters.size(), 1u);
  EXPECT_NE(copy->m_emitters[0].get(), event.m_emitters[0].get());
  // A 4 here would mean that the event's scale of 2 had been applied to an already scaled emitter.
  EXPECT_FLOAT_EQ(copy->m_emitters[0]->m_scale, 2.0f);
  Step(*copy);
  EXPECT_EQ(Sparks(), 6);
  Step(*copy);
  EXPECT_TRUE(copy->IsFinished());
}

}  // namespace
}  // namespace fxtest
