#pragma once
// Pieces of the game session's tests: a session with the run's Lua state
// whose scripts record every call the session makes into a list, a network
// client that records what the session sends, an object class of plain
// networked objects, and object states written as the server writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/base/lualog.h"
#include "client/session/clientengine.h"
#include "client/session/scriptfunctions.h"
#include "gk/gamelog.h"
#include "lua/base/luapcall.h"
#include "lua/luastate.h"
#include "objectengine/objectmanager.h"
#include "objects/wgafobject.h"
#include "tests/support/tempdir.h"
#include "wgafnet/clientif.h"
#include "wgafnet/msgbuf.h"

namespace sessiontest {

// Records every call of a script function named here as one line: the name,
// then each argument: numbers and strings as text, nil as "nil", booleans as
// "true"/"false", an EventBuffer as "buf:<bits>@<read position>" (Buf()
// writes the same for a buffer of the test's), a table as
// "{msg=<text>}" (its msg field), other values by their type.
constexpr const char* kRecorder = R"(
  calls = {}
  local function show(v)
    local t = type(v)
    if t == 'userdata' and v.GetBitLength then
      return 'buf:' .. v:GetBitLength() .. '@' .. v:GetReadPosition()
    elseif t == 'table' then
      return '{msg=' .. tostring(v.msg) .. '}'
    elseif t == 'string' or t == 'number' or t == 'boolean' or t == 'nil' then
      return tostring(v)
    end
    return t
  end
  function record(name, ...)
    local line = name
    for i = 1, select('#', ...) do line = line .. ' ' .. show((select(i, ...))) end
    calls[#calls + 1] = line
  end
  for _, name in ipairs({'UnknownObjectAdd', 'ObjectAdd', 'ObjectRemove', 'UnknownObjectRemove',
                         'ObjectUpdate', 'UnknownObjectUpdate', 'UserAdd', 'UserRemove', 'UserUpdate',
                         'ServerNotify', 'GameEvent', 'onSendGameEvent', 'SendLuaBugReport', 'ZoneTrigger',
                         'OnTrigger', 'LocalGameEvent', 'GameLog', 'ProcessEvent', 'logerror'}) do
    _G[name] = function(...) record(name, ...) end
  end
)";

// Runs a chunk in the state; the error text, or "" on success.
inline std::string RunChunk(lua_State* L, const char* chunk) {
  if (luaL_dostring(L, chunk) == 0) return "";
  std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
  lua_pop(L, 1);
  return error;
}

inline std::string Buf(const EncodeBuffer& buffer, int32_t readPosition = 0) {
  return "buf:" + std::to_string(buffer.BitLength()) + "@" + std::to_string(readPosition);
}

// The texts of a global list a script keeps ("?" for an entry that is none);
// empty when there is no such list.
inline std::vector<std::string> GlobalList(lua_State* L, const char* name) {
  std::vector<std::string> lines;
  lua_getglobal(L, name);
  if (lua_istable(L, -1)) {
    const int count = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L, -1, i);
      lines.emplace_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return lines;
}

// The recorded lines, taken out of the list.
inline std::vector<std::string> TakeCalls(lua_State* L) {
  std::vector<std::string> lines = GlobalList(L, "calls");
  RunChunk(L, "calls = {}");
  return lines;
}

// Records what the session hands the network client; logged in or not as
// the test says.
class RecordingNetwork : public WGAFClientIF {
 public:
  struct Sent {
    std::vector<uint8_t> bytes;
    int32_t bits;
    uint32_t destination;
  };
  int32_t Connect(const char*, const char*, const char*, uint8_t) override { return 0; }
  void Shutdown() override {}
  bool IsLoggedIn() const override { return loggedIn; }
  int SetOption(int, intptr_t) override { return 0; }
  void AddObject(uint16_t, uint16_t, uint16_t, const EncodeBuffer*) override {}
  void RemoveObject(uint16_t, uint16_t) override {}
  void UpdateObject(uint16_t, uint16_t, const EncodeBuffer*) override {}
  void Reserved() override {}
  void SendGameEvent(uint32_t, const EncodeBuffer* event, uint32_t destination) override {
    sent.push_back({std::vector<uint8_t>(event->m_buf, event->m_buf + event->m_len), event->BitLength(), destination});
  }
  void SendServerRequest(uint8_t, const EncodeBuffer*) override {}
  uint32_t GetStat(int) override { return 0; }
  int PassThrough(intptr_t, intptr_t) override { return 0; }
  bool CheckPassword(const char*) override { return false; }
  void Disconnect(uint32_t) override {}
  void ParsePacket(EncodeBuffer*) override {}
  void HandleFragment(EncodeBuffer*) override {}
  // A test's packet: the messages it hands the session while a span of
  // packetLines is open, as the client's parse opens one.
  GKLogRepeats* PacketLines() override { return packetLines.InSpan() ? &packetLines : nullptr; }

  bool loggedIn = true;
  std::vector<Sent> sent;
  GKLogRepeats packetLines;
};

// A class whose objects are plain networked objects.
class PlainObjectDef : public ObjectDef {
 public:
  void BuildPrototype() override {
    if (!prototype) SetPrototype(new WGAFObject);
  }
};

// An object state as the server writes it: at the engine's time, at rest,
// at the given position; read position at the start.
inline EventBuf StateAt(float x, float y, float z) {
  WGAFObject writer;
  writer.position = Float3{x, y, z};
  EventBuf state;
  writer.WriteState(&state);
  state.FinishWrite();
  state.StartRead();
  return state;
}

// A game event whose first byte (the event's kind) is kind, then one more;
// read position at the start.
inline EventBuf EventOfKind(uint8_t kind, uint8_t more = 9) {
  EventBuf event;
  event.PutByte(kind, 2);
  event.PutByte(more, 0);
  event.FinishWrite();
  event.StartRead();
  return event;
}

// The class id the object manager of SessionTest knows.
constexpr uint16_t kPlainClass = 5;

// A session in a folder of its own, with the run's Lua state (the client
// shell's functions registered, the recorder loaded) and an object manager
// that knows one class, "plain" (kPlainClass). The session's log is the
// scripts' log.
class SessionTest : public testing::Test {
 protected:
  SessionTest() : in(dir.path()) {
    g_object_manager = new ObjectManager;
    g_object_manager->RegisterDef("plain", new PlainObjectDef, kPlainClass);
    Restart();
  }
  // Ends the session (when there is one) and starts a new one as the
  // session run does: the session, then the Lua state it adopts.
  void Restart() {
    engine.reset();
    engine = std::make_unique<ClientEngine>();
    g_client_engine = engine.get();
    lua_State* L = InitLua();
    RegisterClientScriptFunctions(L);
    LuaState = L;
    engine->AdoptLuaState(L);
    EXPECT_EQ(RunChunk(L, kRecorder), "");
  }
  ~SessionTest() override {
    engine.reset();
    g_client_engine = nullptr;
    delete g_object_manager;
    g_object_manager = nullptr;
    DestroyParameterTableLoaders();
    g_log_verbosity = 0;
  }

  lua_State* L() const { return engine->m_lua; }
  std::vector<std::string> Calls() { return TakeCalls(L()); }
  // The calls once the log lines waiting for the scripts have reached them,
  // as at the next frame's script step.
  std::vector<std::string> CallsAfterDelivery() {
    DeliverScriptLogLines();
    return Calls();
  }
  // Gives the session a recording network client of the test's.
  RecordingNetwork& UseRecordingNetwork() {
    auto network = std::make_unique<RecordingNetwork>();
    RecordingNetwork& recorder = *network;
    engine->m_network = std::move(network);
    engine->m_objects.m_Network = engine->m_network.get();
    return recorder;
  }
  bool InWorld(uint16_t owner, uint16_t serial) {
    return engine->m_objects.GetObjectByID(MakeObjectKey(owner, serial)) != nullptr;
  }

  kestest::TempDir dir;
  kestest::ScopedChdir in;
  std::unique_ptr<ClientEngine> engine;
};

}  // namespace sessiontest
