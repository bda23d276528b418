/*
 * Checks how a beam gets its length, hits, fades and travels as network state. A local beam is cut
 * at the first collision model on its path, and its shape, radius and drawn strip follow that
 * length; a remote beam keeps the length from its parameters until a state brings another. Touches
 * passed to OnCollision only record the nearest candidate, and the next Step turns it into a hit
 * report and an impact explosion. A test must therefore step the engine before it looks for the
 * outcome of a touch.
 */
#include "objects/beamer.h"

#include <gtest/gtest.h>

#include "gk/fx/gktexturedline.h"
#include "objects/laseraddon.h"
#include "objects/objectfactories.h"
#include "objects/stdexplosion.h"
#include "tests/objects/beamfixture.h"
#include "tests/objects/statewire.h"
#include "tests/objects/weaponfixture.h"

namespace kestest {
namespace {

constexpr uint32_t kSparksClass = 12;

// The explosion class has to be defined with its prototype built before a beam hits something.
// Serials handed out by the engine start at 40, clear of the numbers the tests pick by hand, so
// the impact explosion can be found under key 40.
class BeamerTest : public BeamTest {
 protected:
  BeamerTest() {
    manager.RegisterDef("LaserSparks", new StdExplosionFactory, kSparksClass);
    manager.FindDef(kSparksClass)->BuildPrototype();
    engine.m_NextSerial = 40;
  }
  Beamer* Beam(std::initializer_list<std::pair<const char*, const char*>> entries, uint16_t owner = kLocal,
               uint16_t serial = 20) {
    Beamer* beam = Make<Beamer>(entries, owner, serial);
    // Set by hand because the beam is made here without a class definition; 7 is the category the
    // registry gives BeamClass.
    beam->category = 7;
    return beam;
  }
  ProbeObject* Probe(uint16_t serial, const Float3& at, uint16_t owner = kLocal) {
    ProbeObject* probe = Enter(Make<ProbeObject>({}, owner, serial, at));
    probe->category = 1;
    return probe;
  }
  // Finishes the write and rewinds, so the returned copy is ready to be read from its first bit.
  static EventBuf Written(Beamer* beam) {
    EventBuf state;
    beam->WriteState(&state);
    state.FinishWrite();
    state.StartRead();
    return state;
  }
};

// The hull's triangle crosses the path at z = 120 and the beam runs 2 further, to 122. The remote
// beam meets the same hull but keeps its full 500.
TEST_F(BeamerTest, ALocalBeamEndsJustBeyondTheFirstObjectOnItsPath) {
  Hull(1, {0, 0, 120});
  const struct {
    uint16_t owner;
    float length;
  } cases[] = {{kLocal, 122}, {kRemote, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner);
    Beamer* beam = Enter(Beam({{"Length", "500"}, {"UseOBBLine", "true"}, {"BeamTexture", "beam.png"}}, c.owner));
    EXPECT_NEAR(beam->m_length, c.length, 1e-3);
    // The swept line, the radius and the strip take the length.
    EXPECT_EQ(beam->shapeKind, 2);
    EXPECT_NEAR(beam->radius, c.length, 1e-3);
    ASSERT_NE(beam->lineModel, nullptr);
    EXPECT_NEAR(beam->lineModel->model.radius, c.length, 1e-3);
    EXPECT_NEAR(beam->lineModel->verts[1].z, c.length, 1e-3);
    ASSERT_NE(beam->m_beamLine, nullptr);
    EXPECT_EQ(beam->m_beamLine->m_post, 0);
    EXPECT_FLOAT_EQ(beam->m_beamLine->m_halfWidth, 1.0f);
    EXPECT_NEAR(beam->m_beamLine->m_points[1].z, c.length, 1e-3);
    ASSERT_NE(beam->m_beamMaterial, nullptr);
    EXPECT_EQ(beam->m_beamMaterial->flags, 7u);
    // The extra reference keeps the beam alive past its removal, so that the cleared line and
    // material can still be read.
    beam->AddRef();
    beam->RemoveFromWorld();
    EXPECT_EQ(beam->m_beamLine, nullptr);
    EXPECT_EQ(beam->m_beamMaterial, nullptr);
    beam->Release();
  }
}

// The exemption is for the firing ship alone, not for its owner: all the hulls here belong to
// kLocal. From a muzzle at -0.5 the hull at 120 gives 120.5 + 2 = 122.5, from one at 6 it gives
// 114 + 2 = 116, and another's hull at the origin cuts the beam at 0.5 + 2 = 2.5.
TEST_F(BeamerTest, AMuzzleInsideItsOwnShipsHullIsNotCutThere) {
  // The hull model crosses its object's z axis at the object's position.
  constexpr uint32_t kBeamClass = 13;
  manager.RegisterDef("Beam", new BeamFactory, kBeamClass);
  manager.FindDef(kBeamClass)->SetParameter("Length", "500");
  manager.FindDef(kBeamClass)->SetParameter("UseOBBLine", "true");
  manager.FindDef(kBeamClass)->BuildPrototype();
  const struct {
    const char* name;
    float mountZ;         // the muzzle on the firing ship's z axis
    bool shipHull;        // the firing ship has the hull model
    bool otherAround;     // another hull stands at the ship's position
    bool otherAhead;      // another hull 120 ahead
    float length;
  } cases[] = {
      {"inside its own hull, another ahead", -0.5f, true, false, true, 122.5f},
      {"inside its own hull, nothing ahead", -0.5f, true, false, false, 500},
      {"ahead of its own hull", 6, true, false, true, 116},
      {"inside another's hull", -0.5f, false, true, true, 2.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BeamShip* ship = Ship(1, {0, 0, 0}, c.shipHull);
    if (c.otherAround) Hull(2, {0, 0, 0});
    if (c.otherAhead) Hull(3, {0, 0, 120});
    ParameterMap params;
    SetParams(params, {{"ObjectType", "Beam"}});
    auto* laser = new LaserAddOn({"laser", 0}, params);
    laser->m_mountPosition = {0, 0, c.mountZ};
    // Read before firing, since the beam takes this serial and Fire is not asked for the object it
    // made.
    const uint16_t serial = engine.m_NextSerial;
    laser->Fire(0, {}, ship);
    auto* beam = dynamic_cast<Beamer*>(engine.GetObjectByID(MakeObjectKey(kLocal, serial)));
    ASSERT_NE(beam, nullptr);
    EXPECT_NEAR(beam->m_length, c.length, 1e-3);
    laser->Release();
    engine.Clear();
    // Set again after the clear, so that the next case's ship and beam count as local.
    engine.m_LocalOwner = kLocal;
  }
}

// Distances are compared squared from the beam's start: the near contact gives 29 * 29 = 841 and
// the far one 79 * 79 = 6241. The far object is offered before and after the near one, so neither
// order may let it win.
TEST_F(BeamerTest, OnlyTheNearestTouchOfAPassIsHitAndNeverTheOwnersOwn) {
  Beamer* beam = Enter(Beam({{"Length", "100"}, {"Damage", "40"}}));
  ProbeObject* far = Probe(1, {0, 0, 80}, kRemote);
  ProbeObject* near = Probe(2, {0, 0, 30}, kRemote);
  ProbeObject* own = Probe(3, {0, 0, 10}, kLocal);
  const Float3 impact, normal{0, 0, -1};
  const Float3 farPoint{0, 0, 79}, nearPoint{0, 0, 29}, ownPoint{0, 0, 9};
  // At 9 units this touch would beat the others on distance, so only the owner check can keep it
  // out.
  beam->OnCollision(own, &impact, &impact, &normal, &ownPoint);
  EXPECT_EQ(beam->m_hitFlag, 0);
  beam->OnCollision(far, &impact, &impact, &normal, &farPoint);
  beam->OnCollision(near, &impact, &impact, &normal, &nearPoint);
  beam->OnCollision(far, &impact, &impact, &normal, &farPoint);
  EXPECT_EQ(beam->m_hitFlag, 1);
  EXPECT_EQ(beam->m_hitTime, 5000);
  EXPECT_EQ(beam->m_hitObject, near);
  EXPECT_FLOAT_EQ(beam->m_hitDist2, 29 * 29);
  const float timeOut = beam->m_timeOut;

  // Nothing has been sent up to here; the step delivers the recorded hit and then forgets the
  // object.
  Step();
  // The one hit goes to the server as the near object's hit report.
  ASSERT_EQ(client.sent.size(), 1u);
  const HitReport report = ReadHitReport(client.sent[0].event);
  EXPECT_EQ(report.owner, kRemote);
  EXPECT_EQ(report.serial, 2);
  EXPECT_EQ(report.weaponSerial, 20);
  EXPECT_EQ(beam->m_hitObject, nullptr);
  EXPECT_EQ(beam->shapeKind, 0);
  // The hit keeps the lifetime; only the step took its share.
  EXPECT_NEAR(beam->m_timeOut, timeOut - 0.032f, 1e-6);
  // The impact explosion sits at the contact point, facing back along the
  // beam (against the normal).
  auto* sparks = dynamic_cast<StdExplosion*>(engine.GetObjectByID(MakeObjectKey(kLocal, 40)));
  ASSERT_NE(sparks, nullptr);
  EXPECT_EQ(sparks->networked, 0);
  EXPECT_FLOAT_EQ(sparks->position.z, 29);
  EXPECT_NEAR(sparks->GetRotationMatrix().m[2][2], 1, 1e-5);

  // A remote beam records nothing.
  Beamer* remote = Enter(Beam({}, kRemote, 21));
  remote->OnCollision(near, &impact, &impact, &normal, &nearPoint);
  EXPECT_EQ(remote->m_hitFlag, 0);
}

// The alpha is the share of the lifetime left. A step is 0.032 s, so each takes 0.032 / 0.2 =
// 0.16: six steps leave 0.04, and the seventh would go below zero and is held at 0. The remote
// beam is still there after eight steps, past its 0.2 s.
TEST_F(BeamerTest, TheStripFadesOverTheLifetime) {
  Beamer* beam = Enter(Beam({{"TimeOut", "0.2"}}, kRemote));
  ASSERT_NE(beam->m_beamMaterial, nullptr);
  const float expected[] = {1, 0.84f, 0.68f, 0.52f, 0.36f, 0.2f, 0.04f, 0, 0};
  for (size_t step = 0; step < std::size(expected); ++step) {
    SCOPED_TRACE(step);
    EXPECT_NEAR(beam->m_beamMaterial->diffuse[3], expected[step], 1e-5);
    Step();
  }
  // A local beam leaves the world when its lifetime is over.
  Beamer* local = Enter(Beam({{"TimeOut", "0.2"}}, kLocal, 22));
  Step();
  EXPECT_NEAR(local->m_beamMaterial->diffuse[3], 0.84f, 1e-5);
  // Seven steps in all make 0.224 s, the first total above 0.2; after six it is 0.192.
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_EQ(engine.GetObjectByID(MakeObjectKey(kLocal, 22)), nullptr);
}

// The length is already cut to 122 although the beam never enters the world. A reader whose state
// ends inside the length keeps its own 500 and does not take a half-read number.
TEST_F(BeamerTest, TheStateCarriesTheLength) {
  Hull(1, {0, 0, 120});
  Beamer* beam = Beam({{"Length", "500"}});
  ASSERT_NEAR(beam->m_length, 122, 1e-3);
  const EventBuf whole = Written(beam);
  const struct {
    const char* name;
    int cut;  // bytes taken off the end
    float length;
  } cases[] = {{"whole", 0, 122}, {"cut in the length", 2, 500}};
  uint16_t serial = 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventBuf state = whole;
    state.m_len -= c.cut;
    // A cut falls on a byte boundary, so no partly filled last byte remains.
    state.m_lastbits = c.cut ? 0 : state.m_lastbits;
    state.StartRead();
    Beamer* remote = Beam({{"Length", "500"}}, kRemote, serial++);
    remote->ReadState(&state);
    EXPECT_NEAR(remote->m_length, c.length, 1e-3);
    EXPECT_FLOAT_EQ(remote->position.z, 0);
    Drop(remote);
  }
  Drop(beam);
}

TEST_F(BeamerTest, TheStateIsTheWeaponsStateThenTheLengthInContextTwenty) {
  Hull(1, {0, 0, 120});
  Beamer* beam = Beam({{"Length", "500"}});
  EXPECT_TRUE(WritesAsApart(*beam, [&](EventBuf& apart) {
    // The qualified call writes the base class's part alone; the override would add the length a
    // second time.
    beam->StdWeapon::WriteState(&apart);
    apart.PutFloat(beam->m_length, 20);
  }));
  Drop(beam);
}

}  // namespace
}  // namespace kestest
