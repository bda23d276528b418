// The session's handlers of server messages: received datagrams go through
// the game-protocol client into the real session, whose run's Lua state
// holds the sample tree's interface script ("ko/ko.lua"), the handlers it
// leaves out (user messages, object updates) and object classes of the real
// families under fixed ids, defined by a script as the data tree's object
// tables define them. Object adds (of known and unknown classes, repeated),
// updates, removes, user messages, game events and notices reach the object
// engine and the scripts' functions as in the program; clock ticks with
// reactor passes, game events the session sends (some of them delivered to
// itself) and the transport's events (the server's close with its reason,
// the server's clock, problem reports, a disconnect, a login that times out)
// come in between. Every input starts from a session and a Lua state of its
// own, so what the script keeps (whether it logged in, was refused, is
// quitting) never carries over: a failure replays from its file alone.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/base/networkclient.h"
#include "client/scripthooks.h"
#include "client/session/clientengine.h"
#include "client/session/scriptfunctions.h"
#include "fuzz/support/clientrig.h"
#include "fuzz/support/sourcefile.h"
#include "lua/base/luapcall.h"
#include "lua/luastate.h"
#include "objectengine/objectmanager.h"
#include "objects/dynamicclassmgr.h"

namespace {

// The sample tree's interface script, read once.
std::string g_interfaceScript;

// Class ids the seeds name: a plain object 1, a ship 2, a station 3, a safe
// zone 4, a power-up 5, a navigation point 6, a mine 7, a missile 8, a
// polygon 9, a spawn zone 10. Bit 15 of a received class id marks a player's
// ship.
constexpr const char* kObjectTable = R"(
  local function define(id, name, family, generic, parameters)
    if not OManager.AddObjectDef(id, name, family, generic, parameters) then
      error("no class " .. name)
    end
  end
  define(1, "crate", "StdObjectClass", "Generic", {})
  define(2, "skiff", "StdShipClass", "Ship", {})
  define(3, "outpost", "StationObjectClass", "Fixed", {HitPoints = "10000"})
  define(4, "haven", "SafeZoneClass", "Fixed", {size = "10 20 30"})
  define(5, "cache", "PowerUpClass", "Generic", {Timeout = "0.1"})
  define(6, "beacon", "NavPointClass", "Fixed", {radius = "50"})
  define(7, "mine", "StdMineClass", "Weapon", {proximity = "20"})
  define(8, "dart", "StdMissileClass", "Weapon", {})
  define(9, "panel", "NGonClass", "Generic", {})
  define(10, "nest", "SpawnZoneClass", "Fixed", {size = "5 5 5"})
)";

// Handlers the sample script leaves out and a data tree's interface script
// defines: user messages and updates of objects, each reading what it is
// handed as a server writes it (a user's name, rank and flags; an unknown
// object's place, turn and state) and the session's object an update names;
// a user's removal has nothing to read.
// They keep nothing, so one input's handlers leave nothing for the next.
constexpr const char* kHandlers = R"(
  local function read(buffer, reader)
    if buffer then pcall(reader, buffer) end
  end
  function UserAdd(user, value, buffer)
    read(buffer, function(b) b:GetString(5); b:GetUInt8(2); b:GetUInt32(0); b:GetBool() end)
  end
  function UserUpdate(user, buffer)
    read(buffer, function(b) b:GetString(5); b:GetFloat32(0); b:GetUInt16(7) end)
  end
  function UserRemove(user) end
  function ObjectUpdate(owner, serial)
    local object = OE.GetObjectByID(owner, serial)
    if object and object:IsValid() then object:GetPosition(); object:GetHealth() end
  end
  function UnknownObjectUpdate(owner, serial, buffer)
    read(buffer, function(b) b:GetVector3f(0); b:GetUnitQuat4f(0); b:GetUInt16(8); b:GetString(5) end)
  end
)";

void RunChunk(lua_State* L, const std::string& chunk, const char* name) {
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), name) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    kesfuzz::Fault("fuzz_sessionevents: %s: %s", name, lua_tostring(L, -1));
  }
}

// The interface script loads its modules ("ko/login.lua", ...) from the data
// tree with dofile; here they come from the source tree's sample data.
int SampleTreeDofile(lua_State* L) {
  const std::string path = std::string("tools/sampledata/") + luaL_checkstring(L, 1);
  const std::string chunk = kesfuzz::ReadSourceFile("fuzz_sessionevents", path.c_str());
  const int base = lua_gettop(L);
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), ("@" + path).c_str()) != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// What the scripts write to standard output themselves (the sample's reports
// and its log lines) goes to the log's check instead.
int CheckedWrite(lua_State* L) {
  const int count = lua_gettop(L);
  for (int i = 1; i <= count; ++i) {
    size_t length = 0;
    if (const char* text = lua_tolstring(L, i, &length)) kesfuzz::LogGrowthCheck::ScriptWrote({text, length});
  }
  return 0;
}

// A session with its Lua state as the session run makes it: the sample's
// interface script loaded, the handlers it leaves out added.
std::unique_ptr<ClientEngine> MakeSession() {
  auto session = std::make_unique<ClientEngine>();
  g_client_engine = session.get();
  session->m_objects.m_StepMs = 64;
  session->m_objects.m_StepSeconds = 0.064f;
  lua_State* L = InitLua();
  RegisterClientScriptFunctions(L);
  LuaState = L;
  session->AdoptLuaState(L);
  lua_getglobal(L, "io");
  lua_pushcfunction(L, CheckedWrite);
  lua_setfield(L, -2, "write");
  lua_pop(L, 1);
  lua_getglobal(L, "dofile");
  lua_pushcfunction(L, SampleTreeDofile);
  lua_setglobal(L, "dofile");
  RunChunk(L, g_interfaceScript, "@ko/ko.lua");
  lua_setglobal(L, "dofile");
  RunChunk(L, kHandlers, "=handlers");
  return session;
}

void EndSession(std::unique_ptr<ClientEngine> session) {
  session.reset();
  g_client_engine = nullptr;
}

// The rig's steps with the rig's client as the session's, which the rig
// owns throughout.
void RunSession(ClientEngine& session, kesfuzz::ClientRig& rig, kesfuzz::Input& in) {
  session.m_network.reset(&rig.Client());
  session.m_objects.m_Network = &rig.Client();
  TheNetworkClient = &rig.Client();
  TheEventClient = &session;
  rig.Run(in, 64);
  session.m_objects.Clear();
  TheEventClient = nullptr;
  TheNetworkClient = nullptr;
  session.m_objects.m_Network = nullptr;
  (void)session.m_network.release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_object_manager = new ObjectManager;
  g_object_manager->m_ClassDefs = &TheDynamicClassMGR();
  g_interfaceScript = kesfuzz::ReadSourceFile("fuzz_sessionevents", "tools/sampledata/ko/ko.lua");
  // The object classes are the engine's, defined once for the whole run.
  std::unique_ptr<ClientEngine> session = MakeSession();
  RunChunk(session->m_lua, kObjectTable, "=objects");
  EndSession(std::move(session));
  return 0;
}

// Input: the rig's steps (see clientrig.h).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  // However often the input repeats a fault, the log (the scripts' own
  // reports among it) takes its kind a few times.
  const kesfuzz::LogGrowthCheck growth;
  std::unique_ptr<ClientEngine> owned = MakeSession();
  ClientEngine& session = *owned;
  bool ran = false;
  {
    // The reactor and the sink are this input's session's, so its client
    // is not kept for the next input.
    kesfuzz::ClientRig rig({&session.m_events, &session, &session.m_clock, &session, true, false});
    ran = rig.Ready();
    if (ran) RunSession(session, rig, in);
  }
  EndSession(std::move(owned));
  return ran ? 0 : kesfuzz::SkipInput(kesfuzz::kNoClientPort);
}
