/*
 * Checks how box and sphere zones take their size from parameters, decide what lies inside them,
 * report ships entering and leaving, and travel as state. The fixture stands up the object manager
 * and supervisor that the globals point to, and a client that records zone events. Tests call a
 * zone's proximity, simulation and removal steps by hand, then compare the recorded events,
 * reference counts or decoded fields. Zones on the stack are enough for arithmetic and state,
 * while those that enter the world or hold ships are clones with counted references.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gk/fx/gktexturedline.h"
#include "gk/scene/gkmeshobject.h"
#include "objects/genericzoneobject.h"
#include "objects/objectfactories.h"
#include "objects/safezoneobject.h"
#include "tests/objects/beamfixture.h"
#include "tests/objects/statewire.h"

namespace kestest {
namespace {

// Compares exactly, without a tolerance, which works because the expected halves and corners, such
// as 2.5 or 15, have exact float values.
bool Same(const Float3& a, const Float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The pointers are borrowed: a report holds no reference, so tests compare them for identity while
// they still hold the objects.
struct ZoneReport {
  int32_t type;
  Object* zone;
  Object* ship;
};

class ZoneEventClient : public RecordingEventClient {
 public:
  // The cast treats the data of whatever event arrives as ZoneEventData, so a test using this
  // client must raise zone events alone.
  void LocalEvent(int32_t type, void* data) override {
    const auto* d = static_cast<const ZoneEventData*>(data);
    reports.push_back({type, d->zone, d->object});
  }
  std::vector<ZoneReport> reports;
};

class ZoneTest : public StdObjectTest {
 protected:
  ZoneTest() {
    g_object_manager = &manager;
    g_supervisor = &supervisor;
  }
  // The engine is cleared first, while the globals still point at the live manager and supervisor;
  // the globals become null only after the objects and definitions have been cleared.
  ~ZoneTest() override {
    engine.Clear();
    manager.ClearDefinitions();
    g_object_manager = nullptr;
    g_supervisor = nullptr;
  }
  // The type is set after Make because the object is built from empty parameters; without it the
  // object counts as the rock does in the event test, and no zone reports it.
  StdObject* Ship(uint16_t serial, const Float3& at) {
    StdObject* ship = Make({}, kLocal, serial, at);
    ship->genericType = kShipType;
    return ship;
  }
  // Zones take the squared distance from their caller, so this must be computed again after a
  // ship's position changes.
  static float D2(Object* a, Object* b) { return LengthSquared(a->position - b->position); }

  ObjectManager manager;
  Supervisor supervisor;
  ZoneEventClient client;
};

TEST_F(ZoneTest, SizesAndRadii) {
  struct Case {
    const char* size;  // null: no entry
    const char* sphere;
    Float3 half;
    float genericRadius;
  };
  // A generic box has its half diagonal as radius, so 10 10 10 gives sqrt(75), about 8.66, while a
  // sphere has its largest half, 15 for 10 20 30. With no size the halves are 2.5, but a size with
  // one number fills x alone: "8" gives 4, 0, 0.
  const Case cases[] = {
      {nullptr, "0", {2.5f, 2.5f, 2.5f}, std::sqrt(3 * 2.5f * 2.5f)},
      {"10 10 10", "0", {5, 5, 5}, std::sqrt(75.0f)},
      {"10 20 30", "1", {5, 10, 15}, 15},
      {"8", "0", {4, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size ? c.size : "(none)");
    ParameterMap params;
    if (c.size) params.Set("size", c.size);
    params.Set("issphere", c.sphere);
    GenericZoneObject generic(params);
    EXPECT_TRUE(Same(generic.halfSize, c.half));
    EXPECT_NEAR(generic.radius, c.genericRadius, 1e-5f);
    // Squaring magnifies the error: 1e-5 on a radius of 15 becomes about 3e-4, hence the wider
    // tolerance.
    EXPECT_NEAR(generic.radiusSquared, c.genericRadius * c.genericRadius, 1e-3f);
    EXPECT_EQ(generic.mass, 0);
    EXPECT_EQ(generic.inverseMass, 0);
    EXPECT_EQ(generic.proximity, 1);
    SafeZoneObject safe(params);
    EXPECT_TRUE(Same(safe.halfSize, c.half));
    // A safe zone takes its largest half even as a box: 5 for 10 10 10, where the generic zone has
    // 8.66.
    EXPECT_EQ(safe.radius, std::max({c.half.x, c.half.y, c.half.z}));
  }
}

TEST_F(ZoneTest, BoxAndSphereContainment) {
  struct Case {
    const char* size;
    int sphere;
    Float3 at;
    bool inside;
  };
  // A box is judged by axis, not by radius: 5.5 on x is outside though below 8.66. The sphere's
  // surface counts as inside: 9, 12, 0 gives 81 + 144 = 225, the square of 15, even though 12
  // exceeds the y half of 10.
  const Case cases[] = {
      {"10 10 10", 0, {5.5f, 0, 0}, false},       {"10 10 10", 0, {4.9f, 4.9f, 4.9f}, true},
      {"10 10 10", 0, {5.1f, 5.1f, 5.1f}, false}, {"10 20 30", 1, {0, 0, 15}, true},
      {"10 20 30", 1, {9, 12, 0}, true},          {"10 20 30", 1, {0, 0, 15.01f}, false},
  };
  for (const Case& c : cases) {
    ParameterMap params;
    params.Set("size", c.size);
    params.Set("issphere", c.sphere ? "1" : "0");
    GenericZoneObject zone(params);
    StdObject* ship = Ship(2, c.at);
    EXPECT_EQ(zone.Contains(ship, D2(ship, &zone)), c.inside) << c.at.x << " " << c.at.y << " " << c.at.z;
    Drop(ship);
  }
}

TEST_F(ZoneTest, EntriesAndExitsOfShipsAreReportedInTurn) {
  ParameterMap params;
  params.Set("size", "10 10 10");
  auto* zone = static_cast<GenericZoneObject*>(GenericZoneObject(params).Clone());
  zone->AddRef();
  StdObject* ship = Ship(2, {1, 1, 1});
  StdObject* rock = Make({}, kLocal, 3, {1, 1, 1});
  // Baseline for the counts below: the zone must hold one extra reference while the ship is
  // inside, and none after it leaves.
  const int32_t refs = ship->refCount;

  // The rock stands where the ship does, so the absence of a report for it shows that type matters
  // as well as position.
  zone->OnProximity(rock, D2(rock, zone));
  zone->OnProximity(ship, D2(ship, zone));
  zone->OnProximity(ship, D2(ship, zone));  // still inside: no second report
  EXPECT_EQ(ship->refCount, refs + 1);
  ship->position = {20, 0, 0};
  zone->OnProximity(ship, D2(ship, zone));
  EXPECT_EQ(ship->refCount, refs);
  ship->position = {0, 0, 0};
  zone->OnProximity(ship, D2(ship, zone));

  ASSERT_EQ(client.reports.size(), 3u);
  const int32_t expected[] = {kLocalEnterZone, kLocalLeaveZone, kLocalEnterZone};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(client.reports[i].type, expected[i]);
    EXPECT_EQ(client.reports[i].zone, zone);
    EXPECT_EQ(client.reports[i].ship, ship);
  }
  zone->Release();  // lets go of the ship silently
  EXPECT_EQ(client.reports.size(), 3u);
  // The third call had let the ship in again, so the count returns to the baseline only if the
  // zone's end gives that reference back.
  EXPECT_EQ(ship->refCount, refs);
  Drop(ship);
  Drop(rock);
}

TEST_F(ZoneTest, ShipsLeaveWhenTheyAreGoneOrTheZoneIsRemoved) {
  ParameterMap params;
  params.Set("size", "10 10 10");
  auto* zone = static_cast<GenericZoneObject*>(GenericZoneObject(params).Clone());
  zone->AddRef();
  Enter(zone);
  // This second reference keeps the zone readable after RemoveFromWorld, and the Release at the
  // end gives it back.
  zone->AddRef();
  StdObject* doomed = Enter(Ship(2, {1, 0, 0}));
  StdObject* stays = Enter(Ship(3, {0, 1, 0}));
  zone->OnProximity(doomed, D2(doomed, zone));
  zone->OnProximity(stays, D2(stays, zone));
  ASSERT_EQ(zone->inside.size(), 2u);

  // Keeps the ship alive past its removal so that the report's pointer can still be compared; Drop
  // follows once that is done.
  doomed->AddRef();
  doomed->RemoveFromWorld();
  // No proximity call is made for the removed ship, so Simulate has to notice that it is gone. Its
  // leave event is the third report, after the two entries.
  zone->Simulate();
  ASSERT_EQ(client.reports.size(), 3u);
  EXPECT_EQ(client.reports[2].type, kLocalLeaveZone);
  EXPECT_EQ(client.reports[2].ship, doomed);
  Drop(doomed);

  // Removal from the world reports a leave for the ship still inside, unlike the final Release in
  // the test above, which reports nothing.
  zone->RemoveFromWorld();
  ASSERT_EQ(client.reports.size(), 4u);
  EXPECT_EQ(client.reports[3].type, kLocalLeaveZone);
  EXPECT_EQ(client.reports[3].ship, stays);
  EXPECT_TRUE(zone->inside.empty());
  zone->Release();
}

TEST_F(ZoneTest, SizeCommandsRoundTrip) {
  ParameterMap params;
  GenericZoneObject generic(params);
  SafeZoneObject safe(params);
  for (Object* zone : {static_cast<Object*>(&generic), static_cast<Object*>(&safe)}) {
    // Commands speak in full sizes while the zone stores halves: 4, 6, 8 is kept as 2, 3, 4 and
    // read back doubled. The radii checked after the loop follow from those halves: sqrt(29) for
    // the generic zone, 4 for the safe one.
    float in[3] = {4, 6, 8};
    float out[3] = {};
    EXPECT_TRUE(zone->Do(kZoneSetSize, in));
    EXPECT_TRUE(zone->Do(kZoneGetSize, out));
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(out[2], 8);
  }
  EXPECT_NEAR(generic.radius, std::sqrt(4.0f + 9.0f + 16.0f), 1e-5f);
  EXPECT_EQ(safe.radius, 4);
}

TEST_F(ZoneTest, StatesCarryTheHalfSizeAndTheSphereBit) {
  ParameterMap params;
  params.Set("size", "10 20 30");
  params.Set("issphere", "1");
  GenericZoneObject sphere(params);
  uint8_t bytes[256];
  EncodeBuffer buffer(bytes, sizeof bytes);
  sphere.WriteState(&buffer);
  buffer.FinishWrite();
  buffer.StartRead();
  // Starts as a default box with halves of 2.5, so the values checked below can only come from the
  // state.
  GenericZoneObject copy{ParameterMap{}};
  copy.ReadState(&buffer);
  EXPECT_TRUE(Same(copy.halfSize, (Float3{5, 10, 15})));
  EXPECT_EQ(copy.isSphere, 1);
  EXPECT_EQ(copy.radius, 15);

  // A state without the bit reads as a box.
  SafeZoneObject safe(params);
  // Reuses the same bytes, which is possible because the first state has already been read.
  EncodeBuffer shorter(bytes, sizeof bytes);
  safe.WriteState(&shorter);
  shorter.FinishWrite();
  shorter.StartRead();
  // The copy is still a sphere from the first read, so this also shows that a missing bit resets
  // the flag. Its radius becomes the half diagonal, sqrt(350), about 18.7.
  copy.ReadState(&shorter);
  EXPECT_EQ(copy.isSphere, 0);
  EXPECT_NEAR(copy.radius, std::sqrt(25.0f + 100 + 225), 1e-4f);

  // A defined zone keeps its radius.
  shorter.StartRead();
  SafeZoneObject other{ParameterMap{}};
  other.ReadState(&shorter);
  EXPECT_TRUE(Same(other.halfSize, (Float3{5, 10, 15})));
  // The radius from construction stays at 2.5 although the largest half is now 15, unlike the
  // generic zone, which recomputes its radius on reading.
  EXPECT_EQ(other.radius, 2.5f);
}

TEST_F(ZoneTest, LuaZoneClassForcesItsParametersAndIsNotReloaded) {
  ASSERT_TRUE(RegisterLuaZoneClass());
  ObjectDef* def = manager.FindDef(kLuaZoneClassId);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->name, "lua_zone");
  EXPECT_EQ(def->category, 10);
  EXPECT_EQ(def->genericType, 0);
  def->params.Set("Name", "mine");
  def->params.Set("size", "4 4 4");
  // Getting the prototype is what forces the parameters: the Name set above is replaced by a
  // blank, while the size is kept and gives a half of 2.
  auto* zone = dynamic_cast<GenericZoneObject*>(def->GetPrototype());
  ASSERT_NE(zone, nullptr);
  EXPECT_STREQ(def->params.GetString("NoOG", ""), "1");
  EXPECT_STREQ(def->params.GetString("Name", ""), " ");
  EXPECT_STREQ(def->params.GetString("UnSelectable", ""), "true");
  EXPECT_EQ(zone->category, 10);
  EXPECT_EQ(zone->halfSize.x, 2);
  def->params.Set("size", "40 40 40");
  // A prototype that exists is left alone: the pointer is the same and the half stays 2 instead of
  // becoming 20.
  def->BuildPrototype();
  EXPECT_EQ(def->prototype, zone);
  EXPECT_EQ(zone->halfSize.x, 2);
}

TEST_F(ZoneTest, SpawnZonesTakeNoProximityCalls) {
  SafeZoneObjectFactory safe;
  SpawnZoneObjectFactory spawn;
  safe.BuildPrototype();
  spawn.BuildPrototype();
  ASSERT_NE(safe.prototype, nullptr);
  ASSERT_NE(spawn.prototype, nullptr);
  EXPECT_EQ(safe.prototype->proximity, 1);
  EXPECT_EQ(spawn.prototype->proximity, 0);
  Object* clone = spawn.prototype->Clone();
  EXPECT_EQ(clone->proximity, 0);
  EXPECT_NE(dynamic_cast<SpawnZoneObject*>(clone), nullptr);
  // Deleted directly because no reference was ever taken on this clone.
  delete clone;
}

TEST_F(ZoneTest, SafeZoneFrameHasCornersAndEdgesOnTheSceneList) {
  // Gives the hull a part, without which the zone builds no frame, as the next test shows.
  hull->AddPart(nullptr, nullptr, nullptr, nullptr, nullptr);
  ParameterMap params;
  SetParams(params, {{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"size", "2 4 6"}, {"BeamTexture", "frame"}});
  SafeZoneObject prototype(params);
  ASSERT_NE(prototype.material, nullptr);
  EXPECT_EQ(prototype.material->flags, kZoneFrameMaterialFlags);
  _object record;
  record.id = MakeObjectKey(kLocal, 4);
  record.position = {10, 20, 30};
  auto* zone = static_cast<SafeZoneObject*>(prototype.Clone());
  zone->AddRef();
  zone->SetTrajectory(&record);
  EXPECT_EQ(zone->sharesMaterial, 1);
  EXPECT_EQ(zone->material, prototype.material);
  Enter(zone);

  // Position 10, 20, 30 minus and plus the halves 1, 2, 3 of size 2 4 6.
  const Float3 lo{9, 18, 27}, hi{11, 22, 33};
  // Corners 0 to 3 go round the low z face and 4 to 7 round the high one in the same order, so
  // corner 6 is the high end on all axes.
  const Float3 cornerAt[8] = {
      lo, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
      hi, {lo.x, hi.y, hi.z}};
  for (size_t i = 0; i < 8; ++i) {
    ASSERT_NE(zone->corners[i], nullptr);
    EXPECT_TRUE(Same(zone->corners[i]->m_pos, cornerAt[i])) << i;
    EXPECT_EQ(zone->corners[i]->m_post, 0);
  }
  const float c90 = zone->corners[0]->m_orient.w;
  // The cosine of pi/2 in double precision is about 6.12e-17 rather than 0, whereas pi/2 rounded
  // to float gives about -4.4e-8. The narrow band therefore pins the precision of the half-turn's
  // angle.
  EXPECT_GT(c90, 6.0e-17f);
  EXPECT_LT(c90, 6.2e-17f);
  EXPECT_FLOAT_EQ(zone->corners[1]->m_orient.x, std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(zone->corners[3]->m_orient.z, -std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(zone->corners[4]->m_orient.y, std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(zone->corners[5]->m_orient.x, -1);
  EXPECT_FLOAT_EQ(zone->corners[7]->m_orient.y, 1);

  // Four edges along x, then four along y, then four along z, each running from its low end to its
  // high end; the order of the two points is checked too.
  const std::pair<Float3, Float3> edgeAt[12] = {
      {lo, {hi.x, lo.y, lo.z}},
      {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}},
      {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}},
      {{lo.x, hi.y, hi.z}, hi},
      {lo, {lo.x, hi.y, lo.z}},
      {{lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}},
      {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}},
      {{hi.x, lo.y, hi.z}, hi},
      {lo, {lo.x, lo.y, hi.z}},
      {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}},
      {{hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}},
      {{hi.x, hi.y, lo.z}, hi},
  };
  for (size_t i = 0; i < 12; ++i) {
    ASSERT_NE(zone->edges[i], nullptr);
    EXPECT_TRUE(Same(zone->edges[i]->m_points[0], edgeAt[i].first)) << i;
    EXPECT_TRUE(Same(zone->edges[i]->m_points[1], edgeAt[i].second)) << i;
    EXPECT_EQ(zone->edges[i]->m_halfWidth, kZoneFrameLineWidth);
    EXPECT_EQ(zone->edges[i]->m_material, zone->material);
    EXPECT_EQ(zone->edges[i]->m_post, 0);
  }
  EXPECT_EQ(zone->mesh->m_post, -1);

  zone->AddRef();
  zone->RemoveFromWorld();
  for (auto* corner : zone->corners) EXPECT_EQ(corner, nullptr);
  for (auto* edge : zone->edges) EXPECT_EQ(edge, nullptr);
  zone->Release();
}

// The same mesh names as above but no part added to the hull, so entering the world must leave the
// corner and edge pointers null.
TEST_F(ZoneTest, SafeZoneWithoutGeometryShowsNothing) {
  ParameterMap params;
  SetParams(params, {{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"BeamTexture", "frame"}});
  auto* zone =
      Enter(Make<SafeZoneObject>({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"BeamTexture", "frame"}}));
  for (auto* corner : zone->corners) EXPECT_EQ(corner, nullptr);
  for (auto* edge : zone->edges) EXPECT_EQ(edge, nullptr);
}

TEST_F(ZoneTest, StatesAreTheObjectsStateThenTheHalfSizeAndForAGenericZoneTheSphereBit) {
  ParameterMap params;
  params.Set("size", "10 20 30");
  params.Set("issphere", "1");
  GenericZoneObject sphere(params);
  SafeZoneObject box(params);
  for (StdObject* zone : {static_cast<StdObject*>(&sphere), static_cast<StdObject*>(&box)}) {
    SCOPED_TRACE(zone == &sphere ? "generic" : "safe");
    // The half size in context 20, then the generic zone's bit.
    EXPECT_TRUE(WritesAsApart(*zone, [&](EventBuf& apart) {
      // The qualified call bypasses the zone's override, so it writes just the base part, and the
      // zone's own fields are then added by hand for comparison.
      zone->StdObject::WriteState(&apart);
      for (float v : {5.0f, 10.0f, 15.0f}) apart.PutFloat(v, 20);
      // The safe zone was given issphere as well, yet its state must end after the three floats.
      if (zone == &sphere) apart.PutBit(1);
    }));
  }
}

}  // namespace
}  // namespace kestest
