// The script table OE over a headless engine: spatial queries with their
// filters and result lists, keys, the point-inside test against a box
// model, the stepped frame loop with pause and frame advance, scene dumps,
// the mine numbers and hostile arguments.
#include "lua/oelib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gk/gameclock.h"
#include "lua/oeobject.h"
#include "objectengine/objectmanager.h"
#include "objects/mineinfo.h"
#include "objects/parametermap.h"
#include "objects/stdmine.h"
#include "platform/files.h"
#include "tests/lua/luatest.h"
#include "tests/objectengine/oefixture.h"
#include "tests/objectengine/worldfixture.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;

// Sets up an engine with an object manager, one registered class and a Lua state. The local owner
// is 1 and Enter makes its objects with owner 1, so they count as local.
class OELibTest : public kestest::EngineTest {
 protected:
  OELibTest() {
    g_object_manager = &manager;
    classId = manager.RegisterDef("cls", new kestest::FakeDef(&journal, 0), kNoClassId);
    engine.m_LocalOwner = 1;
    L = state.get();
    // Lists the serials of an array of values, in order.
    EXPECT_EQ(RunChunk(L,
                       "function serials(list) local out = {} "
                       "for i = 1, #list do out[i] = list[i]:ObjectID() end "
                       "table.sort(out) return table.concat(out, ' ') end"),
              "");
  }
  // The members are destroyed only after this body, so the order is set here: the objects go while
  // Lua and the manager still exist, then the state closes, then the global pointer to the manager
  // is cleared. The two mine numbers are globals and would otherwise carry over into later tests.
  ~OELibTest() override {
    engine.Clear();
    state.Shutdown();
    g_object_manager = nullptr;
    g_mine_radius_factor = kDefaultMineRadiusFactor;
    g_mine_min_radius = kDefaultMineMinRadius;
  }

  // A local object in the world, in the octree.
  kestest::CountingObject* Enter(uint16_t serial, const Float3& position, int32_t genericType, int32_t objectClass,
                                 float radius = 1) {
    // The owner is fixed at 1. radiusSquared is kept in step with radius, and the fields are
    // filled before AddObject, which is handed the finished object.
    kestest::CountingObject* o = Make(1, serial);
    o->position = position;
    o->genericType = genericType;
    o->classId = objectClass;
    o->radius = radius;
    o->radiusSquared = radius * radius;
    engine.AddObject(o, false);
    return o;
  }
  // With one object in the world, the number of entries equals the number of simulated steps,
  // which is how the frame test tells simulating from merely passing time.
  std::vector<std::string> Simulated() const { return journal.Of("simulate"); }

  ObjectManager manager;
  uint32_t classId = 0;
  luatest::ScriptState state;
  lua_State* L = nullptr;
};

// A plain filter picks by generic type: 1 finds 11 and 12. With 0x8000 added, 32769, the class
// must have that bit too, and only 11 does, its class being 0x8000 | 6.
TEST_F(OELibTest, QueriesFilterAndLeaveTheirListsEmpty) {
  Enter(10, {0, 0, 0}, 3, 5);
  Enter(11, {2, 0, 0}, 1, 0x8000 | 6);
  Enter(12, {-2, 0, 0}, 1, 7);
  kestest::CountingObject* box = Enter(13, {0, 20, 0}, 3, 8);
  // The size 2 is a half extent, so the box around y = 20 reaches from 18 to 22.
  worldtest::MakeBox(*box, 2);
  // serials sorts, so the order in which the octree yields objects does not matter. In the Exact
  // form true means that a model is hit: the line at y = 20 runs through the box, while the one at
  // y = 23 passes 1 above it, and its radius of 2 does not make up for that. The three objects at
  // y = 0 have no model and give false.
  luatest::ExpectEvals(L, {
                              {"OE.OctreeQuerySphereEmpty(gvector(500, 500, 500), 5)", "true"},
                              {"OE.OctreeQuerySphereEmpty(gvector(0, 0, 0), 1)", "false"},
                              {"serials(OE.OctreeQuerySphere(gvector(0, 0, 0), 5))", "10 11 12"},
                              {"serials(OE.OctreeQuerySphere(gvector(0, 0, 0), 5, nil))", "10 11 12"},
                              {"serials(OE.OctreeQuerySphere(gvector(0, 0, 0), 5, 3))", "10"},
                              {"serials(OE.OctreeQuerySphere(gvector(0, 0, 0), 5, 1))", "11 12"},
                              {"serials(OE.OctreeQuerySphere(gvector(0, 0, 0), 5, 32769))", "11"},
                              {"serials(OE.OctreeQueryCylinder(gvector(-5, 0, 0), gvector(5, 0, 0), 0.5))",
                               "10 11 12"},
                              {"serials(OE.OctreeQueryCylinder(gvector(-5, 0, 0), gvector(5, 0, 0), 0.5, 32769))",
                               "11"},
                              // A cylinder of length 0 is never searched.
                              {"OE.OctreeQueryCylinderEmpty(gvector(0, 0, 0), gvector(0, 0, 0), 10)", "true"},
                              {"OE.OctreeQueryCylinderEmpty(gvector(-5, 0, 0), gvector(5, 0, 0), 1)", "false"},
                              // Only a model can be hit; the radius only gathers candidates.
                              {"OE.OctreeQueryCylinderEmptyExact(gvector(-5, 0, 0), gvector(5, 0, 0), 1)", "false"},
                              {"OE.OctreeQueryCylinderEmptyExact(gvector(-5, 20, 0), gvector(5, 20, 0), 1)", "true"},
                              {"OE.OctreeQueryCylinderEmptyExact(gvector(-5, 23, 0), gvector(5, 23, 0), 2)", "false"},
                          });
  // After the calls the lists must hold no object pointers, which could outlive their objects, but
  // must keep their reserved room. kPointInside ends the loop; its list is checked in the test for
  // that query.
  for (int which = 0; which < static_cast<int>(OEQueryList::kPointInside); ++which) {
    const std::vector<Object*>* list = OEQueryListOf(L, static_cast<OEQueryList>(which));
    ASSERT_NE(list, nullptr) << which;
    EXPECT_TRUE(list->empty()) << which;
    EXPECT_GE(list->capacity(), kQueryListCapacity) << which;
  }
}

// A key is owner * 65536 + serial, so 65536 + 7 and the pair 1, 7 name the same object. An unknown
// key makes GetObjectByID return nil, but GetObjectTypeByID return no value at all, which
// select('#', ...) tells apart.
TEST_F(OELibTest, KeysFindObjectsInEitherForm) {
  Enter(7, {0, 0, 0}, 0, 5);
  Enter(8, {3, 4, 0}, 0, 6);
  // -1 has every bit set and so splits into 65535 and 65535. 32773 is 0x8000 + 5, and that high
  // bit is what makes a type primary.
  luatest::ExpectEvals(L, {
                              {"OE.GetObjectByID(65536 + 7):ObjectID()", "7"},
                              {"OE.GetObjectByID(1, 7):ObjectID()", "7"},
                              {"OE.GetObjectByID(1, 7) == nil", "false"},
                              {"OE.GetObjectByID(1, 99)", "nil"},
                              {"OE.GetObjectByID(2 * 65536 + 7)", "nil"},
                              {"OE.GetObjectTypeByID(1, 8)", "6"},
                              {"select('#', OE.GetObjectTypeByID(1, 9))", "0"},
                              {"table.concat({OE.SplitNodeObjectID(3 * 65536 + 7)}, ' ')", "3 7"},
                              {"table.concat({OE.SplitNodeObjectID(-1)}, ' ')", "65535 65535"},
                              {"select('#', OE.SplitNodeObjectID(1, 2))", "0"},
                              {"OE.IsPrimaryType(32773)", "true"},
                              {"OE.IsPrimaryType(5)", "false"},
                              {"OE.GetDistanceCenterByID(1, 7, 1, 7)", "0"},
                              {"select('#', OE.GetDistanceCenterByID(1, 7, 1))", "0"},
                              {"select('#', OE.GetDistanceCenterByID(1, 7, 1, 99))", "0"},
                              {"OE.GetLocalObjectCount()", "2"},
                              {"OE.GetRemoteObjectCount()", "0"},
                              {"serials(OE.GetLocalObjects())", "7 8"},
                              {"#OE.GetRemoteObjects()", "0"},
                          });
}

// The box spans x from 8 to 12. From 10.5 the face at 12 is 1.5 away, nearer than the one at 8 or
// the sides, so the point returned has x = 12 and the normal has x = 1. From y = -1.5 the face at
// -2 is nearest, with normal y = -1.
TEST_F(OELibTest, PointInsideAFixedBoxGivesTheNearestFace) {
  kestest::CountingObject* box = Enter(20, {10, 0, 0}, 3, 5);
  worldtest::MakeBox(*box, 2);
  // The ship has the same box but generic type 1, so a point inside it gives no result.
  kestest::CountingObject* ship = Enter(21, {-10, 0, 0}, 1, 6);
  worldtest::MakeBox(*ship, 2);
  luatest::ExpectEvals(L, {
                              {"select('#', OE.IsPointInsideObject(gvector(0, 0, 0)))", "0"},
                              // Not fixed: never counts.
                              {"select('#', OE.IsPointInsideObject(gvector(-10.5, 0, 0)))", "0"},
                              {"select('#', OE.IsPointInsideObject(gvector(10.5, 0, 0), 1))", "2"},
                              {"select(1, OE.IsPointInsideObject(gvector(10.5, 0, 0))):x()", "12"},
                              {"select(2, OE.IsPointInsideObject(gvector(10.5, 0, 0))):x()", "1"},
                              {"select(2, OE.IsPointInsideObject(gvector(10, -1.5, 0))):y()", "-1"},
                          });
  const std::vector<Object*>* list = OEQueryListOf(L, OEQueryList::kPointInside);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->empty());
}

TEST_F(OELibTest, FramesStepWithTheClockAndHonourPause) {
  GameClock clock;
  g_game_clock = &clock;
  Enter(30, {0, 0, 0}, 0, 5);
  const int32_t step = engine.m_StepMs;
  engine.m_TimeMs = 1000;
  // The steps due are those at 1000, 1000 + step and 1000 + 2 * step, the clock's own moment
  // included, which makes 3. The engine time then stands one step past the clock, so the next call
  // has nothing to do.
  clock.time = 1000 + 2 * step;
  EXPECT_EQ(Eval(L, "OE.DoFrame()"), "3");
  EXPECT_EQ(Simulated().size(), 3u);
  EXPECT_EQ(engine.m_TimeMs, 1000 + 3 * step);
  EXPECT_EQ(Eval(L, "OE.DoFrame()"), "0");

  EXPECT_EQ(RunChunk(L, "OE.Pause()"), "");
  // While paused, time still moves on: the call reports 2 steps and the engine time advances, but
  // no object is simulated.
  clock.time += 2 * step;
  EXPECT_EQ(Eval(L, "OE.DoFrame()"), "2");
  EXPECT_EQ(Simulated().size(), 3u);

  // FrameAdvance lets one step through the pause: 2 steps pass, and one of them is simulated, 3 to
  // 4.
  EXPECT_EQ(RunChunk(L, "OE.FrameAdvance()"), "");
  clock.time += 2 * step;
  EXPECT_EQ(Eval(L, "OE.DoFrame()"), "2");
  EXPECT_EQ(Simulated().size(), 4u);

  EXPECT_EQ(RunChunk(L, "OE.Pause(1)"), "");
  EXPECT_EQ(Simulated().size(), 4u);
  engine.m_TimeMs += step;  // the unpause step simulates what is behind the engine time
  EXPECT_EQ(RunChunk(L, "OE.Pause(false)"), "");
  EXPECT_EQ(Simulated().size(), 5u);

  const int32_t before = engine.m_TimeMs;
  EXPECT_EQ(RunChunk(L, "OE.UpdateTime()"), "");
  EXPECT_EQ(engine.m_TimeMs, before + step);

  // Far behind: at most the cap of steps, then the time jumps past the clock.
  clock.time = engine.m_TimeMs + 1000 * step;
  EXPECT_EQ(Eval(L, "OE.DoFrame()"), std::to_string(kMaxStepsPerFrame));
  // The new time lies after the clock by at most one step, so the backlog is dropped and the
  // following call returns 0.
  EXPECT_GT(engine.m_TimeMs, clock.time);
  EXPECT_LE(engine.m_TimeMs, clock.time + step);
  EXPECT_NE(log.text.find("DoFrame"), std::string::npos);
  EXPECT_EQ(Eval(L, "OE.DoFrame()"), "0");
  // The clock is local to the test, so the global pointer must not outlast it.
  g_game_clock = nullptr;
}

TEST_F(OELibTest, WorkerThreadsAndTheLocalOwner) {
  GameClock clock;
  g_game_clock = &clock;
  clock.time = engine.m_TimeMs;
  EXPECT_EQ(RunChunk(L, "OE.SetNumWorkerThreads(2)"), "");
  EXPECT_EQ(engine.m_NumWorkers, 2);
  // A negative, missing or nil count is ignored and leaves 2 in place, while 0 below is a real
  // setting. A count beyond the maximum is lowered to kMaxScriptWorkers and logged.
  EXPECT_EQ(RunChunk(L, "OE.SetNumWorkerThreads(-1) OE.SetNumWorkerThreads() OE.SetNumWorkerThreads(nil)"), "");
  EXPECT_EQ(engine.m_NumWorkers, 2);
  Enter(40, {0, 0, 0}, 0, 5);
  EXPECT_EQ(Eval(L, "OE.DoFrame()"), "1");
  EXPECT_EQ(RunChunk(L, "OE.SetNumWorkerThreads(0)"), "");
  EXPECT_EQ(engine.m_NumWorkers, 0);
  EXPECT_EQ(RunChunk(L, "OE.SetNumWorkerThreads(1e9)"), "");
  EXPECT_EQ(engine.m_NumWorkers, kMaxScriptWorkers);
  EXPECT_NE(log.text.find("SetNumWorkerThreads"), std::string::npos);
  EXPECT_EQ(RunChunk(L, "OE.SetNumWorkerThreads(0)"), "");
  EXPECT_EQ(RunChunk(L, "OE.SetID(9)"), "");
  EXPECT_EQ(Eval(L, "OE.GetID()"), "9");
  g_game_clock = nullptr;
}

// The engine's time wraps with the clock: a step across the signed edge
// lands a step later.
TEST_F(OELibTest, UpdateTimeStepsAcrossTheClocksWrap) {
  // INT32_MAX - 10 + 32 is 22 past the largest value. The first of these lands on INT32_MIN, so
  // the result is INT32_MIN + 21.
  engine.m_StepMs = 32;
  engine.m_TimeMs = INT32_MAX - 10;
  EXPECT_EQ(RunChunk(L, "OE.UpdateTime()"), "");
  EXPECT_EQ(engine.m_TimeMs, INT32_MIN + 21);
}

TEST_F(OELibTest, DumpSceneNeedsAName) {
  // A missing name is reported in the log only; the script sees no error. The script sees none at
  // the end either, for a folder that does not exist.
  EXPECT_EQ(RunChunk(L, "OE.DumpScene()"), "");
  EXPECT_EQ(log.text, "Please specify a filename for DumpScene().\n");
  const std::string path = ::testing::TempDir() + "oelib_dump.bin";
  EXPECT_EQ(RunChunk(L, "OE.DumpScene('" + path + "')"), "");
  std::ifstream in(path, std::ios::binary);
  std::vector<char> head(4);
  ASSERT_TRUE(in.read(head.data(), 4));
  EXPECT_EQ(head, (std::vector<char>{1, 0, 0, 0}));
  std::remove(path.c_str());
  EXPECT_EQ(RunChunk(L, "OE.DumpScene('/nonexistent-dir/x/y')"), "");
}

// A dump on a disk that takes no more leaves an earlier dump of the name
// whole, and says so once; so does a name that cannot be made.
TEST_F(OELibTest, ADumpThatCannotBeWrittenKeepsTheEarlierFileAndIsSaid) {
  kestest::TempDir dir;
  const std::string path = dir.write("scene.dump", "an earlier dump, whole");
  {
    // The limit holds only inside this block, so that reading the file back and the second dump
    // run without it.
    kestest::FileSizeLimit limit(2);
    EXPECT_EQ(RunChunk(L, "OE.DumpScene('" + path + "')"), "");
  }
  EXPECT_EQ(plat::ReadWholeFile(path).value_or(""), "an earlier dump, whole");
  EXPECT_EQ(log.text, "DumpScene: cannot write " + path + " (File too large); it was not changed.\n");
  log.text.clear();
  EXPECT_EQ(RunChunk(L, "OE.DumpScene('" + dir.file("missing/x") + "')"), "");
  EXPECT_EQ(log.text,
            "DumpScene: cannot write " + dir.file("missing/x") + " (No such file or directory); it was not changed.\n");
  EXPECT_FALSE(plat::FileExists(dir.file("missing/x")));
  // Only the earlier dump is in the folder: nothing half written beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(OELibTest, MineInfoSetsTheRadiusRule) {
  // The radius is factor times proximity, but at least the minimum: 2 * 20 gives 40, while 2 * 2
  // is 4 and is raised to 10.
  EXPECT_EQ(RunChunk(L, "OE.SetMineInfo(2, 10)"), "");
  ParameterMap params;
  params.Set("proximity", "20");
  std::unique_ptr<StdMine> mine(new StdMine(params));
  EXPECT_FLOAT_EQ(mine->radius, 40);
  params.Set("proximity", "2");
  std::unique_ptr<StdMine> small(new StdMine(params));
  EXPECT_FLOAT_EQ(small->radius, 10);
}

TEST_F(OELibTest, SettersByValue) {
  kestest::CountingObject* o = Enter(50, {0, 0, 0}, 0, 5);
  PushOEObject(L, o);
  lua_setglobal(L, "o");
  EXPECT_EQ(RunChunk(L, "local q = quaternion(1, 0, 0, 0) q.z = 1 q.w = 0 "
                        "OE.SetObjectPosition(o, gvector(1, 2, 3)) OE.SetObjectOrientation(o, q)"),
            "");
  EXPECT_FLOAT_EQ(o->position.y, 2);
  EXPECT_FLOAT_EQ(o->orientation.z, 1);
  // Setting the orientation must also clear rotationValid, since a rotation worked out earlier
  // would no longer match it.
  EXPECT_EQ(o->rotationValid, 0);
  // A third argument makes SetObjectPosition do nothing, and an empty OEObject is ignored; y stays
  // 2.
  EXPECT_EQ(RunChunk(L, "OE.SetObjectPosition(o, gvector(5, 5, 5), 1) OE.SetObjectPosition(OEObject(), gvector(1, 1, 1))"),
            "");
  EXPECT_FLOAT_EQ(o->position.y, 2);
  EXPECT_EQ(Eval(L, "OE.AddToWorld(o, true)"), "true");
  EXPECT_EQ(Eval(L, "select('#', OE.AddToWorld(o))"), "0");
}

TEST_F(OELibTest, HostileArgumentsRaiseOrAnswerQuietly) {
  Enter(60, {0, 0, 0}, 3, 5);
  luatest::ExpectErrors(L, {
                               {"OE.OctreeQuerySphere(1, 2)", "gvector expected, got number"},
                               {"OE.OctreeQuerySphere('x', 2)", "gvector expected, got string"},
                               {"OE.OctreeQuerySphere(gvector(0, 0, 0), 2, 'x')", "number expected, got string"},
                               {"OE.OctreeQueryCylinder(gvector(0, 0, 0), 5, 2)", "gvector expected, got number"},
                               {"OE.IsPointInsideObject(gvector(0, 0, 0), {})", "number expected, got table"},
                               {"OE.SetObjectPosition(1, gvector(0, 0, 0))", "OEObject expected, got number"},
                               {"OE.SetObjectOrientation(OEObject(), gvector(0, 0, 0))", "quaternion expected"},
                               {"OE.SetNumWorkerThreads('many')", "number expected, got string"},
                               {"OE.CreateObject(nil, {})", "string expected, got nil"},
                               {"OE.MakeBeamObject('cls', 1, 2)", "gvector expected, got number"},
                           });
  // A NaN radius finds nothing, but 1e300 is a huge sphere and finds the object. The text from
  // to_string is a temporary that lives until the end of this whole call, long enough for
  // ExpectEvals to compare it.
  luatest::ExpectEvals(L, {
                              {"OE.OctreeQuerySphereEmpty(gvector(0/0, 0, 0), 5)", "true"},
                              {"OE.OctreeQuerySphereEmpty(gvector(0, 0, 0), 0/0)", "true"},
                              {"OE.OctreeQuerySphereEmpty(gvector(0, 0, 0), 1e300)", "false"},
                              {"OE.OctreeQuerySphereEmpty(gvector(1e300, 0, 0), 5)", "true"},
                              {"OE.OctreeQuerySphereEmpty(gvector(0, 0, 0), 5, 0/0)", "true"},
                              {"OE.OctreeQuerySphereEmpty(gvector(0, 0, 0), 5, 1e300)", "true"},
                              {"OE.OctreeQuerySphereEmpty(gvector(0, 0, 0), -1/0)", "true"},
                              {"OE.OctreeQueryCylinderEmpty(gvector(0/0, 0, 0), gvector(1, 0, 0), 5)", "true"},
                              {"OE.OctreeQueryCylinderEmpty(gvector(-1/0, 0, 0), gvector(1/0, 0, 0), 1e300)", "true"},
                              {"OE.OctreeQueryCylinderEmptyExact(gvector(-1/0, 0, 0), gvector(1, 0, 0), 0/0)",
                               "false"},
                              {"select('#', OE.IsPointInsideObject(gvector(0/0, 0, 0)))", "0"},
                              {"OE.GetObjectByID(0/0)", "nil"},
                              {"OE.GetObjectByID(1/0, -1/0)", "nil"},
                              {"OE.GetObjectByID({}, 'x')", "nil"},
                              {"select('#', OE.GetObjectParameterByID({}, 1, 60))", "0"},
                              {"OE.MakeBeamObject('cls', gvector(0, 0, 0), gvector(1, 0, 0))", "nil"},
                              {"OE.MakeBeamObject({}, gvector(0, 0, 0), gvector(1, 0, 0))", "nil"},
                              {"select('#', OE.CreateObject('nope', {}))", "0"},
                              {"select('#', OE.CreateObject('cls'))", "0"},
                              {"OE.CreateObject('cls', {position = gvector(1, 2, 3)}):GetObjectType()",
                               std::to_string(classId).c_str()},
                              {"select('#', OE.SetMineInfo('x', {}))", "0"},
                          });
  // Without an engine the functions return no value at all; GetObjectByID gives nil only when it
  // has one to search.
  g_object_engine = nullptr;
  luatest::ExpectEvals(L, {
                              {"select('#', OE.GetObjectByID(1, 60))", "0"},
                              {"select('#', OE.OctreeQuerySphere(gvector(0, 0, 0), 1))", "0"},
                              {"select('#', OE.DoFrame())", "0"},
                              {"select('#', OE.FindMajorWorldAxis())", "0"},
                          });
  // The pointer goes back before the fixture is torn down.
  g_object_engine = &engine;
}

}  // namespace
