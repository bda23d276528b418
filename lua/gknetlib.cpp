// The scripts' handle on the game-server connection, gknet: login and
// logout, the password check, game events, server requests, chat through the
// flood-controlled sender, statistics and transport settings.
#include "client/base/eventbaseclient.h"
#include "client/base/networkclient.h"
#include "gk/net/gknet.h"
#include "lua/base/luaregister.h"
#include "lua/chatsender.h"
#include "lua/eventbuffer.h"
#include "lua/scriptlibraries.h"
#include "platform/secret.h"
#include "wgafnet/clientif.h"

namespace {

// Each handler reads its Lua arguments first and only then looks at the client global it needs, so
// a bad argument raises a script error even when no client exists. With no client, commands do
// nothing, questions answer false and statistics read as zero. The three chat handlers differ only
// in how they fill the five arguments of SendChatMessage, and they make no client check here.
// Handlers reach the scripts only through the name table at the end, which the register function
// hands to Lua.
constexpr lua_Integer kServerDestination = 0x80000000;
constexpr int kFirstStat = 2;
constexpr int kLastStat = 10;
constexpr int kOptionSegmentSize = 8;
constexpr int kOptionIPv6 = 9;

// A number argument truncated toward zero, as its low 32 bits.
uint32_t CheckU32(lua_State* L, int index) { return static_cast<uint32_t>(luaL_checkinteger(L, index)); }
// The fallback serves an absent or nil argument and is cut to 32 bits like a given one.
uint32_t OptU32(lua_State* L, int index, lua_Integer fallback) {
  return static_cast<uint32_t>(luaL_optinteger(L, index, fallback));
}
// Going through the unsigned form lets scripts write either sign: 4294967295 and -1 both arrive as
// -1.
int32_t CheckI32(lua_State* L, int index) { return static_cast<int32_t>(CheckU32(L, index)); }

int Connect(lua_State* L) {
  const char* server = luaL_checkstring(L, 1);
  const char* login = luaL_checkstring(L, 2);
  const char* password = luaL_checkstring(L, 3);
  // Only the low byte survives, so 256 selects protocol 0, the same as leaving the argument out.
  uint8_t protocol = static_cast<uint8_t>(OptU32(L, 4, 0));
  if (TheNetworkClient) TheNetworkClient->Connect(server, login, password, protocol);
  // The client keeps its copy where no dump holds it; what the copying left
  // in registers and on this thread's stack goes.
  plat::WipeSpentCopies();
  return 0;
}

int Disconnect(lua_State* L) {
  uint32_t reason = OptU32(L, 1, 0);
  if (TheNetworkClient) TheNetworkClient->Disconnect(reason);
  return 0;
}

int VerifyPassword(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  // The null test comes first, so without a client the answer is false and no comparison runs.
  lua_pushboolean(L, TheNetworkClient && TheNetworkClient->CheckPassword(text));
  // The comparison read the kept password through vector registers.
  plat::WipeSpentCopies();
  return 1;
}

int IsConnected(lua_State* L) {
  lua_pushboolean(L, TheNetworkClient && TheNetworkClient->IsLoggedIn());
  return 1;
}

int SendGameEvent(lua_State* L) {
  EncodeBuf* buffer = CheckEventBuffer(L, 1);
  // Leaving out the destination addresses the server; the constant is wider than the parameter but
  // fits its 32 bits exactly.
  uint32_t destination = OptU32(L, 2, kServerDestination);
  uint32_t flags = OptU32(L, 3, 0);
  if (TheEventClient) TheEventClient->SendGameEvent(*buffer, destination, flags);
  return 0;
}

int SendServerRequest(lua_State* L) {
  // Request numbers are one byte on the wire.
  uint8_t number = static_cast<uint8_t>(CheckU32(L, 1));
  // The argument count decides here, not nil: an explicit nil as second argument still goes to
  // CheckEventBuffer, while a call with one argument sends a null body.
  const EncodeBuffer* body = lua_gettop(L) >= 2 ? CheckEventBuffer(L, 2) : nullptr;
  if (TheNetworkClient) TheNetworkClient->SendServerRequest(number, body);
  return 0;
}

int SendChat(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  uint32_t destination = CheckU32(L, 2);
  int32_t type = CheckI32(L, 3);
  // Absent and nil both mean no second text; anything else must be a string or a number.
  const char* second = lua_isnoneornil(L, 4) ? nullptr : luaL_checkstring(L, 4);
  SendChatMessage(destination, type, text, second, 0);
  return 0;
}

int SendChannelChat(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  uint32_t destination = CheckU32(L, 2);
  int32_t type = CheckI32(L, 3);
  uint32_t channel = CheckU32(L, 4);
  // The channel takes the last slot, which SendChat fills with 0, and there is never a second
  // text.
  SendChatMessage(destination, type, text, nullptr, channel);
  return 0;
}

int SendMissionChat(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  uint32_t destination = CheckU32(L, 2);
  uint32_t number = CheckU32(L, 3);
  // The type is fixed at 10, and the script's number travels in the slot that SendChannelChat uses
  // for its channel.
  SendChatMessage(destination, 10, text, nullptr, number);
  return 0;
}

int ResetChatTimesFunction(lua_State*) {
  ResetChatTimes();
  return 0;
}

int GetStats(lua_State* L) {
  // Pushes the statistics in ascending order as separate results, 10 - 2 + 1 = 9 of them. That
  // stays below the 20 stack slots Lua guarantees a C function; a much wider range would need
  // lua_checkstack.
  for (int which = kFirstStat; which <= kLastStat; ++which) {
    lua_pushnumber(L, TheNetworkClient ? TheNetworkClient->GetStat(which) : 0);
  }
  return kLastStat - kFirstStat + 1;
}

int SetMSS(lua_State* L) {
  int32_t size = CheckI32(L, 1);
  if (TheNetworkClient) TheNetworkClient->SetOption(kOptionSegmentSize, size);
  return 0;
}

int SetIPv6Support(lua_State* L) {
  int32_t on = CheckI32(L, 1);
  if (TheNetworkClient) TheNetworkClient->SetOption(kOptionIPv6, on);
  return 0;
}

int SetgetaddrinfoTimeout(lua_State* L) {
  // This is a process-wide setting rather than a client option, so it takes effect in the global
  // even before a client exists.
  g_getaddrinfoTimeout.store(CheckI32(L, 1));
  return 0;
}

// The null pair must stay last, since it marks the end of the list.
const luaL_Reg kNetFunctions[] = {
    {"Connect", Connect},
    {"Disconnect", Disconnect},
    {"VerifyPassword", VerifyPassword},
    {"IsConnected", IsConnected},
    {"SendGameEvent", SendGameEvent},
    {"SendServerRequest", SendServerRequest},
    {"SendChat", SendChat},
    {"SendChannelChat", SendChannelChat},
    {"SendMissionChat", SendMissionChat},
    {"ResetChatTimes", ResetChatTimesFunction},
    {"GetStats", GetStats},
    {"SetMSS", SetMSS},
    {"SetIPv6Support", SetIPv6Support},
    {"SetgetaddrinfoTimeout", SetgetaddrinfoTimeout},
    {nullptr, nullptr},
};

}  // namespace

void RegisterGkNetLibrary(lua_State* L) { LuaRegisterLibrary(L, "gknet", kNetFunctions); }
