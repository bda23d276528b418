// The OEObject class over a headless engine: fixture object classes, a spy
// object that records the commands it is sent, and box models.
#include "lua/oeobject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "lua/base/luaargs.h"
#include "objectengine/objectmanager.h"
#include "objects/extranode.h"
#include "objects/shiptypes.h"
#include "objects/wgafobject.h"
#include "tests/lua/luatest.h"
#include "tests/objectengine/obbfixture.h"
#include "tests/objectengine/oefixture.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;

// An object that records each command and answers through a function.
class SpyObject : public Object {
 public:
  // The counter is optional. When one is given it must outlive the spy, because the destructor
  // writes through it.
  explicit SpyObject(int* deleted = nullptr) : m_deleted(deleted) { id = MakeObjectKey(3, 9); }
  ~SpyObject() override {
    if (m_deleted) ++*m_deleted;
  }
  // The command is recorded before it is answered, so a refused command still shows up in the
  // list. An empty answer function tests false, and the spy then refuses whatever it is sent.
  bool Do(int command, void* data) override {
    commands.push_back(command);
    return answer ? answer(command, data) : false;
  }
  std::vector<int> commands;
  std::function<bool(int, void*)> answer;

 private:
  int* m_deleted;
};

// Joins the engine, journal and object maker of the base fixture to a Lua state and a class
// registry. Tests bind objects to Lua globals, let scripts act on them, then read refCount and the
// deletion counts to see who still holds what.
class OEObjectTest : public kestest::EngineTest {
 protected:
  // Script calls to Create look up "cls" through the global manager, so it has to be set before a
  // test body runs. The local owner 1 is the node a created object gets when the script names
  // none.
  OEObjectTest() {
    g_object_manager = &manager;
    classId = manager.RegisterDef("cls", new kestest::FakeDef(&journal, 0), kNoClassId);
    engine.m_LocalOwner = 1;
    L = state.get();
  }
  // This body runs before the members and the base are destroyed, so the manager, the engine and
  // the journal still exist while the last objects are released.
  ~OEObjectTest() override {
    // Values collected at shutdown release detached objects while the
    // engine still exists, as the session orders it.
    engine.Clear();
    state.Shutdown();
    // The manager dies with the fixture, so the global must not keep pointing at it when the next
    // test starts.
    g_object_manager = nullptr;
  }

  // Each call pushes a new value with a reference of its own, so binding one object to two names
  // counts twice. lua_setglobal pops that value again, which leaves the stack balanced.
  void SetGlobal(const char* name, Object* object) {
    PushOEObject(L, object);
    lua_setglobal(L, name);
  }
  // Returns the error text of the chunk, which is empty when it ran to the end.
  std::string Run(const std::string& code) { return RunChunk(L, code); }

  ObjectManager manager;
  uint32_t classId = 0;
  luatest::ScriptState state;
  lua_State* L = nullptr;
};

TEST_F(OEObjectTest, EmptyValueAnswersNeutrally) {
  // select('#', ...) counts results, which separates answering nothing from answering nil:
  // GetPosition gives 0 results here, while GetTrajectory gives one nil. The tostring case matches
  // a pattern because the part in parentheses is not fixed.
  luatest::ExpectEvals(L, {
                              {"OEObject():IsNotNULL()", "false"},
                              {"OEObject():IsValid()", "false"},
                              {"OEObject():ID()", "0"},
                              {"OEObject():Node()", "0"},
                              {"OEObject():GetTrajectory()", "nil"},
                              {"OEObject():GetControls()", "nil"},
                              {"select('#', OEObject():GetPosition())", "0"},
                              {"select('#', OEObject():GetHealth())", "0"},
                              {"OEObject():IsNearInFront(OEObject(), 1, 0)", "nil"},
                              {"string.match(tostring(OEObject()), '^OEObject %(.+%)$') ~= nil", "true"},
                          });
}

TEST_F(OEObjectTest, CollectionDeletesOnlyDetachedObjectsWithoutHolders) {
  kestest::CountingObject* detached = Make(1, 40);
  SetGlobal("a", detached);
  SetGlobal("b", detached);
  EXPECT_EQ(detached->refCount, 2);
  // A full collection runs the finalizers before it returns, so the counts can be checked on the
  // next line. Here refCount goes from 2 to 1 and the object stays; dropping b takes it to 0 and
  // deletes it.
  Run("a = nil; collectgarbage()");
  EXPECT_EQ(journal.deleted, 0);
  Run("b = nil; collectgarbage()");
  EXPECT_EQ(journal.deleted, 1);

  kestest::CountingObject* inWorld = Make(1, 41);
  inWorld->position = {1, 2, 3};
  SetGlobal("w", inWorld);
  // The world now holds a reference as well. Collecting w therefore leaves refCount at 1 and the
  // deletion count where it was.
  EXPECT_EQ(Eval(L, "w:AddToWorld(false)"), "true");
  Run("w = nil; collectgarbage()");
  EXPECT_EQ(journal.deleted, 1);
  EXPECT_EQ(inWorld->refCount, 1);
  SetGlobal("w2", inWorld);
  EXPECT_EQ(Eval(L, "w2:IsValid()"), "true");
  // Removal gives up the world's reference, and w2 becomes the sole holder. The object is no
  // longer valid but not null either, keeps its position, and can be added again.
  EXPECT_EQ(Eval(L, "w2:RemoveFromWorld()"), "true");
  luatest::ExpectEvals(
      L, {
             {"w2:IsValid()", "false"},
             {"w2:IsNotNULL()", "true"},
             {"w2:GetPosition():x() .. ',' .. w2:GetPosition():y() .. ',' .. w2:GetPosition():z()", "1,2,3"},
             {"w2:AddToWorld()", "true"},
             {"w2:IsValid()", "true"},
         });
  // Two adds have happened but one was counted: AddToWorld(false) stays local, while leaving the
  // argument out means networked.
  EXPECT_EQ(inWorld->networked, 1);
  Run("w2 = nil; collectgarbage()");
  EXPECT_EQ(journal.deleted, 1);
}

TEST_F(OEObjectTest, PositionsAndDistances) {
  // A flat square from -1 to 1 in x and y, made of two triangles. The objects borrow the raw
  // pointer, so the model has to stay alive for as long as distances are measured.
  obbtest::ModelPtr deck =
      obbtest::Read(obbtest::TreeOver({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}));
  kestest::CountingObject* a = Make(1, 50);
  kestest::CountingObject* b = Make(1, 51);
  kestest::CountingObject* bare = Make(1, 52);
  a->model = b->model = deck.get();
  a->shapeKind = b->shapeKind = 1;
  b->position = {5, 0, 0};
  bare->position = {0, 3, 4};
  SetGlobal("a", a);
  SetGlobal("b", b);
  SetGlobal("bare", bare);
  // Distances are squared: the point (3, 4, 0) is 9 + 16 = 25 from a. Between the squares at x = 0
  // and x = 5 the facing edges lie at 1 and 4, a gap of 3, so DistanceExact answers 9 and both
  // edge points. An object without a model yields 1e+30. The range of IsNearInFront is squared
  // too, so 25 passes 100 but not 10. With a limit of -2, below any cosine, only the missing
  // direction can explain the nil.
  luatest::ExpectEvals(L, {
                              {"select('#', b:GetPosition(gvector(0, 0, 0)))", "0"},
                              {"(function() local v = gvector(0, 0, 0); b:GetPosition(v); return v:x() end)()", "5"},
                              {"b:GetPosition(nil):x()", "5"},
                              {"select(1, b:DistanceCenter(b))", "0"},
                              {"select(2, b:DistanceCenter(b)):x()", "5"},
                              {"a:DistanceCenterPoint(gvector(3, 4, 0))", "25"},
                              {"a:DistanceExact(bare)", "1e+30"},
                              {"bare:DistanceExact(a)", "1e+30"},
                              {"a:DistanceExact(b)", "9"},
                              {"select(2, a:DistanceExact(b)):x()", "1"},
                              {"select(3, a:DistanceExact(b)):x()", "4"},
                              {"select('#', a:DistanceExact())", "0"},
                              {"select('#', a:DistanceExact(b, b))", "0"},
                              {"select('#', a:DistanceCenter(OEObject()))", "0"},
                              {"select('#', a:DistancePoint())", "0"},
                              {"select('#', bare:GetVolume())", "0"},
                              // Two objects in one place have no direction between them.
                              {"a:IsNearInFront(a, 100, -2)", "nil"},
                              {"bare:IsNearInFront(a, 100, 0.5)", "25"},
                              {"bare:IsNearInFront(a, 10, 0.5)", "nil"},
                              {"bare:IsNearInFront(a, 100, 0.9)", "nil"},
                          });
  EXPECT_EQ(journal.deleted, 0);
}

TEST_F(OEObjectTest, CommandsCarryTheirData) {
  int deleted = 0;
  auto* spy = new SpyObject(&deleted);
  std::vector<std::string> seen;
  ShipDamage damage;
  damage.maxHull = 70;
  damage.hull = 55;
  // The lambda refers to locals of this test, so the spy must not be sent commands after they are
  // gone. Collecting s at the end of the test deletes it before that.
  spy->answer = [&](int command, void* data) {
    switch (command) {
      case 1:
        // For this command the pointer itself carries the number; it must not be dereferenced.
        seen.push_back("show " + std::to_string(reinterpret_cast<intptr_t>(data)));
        return true;
      // Here data is the address of a pointer that the spy fills in. The caller then reads hull 55
      // and maxHull 70 from the test's own struct.
      case 7:
        *static_cast<ShipDamage**>(data) = &damage;
        return true;
      case 38:
      case 79:
        // The same two commands carry different data depending on the category: one 32-bit integer
        // for category 1, four floats otherwise. Reading the wrong form would misinterpret the
        // memory behind data.
        if (spy->category == 1) {
          seen.push_back(std::to_string(command) + " int " + std::to_string(*static_cast<int32_t*>(data)));
        } else {
          const float* c = static_cast<const float*>(data);
          char text[160];
          std::snprintf(text, sizeof text, "%d rgba %g %g %g %g", command, c[0], c[1], c[2], c[3]);
          seen.push_back(text);
        }
        return true;
      default:
        return false;
    }
  };
  SetGlobal("s", spy);
  Run("s:SetCargoType(0)");
  // Checked on the recorded commands, because a command that was sent and refused would leave no
  // trace in seen. The check has to come before the other calls add to the list.
  EXPECT_TRUE(spy->commands.empty());
  Run("s:SetVisibility(0); s:SetVisibility(1)");
  spy->category = 1;
  Run("s:SetColor(3); s:SetCargoType(2)");
  spy->category = 0;
  Run("s:SetColor(gvector(0.5, 0.25, 1))");
  // The order is that of the calls. The colour was given as three numbers, and the fourth float,
  // 1, was added on the way to the command.
  EXPECT_THAT(seen, testing::ElementsAre("show 0", "show 1", "79 int 3", "38 int 2", "79 rgba 0.5 0.25 1 1"));
  luatest::ExpectEvals(L, {
                              {"select(1, s:GetHealth())", "55"},
                              {"select(2, s:GetHealth())", "70"},
                              // Refused commands: nothing, or the documented 0.
                              {"select('#', s:GetDisabledTag())", "0"},
                              {"select('#', s:GetCargoType())", "0"},
                              {"select('#', s:GetColor())", "0"},
                              {"s:GetShieldStrength()", "0"},
                              {"s:GetPowerupTimeout()", "0"},
                              {"s:GetZoneExtents():x()", "0"},
                              {"s:GetControls()", "nil"},
                              {"select('#', s:GetNumExtraNodes())", "0"},
                              {"select('#', s:GetDescription())", "0"},
                          });
  // SetOwnerChar reports on standard output, with a different line for an empty value. The
  // comparison is exact, so nothing else may print between the two capture calls.
  testing::internal::CaptureStdout();
  Run("s:SetOwnerChar(5); OEObject():SetOwnerChar(5)");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LuaOEObject::SetOwnerChar:5\nLuaOEObject::SetOwnerChar no obj!\n");
  Run("s = nil; collectgarbage()");
  EXPECT_EQ(deleted, 1);
}

TEST_F(OEObjectTest, ExtraNodesAreCopiedOutAndIndexedSafely) {
  ExtraNode dock;
  dock.name = "dock";
  dock.position = {1, 2, 3};
  // The null entry counts towards the size, so the list reports 2 nodes although index 1 answers
  // nothing.
  ExtraNodeList list = {&dock, nullptr};
  auto* spy = new SpyObject;
  spy->answer = [&](int command, void* data) {
    if (command != 22) return false;
    *static_cast<ExtraNodeList**>(data) = &list;
    return true;
  };
  SetGlobal("s", spy);
  // Indices start at 0. The index 2^40 matters because cutting it to 32 bits gives 0, which would
  // wrongly return the dock; NaN and minus infinity have no integer value at all.
  luatest::ExpectEvals(L, {
                              {"s:GetNumExtraNodes()", "2"},
                              {"s:GetExtraNode(0).name", "dock"},
                              {"s:GetExtraNode(0).info", "nil"},
                              {"s:GetExtraNode(0).position:z()", "3"},
                              {"select('#', s:GetExtraNode(1))", "0"},
                              {"select('#', s:GetExtraNode(2))", "0"},
                              {"select('#', s:GetExtraNode(-1))", "0"},
                              {"select('#', s:GetExtraNode(2^40))", "0"},
                              {"select('#', s:GetExtraNode(0/0))", "0"},
                              {"select('#', s:GetExtraNode(-1/0))", "0"},
                          });
}

TEST_F(OEObjectTest, CreateMakesADetachedObjectHeldOnlyByTheValue) {
  // The functions assign globals, so later rows rely on the rows before them. Given 100 as the
  // last argument, the object gets number 101. An unknown class answers nothing and leaves u
  // empty, and an empty parent is accepted as no parent.
  luatest::ExpectEvals(
      L,
      {
          {"(function() v = OEObject(); return v:Create('cls', {position = gvector(1, 2, 3)}, 7, 100) end)()", "true"},
          {"v:Node()", "7"},
          {"v:ObjectID()", "101"},
          {"v:IsValid()", "false"},
          {"v:GetPosition():y()", "2"},
          {"v:GetClassType()", "3"},
          {"(function() u = OEObject(); return select('#', u:Create('nope', {})) end)()", "0"},
          {"u:IsNotNULL()", "false"},
          {"(function() l = OEObject(); return l:Create('cls', {}) end)()", "true"},
          {"l:Node()", "1"},
          {"(function() c = OEObject(); return c:Create('cls', {parent = OEObject()}) end)()", "true"},
          {"select('#', c:GetParentID())", "0"},
      });
  // The key holds the node above the low 16 bits: 7 * 65536 + 101 = 458853.
  EXPECT_EQ(Eval(L, "v:ID()"), std::to_string(7 * 65536 + 101));
  EXPECT_EQ(Eval(L, "v:GetObjectType()"), std::to_string(classId));
  lua_getglobal(L, "v");
  // The raw pointer stays usable after the pop because the global v still holds the object. A
  // refCount of 1 shows that Create kept no reference besides the one in the value.
  Object* created = *CheckOEObject(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(created->refCount, 1);
  // An explicit nil is an argument error, unlike a missing argument, which takes the default.
  EXPECT_EQ(Run("v:AddToWorld(nil)").find("boolean expected, got nil") != std::string::npos, true);
  // u never received an object, so v, l and c account for the 3 deletions.
  Run("v = nil; u = nil; l = nil; c = nil; collectgarbage()");
  EXPECT_EQ(journal.deleted, 3);
}

TEST_F(OEObjectTest, ReleasingTheValueInsideACommandKeepsTheObjectForTheCall) {
  int deleted = 0;
  auto* spy = new SpyObject(&deleted);
  spy->answer = [&](int command, void*) {
    // Runs script code in the middle of ApplyDamage and drops both the reference and the global.
    // Without a reference held by the method, the spy would be destroyed while its own answer
    // function is still running.
    if (command == 10) RunChunk(L, "s:Release(); s = nil; collectgarbage()");
    // The method still holds the object here.
    EXPECT_EQ(deleted, 0);
    return true;
  };
  SetGlobal("s", spy);
  Run("s:ApplyDamage(gvector(1, 0, 0), 1, OEObject())");
  EXPECT_EQ(deleted, 1);

  // An argument's metamethod releasing the value halfway through reading it.
  auto* other = new SpyObject(&deleted);
  SetGlobal("t", other);
  // SetTrajectory looks up fields that the table lacks, and each lookup calls __index. The first
  // one empties t; further Release calls find nothing to release, so the count rises by exactly
  // one.
  Run("local hostile = setmetatable({}, {__index = function() t:Release(); collectgarbage() end})\n"
      "t:SetTrajectory(hostile)");
  EXPECT_EQ(deleted, 2);
}

TEST_F(OEObjectTest, StateTravelsOnlyForNetworkedClasses) {
  auto* networked = new WGAFObject;
  networked->id = MakeObjectKey(1, 60);
  networked->position = {4, 5, 6};
  SetGlobal("n", networked);
  SetGlobal("c", Make(1, 61));
  // A function in parentheses, so that appending "(c)" or "(n)" calls it on that object. It
  // returns the number of bits GetState wrote between BeginWrite and EndWrite.
  const char* const kBits =
      "(function(o) local e = EventBuffer(); e:BeginWrite(); o:GetState(e); e:EndWrite(); return e:GetBitLength() end)";
  EXPECT_EQ(Eval(L, std::string(kBits) + "(c)"), "0");
  EXPECT_NE(Eval(L, std::string(kBits) + "(n)"), "0");
  // Setting state on a class that is not networked, setting it on an empty value, and calling
  // GetState without a buffer all pass without an error.
  EXPECT_EQ(Run("local e = EventBuffer(); c:SetState(e); OEObject():SetState(e); n:GetState()"), "");
}

TEST_F(OEObjectTest, HostileArgumentsRaiseTheArgumentErrorOrAnswerQuietly) {
  auto* spy = new SpyObject;
  SetGlobal("s", spy);
  // ID is called with a dot so that a receiver of the wrong type reaches the method's own check; a
  // colon call on a number would fail earlier, at the lookup. An error raised inside a metamethod
  // must come through Create unchanged.
  luatest::ExpectErrors(L, {
                               {"OEObject.ID(5)", "OEObject expected, got number"},
                               {"OEObject.ID(gvector(1, 2, 3))", "OEObject expected, got userdata"},
                               {"s:SetPosition(5)", "gvector expected, got number"},
                               {"s:SetPosition(quaternion(0, 0, 0, 1))", "gvector expected, got userdata"},
                               {"s:SetOrientation('x')", "quaternion expected, got string"},
                               {"s:SetCargoData(nil)", "EventBuffer expected, got nil"},
                               {"s:GetState(s)", "EventBuffer expected, got userdata"},
                               {"s:SetTarget(5)", "OEObject expected, got number"},
                               {"s:GetDamageAmount()", "OEObject expected, got no value"},
                               {"s:ApplyDamage(gvector(1, 0, 0), 1, 'x')", "OEObject expected, got string"},
                               {"s:DistanceCenter(gvector(1, 2, 3))", "OEObject expected, got userdata"},
                               {"s:SetTrajectory(5)", "table expected, got number"},
                               {"s:AddChild(s, 'x')", "table expected, got string"},
                               {"s:Create('cls', 5)", "table expected, got number"},
                               {"s:Create({}, {})", "string expected, got table"},
                               {"s:Create('cls', {position = 5})", "gvector expected, got number"},
                               {"s:Create('cls', {parent = 5})", "OEObject expected, got number"},
                               {"s:Create('cls', setmetatable({}, {__index = function() error('trap') end}))", "trap"},
                               {"s:SetCargoType('many')", "number expected, got string"},
                           });
  // Numbers that fit nothing never raise and never misbehave.
  const char* const kQuiet[] = {
      "s:SetRadius(0/0)",
      "s:SetMass(1/0)",
      "s:SetShieldStrength(1e300)",
      "s:SetOverlayIndex(-1/0)",
      "s:SetVisibility(0/0)",
      "s:SetCargoType(1e300)",
      "s:SetCargoQuantity(-1e300)",
      "s:SetPowerupTimeout(1e300)",
      "s:SetOwnerNode(0/0)",
      "s:IsNearInFront(s, 0/0, 1/0)",
      "s:DistanceCenterPoint(gvector(1, 2, 3), 4)",
      "OEObject():Create('cls', {}, 0/0, 1/0)",
      "OEObject():Create('cls', {}, 1e300, -1e300)",
      "s:ApplyDamage(gvector(0, 0, 0), 0/0, OEObject(), 1e300, 1/0)",
  };
  // Output of these calls is swallowed and dropped. The capture has to be ended again, since
  // Google Test allows one capture of standard output at a time.
  testing::internal::CaptureStdout();
  // Converting NaN, an infinity or 1e300 to an integer type is undefined in C++, so these inputs
  // reach the places where a range check must come before the cast.
  for (const char* code : kQuiet) EXPECT_EQ(Run(code), "") << code;
  testing::internal::GetCapturedStdout();
}

}  // namespace
