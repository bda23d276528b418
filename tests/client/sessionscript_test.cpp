// The session's script functions: the Game setters, ResetIup, the add-on
// functions of OManager and the temporary objects of OE.
#include "client/session/sessionscript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/session/builtincommands.h"
#include "client/session/tempobjects.h"
#include "lua/eventbuffer.h"
#include "objects/addonmanager.h"
#include "tests/client/sessionfixture.h"

namespace {

using sessiontest::kPlainClass;
using sessiontest::RunChunk;

// Also writes down every object the engine tells the server about.
class AddRecordingNetwork : public sessiontest::RecordingNetwork {
 public:
  void AddObject(uint16_t owner, uint16_t serial, uint16_t, const EncodeBuffer*) override {
    // Only the key is kept; the class id and the stream are ignored, since the tests ask just
    // whether the server was told of an object.
    added.push_back(MakeObjectKey(owner, serial));
  }
  std::vector<ObjectKey> added;
};

constexpr uint16_t kOwner = 3;

class SessionScriptTest : public sessiontest::SessionTest {
 protected:
  SessionScriptTest() {
    g_addon_manager = &addons;
    auto network = std::make_unique<AddRecordingNetwork>();
    // Taken before the move: afterwards the engine owns the network, and this raw pointer is how
    // the tests still reach the list of adds.
    net = network.get();
    engine->m_network = std::move(network);
    engine->m_objects.m_Network = net;
    engine->m_objects.m_LocalOwner = kOwner;
    engine->m_objects.m_TimeMs = 5000;
  }
  // `addons` is destroyed before the base fixture's members, so the global pointer to it is
  // withdrawn here first. The two ids are set back because the setter test writes them and they
  // outlive the fixture.
  ~SessionScriptTest() override {
    addons.Clear();
    g_addon_manager = nullptr;
    g_jump_destination_id = 0;
    g_current_sector_id = 0;
  }

  // Runs the expression inside tostring, so nil and booleans come back as text and only the first
  // result counts. A Lua error comes back as "error: ..." instead of failing the test. An
  // expression with no result at all is such an error, which is why calls that return nothing are
  // wrapped in select('#', ...). Both paths pop what they read.
  std::string Eval(const std::string& expression) {
    const std::string code = "return tostring(" + expression + ")";
    if (luaL_dostring(L(), code.c_str()) != 0) {
      std::string error = lua_tostring(L(), -1);
      lua_pop(L(), 1);
      return "error: " + error;
    }
    std::string text = lua_tostring(L(), -1);
    lua_pop(L(), 1);
    return text;
  }
  // The stream as the EventBuffer global "rec".
  void SetRecord(const EncodeBuffer& record) {
    PushEventBufferCopy(L(), record);
    lua_setglobal(L(), "rec");
  }
  Object* Find(uint16_t owner, uint16_t serial) {
    return engine->m_objects.GetObjectByID(MakeObjectKey(owner, serial));
  }

  // An entity's record holds its position and orientation directly after the three ids. It is
  // returned already switched to reading, so the reader starts at the owner.
  static EventBuf EntityRecord(uint16_t owner, uint16_t serial, uint16_t classId) {
    EventBuf record;
    record.PutShort(owner, 7);
    record.PutShort(serial, 8);
    record.PutShort(classId, 10);
    for (float v : {10.0f, -20.0f, 30.5f}) record.PutFloat(v, 22);
    record.PutQuaternion(0, 0, 1, 0, 19, 7);
    record.FinishWrite();
    record.StartRead();
    return record;
  }
  // Same ids as the entity's record, but the rest is a nested packet with the object's state, here
  // made from 1, 2, 3.
  static EventBuf ObjectRecord(uint16_t owner, uint16_t serial, uint16_t classId) {
    EventBuf record;
    record.PutShort(owner, 7);
    record.PutShort(serial, 8);
    record.PutShort(classId, 10);
    EventBuf state = sessiontest::StateAt(1, 2, 3);
    record.PutPacket(state, 12);
    record.FinishWrite();
    record.StartRead();
    return record;
  }

  AddOnManager addons;
  AddRecordingNetwork* net = nullptr;
};

TEST_F(SessionScriptTest, SettersTakeNumbersAndNumericStringsElseZero) {
  struct Case {
    const char* call;
    int32_t* value;
    int32_t expected;
  };
  // Fractions are cut off (77.9 gives 77) and numbers beyond 32 bits stop at the limit (1e12 gives
  // INT32_MAX). A table, a boolean or a missing argument gives 0.
  const Case cases[] = {
      {"Game.SetVerboseLevel('3')", &g_log_verbosity, 3},
      {"Game.SetVerboseLevel({})", &g_log_verbosity, 0},
      {"Game.SetJumpDest(77.9)", &g_jump_destination_id, 77},
      {"Game.SetJumpDest(true)", &g_jump_destination_id, 0},
      {"Game.SetJumpDest(1e12)", &g_jump_destination_id, INT32_MAX},
      {"Game.SetCurrentSector('-5')", &g_current_sector_id, -5},
      {"Game.SetCurrentSector()", &g_current_sector_id, 0},
  };
  // Each value starts at 99, which no case expects, so a setter that wrote nothing would show up
  // even where 0 is expected.
  for (const Case& c : cases) {
    *c.value = 99;
    EXPECT_EQ(RunChunk(L(), (std::string("assert(select('#', ") + c.call + ") == 0)").c_str()), "") << c.call;
    EXPECT_EQ(*c.value, c.expected) << c.call;
  }
}

TEST_F(SessionScriptTest, ResetIupGivesTheScriptsAFreshBinding) {
  // The mark tells a new table from the old one refilled: the new `iup` must be another table and
  // must not carry the field over.
  ASSERT_EQ(RunChunk(L(), "old = iup; iup.mark = 1; ResetIup()"), "");
  EXPECT_EQ(Eval("iup ~= nil and iup ~= old and iup.mark == nil"), "true");
}

TEST_F(SessionScriptTest, AddAddonDefTakesTextAndNumbersAndSkipsTheRest) {
  EXPECT_EQ(Eval("OManager.AddAddonDef('Gun', {Type = 0, Damage = 2.5, Flag = true, [7] = 'seven', Name = 'g', "
                 "Empty = '', Big = 123456789012345678})"),
            "1");
  // Everything is stored as text: the key 7 becomes "7", and Big keeps 14 significant digits, so
  // 123456789012345678 reads 1.2345678901235e+17.
  const std::pair<const char*, const char*> stored[] = {
      {"Type", "0"}, {"Damage", "2.5"}, {"7", "seven"}, {"Name", "g"}, {"Big", "1.2345678901235e+17"}};
  for (const auto& [key, value] : stored) {
    ASSERT_NE(addons.GetParameter("Gun", key), nullptr) << key;
    EXPECT_STREQ(addons.GetParameter("Gun", key), value) << key;
  }
  EXPECT_EQ(addons.GetParameter("Gun", "Flag"), nullptr);
  EXPECT_EQ(addons.GetParameter("Gun", "Empty"), nullptr);
  EXPECT_EQ(Eval("OManager.GetAddonParameter('Gun', 'Damage')"), "2.5");

  // Without a second argument the call returns no value at all, unlike the refusals below, which
  // return one nil.
  EXPECT_EQ(Eval("select('#', OManager.AddAddonDef('Gun'))"), "0");
  // A new name without a type is refused.
  EXPECT_EQ(Eval("OManager.AddAddonDef('Other', {Damage = 1})"), "nil");
  EXPECT_EQ(Eval("OManager.AddAddonDef('Other', 5)"), "nil");
  // Unknown parameter, unknown add-on, missing name and wrong type: each must return a real nil,
  // as returning nothing would make Eval answer with an error text.
  for (const char* absent : {"OManager.GetAddonParameter('Gun', 'Range')", "OManager.GetAddonParameter('None', 'Type')",
                             "OManager.GetAddonParameter('Gun')", "OManager.GetAddonParameter({}, 'Type')"}) {
    EXPECT_EQ(Eval(absent), "nil") << absent;
  }
}

TEST_F(SessionScriptTest, TemporaryEntitiesAndObjectsStayLocal) {
  // 0x8000 lies above the ten bits the record has for a class id; the entity must be created all
  // the same.
  SetRecord(EntityRecord(kOwner, 40, 0x8000 | kPlainClass));
  EXPECT_EQ(Eval("OE.CreateTempEntity(rec)"), "true");
  Object* entity = Find(kOwner, 40);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->networked, 0);
  EXPECT_FLOAT_EQ(entity->position.z, 30.5f);
  // The looser tolerance allows for the precision the quaternion loses when packed into the
  // record.
  EXPECT_NEAR(entity->orientation.z, 1.0f, 1e-2f);

  SetRecord(ObjectRecord(kOwner, 41, kPlainClass));
  EXPECT_EQ(Eval("OE.CreateTempObject(rec)"), "true");
  Object* object = Find(kOwner, 41);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->networked, 0);
  EXPECT_FLOAT_EQ(object->position.y, 2.0f);
  // Both objects carry the session's own owner id, and still the network was told of neither.
  EXPECT_TRUE(net->added.empty());

  // Only the owner and serial are needed to remove one.
  EventBuf key;
  key.PutShort(kOwner, 7);
  key.PutShort(41, 8);
  key.FinishWrite();
  key.StartRead();
  SetRecord(key);
  EXPECT_EQ(Eval("select('#', OE.DeleteTempObject(rec))"), "0");
  EXPECT_EQ(Find(kOwner, 41), nullptr);
  EXPECT_NE(Find(kOwner, 40), nullptr);

  // A missing argument is passed over quietly with no result, while an argument of the wrong type
  // raises a Lua error, which Eval hands back as text.
  EXPECT_EQ(Eval("select('#', OE.CreateTempObject())"), "0");
  EXPECT_NE(Eval("OE.CreateTempEntity(5)").find("EventBuffer expected"), std::string::npos);
}

TEST_F(SessionScriptTest, UnknownClassesAndCutRecordsAddNothing) {
  SetRecord(EntityRecord(kOwner, 50, 77));
  EXPECT_EQ(Eval("OE.CreateTempEntity(rec)"), "false");
  SetRecord(ObjectRecord(kOwner, 51, 77));
  EXPECT_EQ(Eval("OE.CreateTempObject(rec)"), "false");

  // Every record cut short by any number of bits: false, nothing added,
  // nothing read past the bytes (the sanitizer watches the exact copy).
  for (const bool entity : {true, false}) {
    // The class is one that can be created, so the cut alone is the reason for a refusal. The loop
    // stops one bit short of the full record.
    const EventBuf full = entity ? EntityRecord(kOwner, 52, kPlainClass) : ObjectRecord(kOwner, 52, kPlainClass);
    for (int32_t bits = 0; bits < full.BitLength(); ++bits) {
      // Rounds up to whole bytes: 13 bits take 2 bytes, with 5 bits used in the last. The vector
      // has exactly that size, so a read beyond it leaves the allocation.
      std::vector<uint8_t> bytes(full.m_buf, full.m_buf + (bits + 7) / 8);
      EncodeBuffer cut(bytes.data(), static_cast<int32_t>(bytes.size()));
      cut.m_len = static_cast<int32_t>(bytes.size());
      cut.m_lastbits = bits % 8;
      cut.StartRead();
      // Calls the C++ functions directly, without Lua, so that they read from this exactly sized
      // buffer.
      EXPECT_FALSE(entity ? CreateTempEntity(cut) : CreateTempObject(cut)) << entity << " " << bits;
      // Stops the test at once, because an object left behind would spoil the same check for every
      // later cut.
      ASSERT_EQ(Find(kOwner, 52), nullptr) << entity << " " << bits;
    }
  }
  EncodeBuffer empty;
  EXPECT_FALSE(DeleteTempObject(empty));
  EXPECT_TRUE(net->added.empty());
}

}  // namespace
