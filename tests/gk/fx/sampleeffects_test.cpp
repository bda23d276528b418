// The sample tree's effects (tools/sampledata/dat): what each one builds,
// what its copy builds, and the particles its first frames hand its groups,
// counted from the definitions' own figures; and the sector's dust field of
// one mote a particle.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/particlefield.h"
#include "gk/fx/particlefieldobjects.h"
#include "gk/fx/particles.h"
#include "tests/gk/fx/emittertree.h"
#include "tests/gk/fx/fxtest.h"
#include "tests/gk/fx/particlecapture.h"
#include "tests/support/buildpaths.h"

namespace fxtest {
namespace {

std::string SampleFile(const std::string& name) {
  std::ifstream in(kestest::SourceTreePath("tools/sampledata/dat/" + name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SampleEffectsTest : public FXTest {
 protected:
  SampleEffectsTest() {
    g_fxfactory = &factory;
    InitParticlePrimitives();
    for (const char* name : {"materials.dat", "effectcomponents.dat", "effects.dat"})
      EXPECT_EQ(Load(SampleFile(name), name), 1) << name;
  }
  ~SampleEffectsTest() override {
    factory.FreeAll();
    g_fxfactory = nullptr;
    FreeParticlePrimitives();
    delete g_particle_field_batch;
    g_particle_field_batch = nullptr;
  }
  int32_t Particles(const char* group) const {
    const FXParticleGroup* g = factory.FindParticleGroup(group);
    return g ? g->Count() : -1;
  }
  FXFactory factory;
  SteppedClock clock;
};

TEST_F(SampleEffectsTest, EachEffectAndItsCopyBuildTheirEmittersWhole) {
  struct Case {
    const char* effect;
    size_t emitters;
  };
  const Case cases[] = {
      {"ship_exhaust", 2}, {"laser_bolt", 1}, {"ship_explosion", 3}, {"station_beacon", 1}, {"sector_dust", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    FXEvent event(c.effect, 1, 0);
    EXPECT_FALSE(event.IsFinished());
    EXPECT_EQ(CountEmitters(event), c.emitters);
    EXPECT_EQ(FXLastBuildEmitters(), c.emitters);
    std::unique_ptr<GKObject> copy(event.Clone());
    EXPECT_EQ(CountEmitters(*static_cast<FXEvent*>(copy.get())), c.emitters);
  }
  EXPECT_EQ(log.text.find("emitters at once"), std::string::npos) << log.text;
}

// The explosion's three bursts land whole in their groups: 2 flashes, 40
// puffs of fire and 60 sparks, from the event and again from its copy.
TEST_F(SampleEffectsTest, TheExplosionHandsItsGroupsEveryBurst) {
  FXEvent event("ship_explosion", 1, 0);
  std::unique_ptr<GKObject> copy(event.Clone());
  clock.Advance(32);
  event.Update(0.032f);
  static_cast<FXEvent*>(copy.get())->Update(0.032f);
  EXPECT_EQ(Particles("explosion_flash"), 4);
  EXPECT_EQ(Particles("explosion_fire"), 80);
  EXPECT_EQ(Particles("explosion_sparks"), 120);
}

TEST_F(SampleEffectsTest, TheSectorDustIsOneMoteAParticle) {
  const Float3 distance{160, 160, 160};
  ParticleField field("sector_dust", 64, &distance, 0.25f, false, false);
  ASSERT_EQ(field.m_objects.size(), 64u);
  size_t emitters = 0;
  for (const auto& object : field.m_objects)
    if (const auto* mote = dynamic_cast<const FXEventParticleObject*>(object.get()))
      emitters += CountEmitters(*mote->m_event);
  EXPECT_EQ(emitters, 64u);
}

}  // namespace
}  // namespace fxtest
