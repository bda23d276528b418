// The script libraries of numbers, texts, files and sockets: math3d, bit,
// gkmisc, gksys, cypher, base64, zlib, gknet, gkini, the Timer and TCPSocket
// classes, the cURL module, EventBuffer's getters on received bytes and the
// global hash functions (SHA1, SHA256, SHA256f of a file, BBHash),
// called under a protected call with the hostile arguments the library
// targets share, instances of the classes and callbacks. Each input runs in
// a fresh folder and ends with clock ticks and reactor passes, so that
// timers fire and sockets are served, then everything it made is collected.
//
// Nothing leaves the process: names resolve to a loopback port the target
// holds and on which nothing listens, whatever port the script names, or
// not at all; cURL goes through that port as its proxy (and only its
// options that name no file or interface are called); TCPSocket's listening
// half (bound to every address) is not called; and texts from the input
// name no folder outside the input's own, no other scheme, and neither the
// settings file nor the key of the login cost cap. So a script's connection
// never reaches another program on the machine (another run's test server
// taking it for its own client's), nor connects to itself.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/net/gknet.h"
#include "lua/base/luaregister.h"
#include "lua/eventbuffer.h"
#include "lua/hashfunctions.h"
#include "lua/scriptlibraries.h"
#include "platform/cnames.h"
#include "platform/resolver.h"
#include "tests/support/refusingport.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 4;
constexpr int kPasses = 4;
constexpr int32_t kPassMs = 700;
constexpr int32_t kStartTime = 0x10000;

// In a fixed order: the seeds name functions by their place here.
const kesfuzz::LibraryRow kRows[] = {
    // 0
    {"math3d", "BitAnd"}, {"math3d", "RotateGVector"}, {"math3d", "QuatToMatrix"}, {"math3d", "RandomGVector"},
    {"math3d", "MakeQuatFromGVectors"}, {"math3d", "MapToSphere"}, {"math3d", "addvector"},
    {"math3d", "subtractvector"}, {"math3d", "crossvector"}, {"math3d", "PointSegSqrDist"},
    {"math3d", "ShipTorpedoCollisionCheck"},
    // 11
    {"bit", "band"}, {"bit", "bor"}, {"bit", "bxor"}, {"bit", "bnot"}, {"bit", "lshift"}, {"bit", "rshift"},
    {"bit", "arshift"},
    // 18
    {"gkmisc", "GetGameTime"}, {"gkmisc", "DiffTime"}, {"gkmisc", "date"}, {"gkmisc", "GKGetHostName"},
    {"gkmisc", "strnatcmp"}, {"gkmisc", "strnatcasecmp"},
    // 24
    {"gksys", "GKDir"}, {"gksys", "IsExist"}, {"gksys", "IsExistInMedia"}, {"gksys", "MakeDir"},
    {"gksys", "RenameFile"}, {"gksys", "RemoveFile"}, {"gksys", "RemoveFileInMedia"},
    {"gksys", "InsertAsFileInMedia"}, {"gksys", "SaveAsFile"}, {"gksys", "EscapeString"}, {"gksys", "ReadFile"},
    // 35
    {"cypher", "Encode"}, {"cypher", "Decode"}, {"cypher", "bcryptstuff"}, {"cypher", "make_bcrypt_salt"},
    {"cypher", "bcrypt_passwd"},
    // 40
    {"base64", "Encode"}, {"base64", "Decode"}, {"zlib", "compress"}, {"zlib", "uncompress"}, {"zlib", "adler32"},
    {"zlib", "crc32"},
    // 46
    {"gknet", "Connect"}, {"gknet", "Disconnect"}, {"gknet", "VerifyPassword"}, {"gknet", "IsConnected"},
    {"gknet", "SendGameEvent"}, {"gknet", "SendServerRequest"}, {"gknet", "SendChat"}, {"gknet", "SendChannelChat"},
    {"gknet", "SendMissionChat"}, {"gknet", "ResetChatTimes"}, {"gknet", "GetStats"}, {"gknet", "SetMSS"},
    {"gknet", "SetIPv6Support"}, {"gknet", "SetgetaddrinfoTimeout"},
    // 60
    {"gkini", "ReadInt"}, {"gkini", "ReadString"}, {"gkini", "WriteInt"}, {"gkini", "WriteString"},
    // 64
    {"Timer", "SetTimeout"}, {"Timer", "Kill"}, {"Timer", "IsActive"},
    // 67
    {"TCPSocket", "Connect"}, {"TCPSocket", "Disconnect"}, {"TCPSocket", "Send"}, {"TCPSocket", "Recv"},
    {"TCPSocket", "GetPeerName"}, {"TCPSocket", "SetReadHandler"}, {"TCPSocket", "SetWriteHandler"},
    {"TCPSocket", "SetConnectHandler"}, {"TCPSocket", "GetSocketError"},
    // 76
    {"EventBuffer", "BeginRead"}, {"EventBuffer", "GetFloat32"}, {"EventBuffer", "GetFloatQ"},
    {"EventBuffer", "GetUInt8"}, {"EventBuffer", "GetInt8"}, {"EventBuffer", "GetUInt16"},
    {"EventBuffer", "GetInt16"}, {"EventBuffer", "GetUInt32"}, {"EventBuffer", "GetInt32"},
    {"EventBuffer", "GetUInt64"}, {"EventBuffer", "GetBool"}, {"EventBuffer", "GetString"},
    {"EventBuffer", "GetPacket"}, {"EventBuffer", "GetVector3f"}, {"EventBuffer", "GetVectorQ3f"},
    {"EventBuffer", "GetUnitQuatQ4f"}, {"EventBuffer", "GetUnitQuat4f"}, {"EventBuffer", "GetByteLength"},
    {"EventBuffer", "GetBitLength"}, {"EventBuffer", "GetReadPosition"},
    // 96
    {"cURL", "easy_init"}, {"cURL", "getdate"}, {"cURL", "unescape"}, {"cURL", "version"},
    {"cURL", "version_info"},
    // 101: the global hash functions
    {"_G", "SHA1"}, {"_G", "SHA256"}, {"_G", "SHA256f"}, {"_G", "BBHash"},
};

// The easy handle's methods that are called: those that name no file, no
// interface and no other proxy. Fetched from a handle's metatable.
const char* const kCurlMethods[] = {
    "setopt_url",        "setopt_timeout",    "setopt_connecttimeout", "setopt_useragent",
    "setopt_httpheader", "setopt_referer",    "setopt_encoding",       "setopt_range",
    "setopt_customrequest", "setopt_nobody",  "setopt_header",         "setopt_followlocation",
    "setopt_maxredirs",  "setopt_port",       "setopt_buffersize",     "setopt_cookie",
    "escape",            "unescape",          "perform",               "getinfo_effective_url",
    "getinfo_response_code", "getinfo_total_time", "getinfo_size_download", "getinfo_content_type",
    "getinfo_redirect_count", "getinfo_os_errno",
};

// Texts a script would pass, the interesting ones the input could hardly
// spell: loopback hosts, a loopback address, a file, a section and a key, a
// login setting at the fuzz cost cap, date formats, a chat channel.
const char* const kNames[] = {
    "127.0.0.1", "localhost", "::1", "http://127.0.0.1:9/status", "notes.txt", "sub", "Kessaran", "Width",
    "$2y$04$abcdefghijklmnopqrstuu", "%Y-%m-%d %H:%M:%S", "*t", "!%c", "", "100", "-1", "0x7fffffff",
};

constexpr const char* kScript = R"(
  slots = {}
  function slot(kind, i)
    local key = kind .. i
    local v = slots[key]
    if v == nil then
      if kind == "t" then v = Timer() elseif kind == "s" then v = TCPSocket() else v = cURL.easy_init() end
      slots[key] = v
    end
    return v
  end
  calls = 0
  function callback(...) calls = calls + 1 end
)";

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;
int g_big = LUA_NOREF;
int g_callback = LUA_NOREF;
EventManager* g_reactor = nullptr;
GameClock g_clock;
std::string g_folder;

// No folder outside the input's own, no scheme, and not the settings file.
std::string Harmless(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  // Folded as the program folds the names it opens.
  const std::string lower = plat::CLowered(s);
  if (lower.find("config.ini") != std::string::npos) s = "settings.ini";
  // gkini writes "config.ini" whatever the script names: the cost cap of the
  // login proofs (cypher's too) must stay the fuzz set-up's.
  if (lower.find("maxlogincost") != std::string::npos) s = "Cost";
  return s;
}

// An instance of a class (kind 't' Timer, 's' TCPSocket, 'c' cURL handle)
// of the input's slot i; nil when it cannot be made.
void PushSlot(lua_State* L, const char* kind, int i) {
  lua_getglobal(L, "slot");
  lua_pushstring(L, kind);
  lua_pushnumber(L, i);
  if (lua_pcall(L, 2, 1, 0) != 0) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

// Received bytes as the session hands them to the scripts: a copy of an
// embedded stream whose last byte uses the given bits.
void PushReceived(lua_State* L, kesfuzz::Input& in) {
  const int lastBits = in.U8() % 8;
  const std::string_view bytes = in.Take(in.U8());
  std::string copy(bytes);
  EncodeBuffer source;
  source.m_buf = reinterpret_cast<uint8_t*>(copy.data());
  source.m_size = source.m_len = static_cast<int32_t>(copy.size());
  source.m_lastbits = lastBits;
  source.StartRead();
  PushEventBufferCopy(L, source);
}

// Kinds 0-3 plain values, 4 a harmless text of up to 15 input bytes, 5 a
// listed name, 6 the big string, 7 a Timer, 8 the trap, 9 a TCPSocket, 10
// received bytes, 11 the callback, 12 a vector, 13 a quaternion, 14 a cURL
// handle.
void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 15;
  if (kesfuzz::PushPlainArgument(L, in, kind)) return;
  switch (kind) {
    case 4: {
      const std::string s = Harmless(in.Take(in.U8() % 16));
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case 5:
      lua_pushstring(L, kNames[in.U8() % std::size(kNames)]);
      break;
    case 6:
      lua_rawgeti(L, LUA_REGISTRYINDEX, g_big);
      break;
    case 7:
      PushSlot(L, "t", in.U8() % 2);
      break;
    case 8:
      lua_rawgeti(L, LUA_REGISTRYINDEX, g_trap);
      break;
    case 9:
      PushSlot(L, "s", in.U8() % 2);
      break;
    case 10:
      PushReceived(L, in);
      break;
    case 11:
      lua_rawgeti(L, LUA_REGISTRYINDEX, g_callback);
      break;
    case 12:
      kesfuzz::PushClassArgument(L, in, 8, g_trap);
      break;
    case 13:
      kesfuzz::PushClassArgument(L, in, 9, g_trap);
      break;
    default:
      PushSlot(L, "c", in.U8() % 2);
      break;
  }
}

// The port every connection goes to, held for the whole run.
const kestest::RefusingPort& Refusing() {
  static const kestest::RefusingPort port;
  return port;
}

// The names a script may resolve: the loopback ones, at the refusing port.
int LoopbackResolver(const ResolveQuery& q, std::vector<plat::SocketAddress>* answers) {
  const std::string host = q.host ? q.host : "";
  const uint16_t port = Refusing().Port();
  if (port == 0) return plat::kResolveHostNotFound;
  if (host == "127.0.0.1" || host == "localhost") {
    answers->push_back(plat::SocketAddress::IPv4Loopback(port));
  } else if (host == "::1") {
    answers->push_back(plat::SocketAddress::IPv6Loopback(port));
  } else {
    return plat::kResolveHostNotFound;
  }
  return 0;
}

void CallCurlMethod(lua_State* L, kesfuzz::Input& in) {
  PushSlot(L, "c", in.U8() % 2);
  if (!lua_isuserdata(L, -1) || !lua_getmetatable(L, -1)) {
    lua_settop(L, 0);
    return;
  }
  lua_getfield(L, -1, "__index");
  if (!lua_istable(L, -1)) {
    lua_settop(L, 0);
    return;
  }
  lua_getfield(L, -1, kCurlMethods[in.U8() % std::size(kCurlMethods)]);
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, 0);
    return;
  }
  lua_pushvalue(L, 1);
  const int count = in.U8() % (kMaxArguments + 1);
  for (int i = 0; i < count; ++i) PushArgument(L, in);
  lua_pcall(L, count + 1, LUA_MULTRET, 0);
  lua_settop(L, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  char here[4096];
  if (!getcwd(here, sizeof here)) std::abort();
  g_folder = here;
  // cURL sends every request to a loopback proxy that refuses it; it never
  // looks up a name itself. Without a port of its own (the machine had none
  // to give), the discard port, which only the system's own services may
  // take.
  const uint16_t refusing = Refusing().Port();
  const std::string proxy = "http://127.0.0.1:" + std::to_string(refusing ? refusing : 9);
  for (const char* name : {"ALL_PROXY", "all_proxy", "http_proxy", "HTTPS_PROXY"}) setenv(name, proxy.c_str(), 1);
  unsetenv("NO_PROXY");
  unsetenv("no_proxy");
  SetResolverFunction(LoopbackResolver);
  g_reactor = new EventManager();
  g_game_clock = &g_clock;
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  for (void (*add)(lua_State*) :
       {RegisterGVectorClass, RegisterQuaternionClass, RegisterMath3dLibrary, RegisterBitLibrary,
        RegisterGkMiscLibrary, RegisterGkSysLibrary, RegisterCypherLibrary, RegisterBase64Library, RegisterZlibLibrary,
        RegisterGkNetLibrary, RegisterGkIniLibrary, RegisterTimerClass, RegisterEventBufferClass,
        RegisterTCPSocketClass, RegisterCurlModule}) {
    add(g_L);
    lua_settop(g_L, 0);
  }
  // Globals of their own, as the run's state has them.
  RegisterInTable(g_L, nullptr, "SHA1", LuaSHA1);
  RegisterInTable(g_L, nullptr, "SHA256", LuaSHA256);
  RegisterInTable(g_L, nullptr, "SHA256f", LuaSHA256f);
  RegisterInTable(g_L, nullptr, "BBHash", LuaBBHash);
  kesfuzz::CheckLibraryRows(g_L, kRows, "scriptlibs");
  if (luaL_dostring(g_L, kScript) != 0) std::abort();
  g_trap = kesfuzz::MakeTrap(g_L);
  g_big = kesfuzz::MakeBigString(g_L);
  lua_getglobal(g_L, "callback");
  g_callback = luaL_ref(g_L, LUA_REGISTRYINDEX);
  return 0;
}

// Input: calls, each a byte choosing the function (its place in the fixed
// list, or past it a cURL handle's method, chosen by a further byte after
// the handle's slot), the argument count (one byte), then the arguments,
// each a kind byte and its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  kesfuzz::ResetFileLayer();
  std::error_code ignored;
  const std::string folder = g_folder + "/input";
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directory(folder, ignored);
  if (chdir(folder.c_str()) != 0) std::abort();
  const std::string config = "[Kessaran]\nMaxLoginCost=" + std::to_string(kesfuzz::kFuzzLoginCost) + "\n";
  kesfuzz::WriteDiskFile("config.ini", kesfuzz::Bytes(config), config.size());
  g_getaddrinfoTimeout = 30;
  g_clock.Reset(kStartTime);

  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    const unsigned which = in.U8();
    if (which >= std::size(kRows)) {
      CallCurlMethod(L, in);
      continue;
    }
    const kesfuzz::LibraryRow& row = kRows[which];
    lua_getglobal(L, row.table);
    lua_getfield(L, -1, row.name);
    lua_remove(L, -2);
    const int count = in.U8() % (kMaxArguments + 1);
    for (int i = 0; i < count; ++i) PushArgument(L, in);
    lua_pcall(L, count, LUA_MULTRET, 0);
    lua_settop(L, 0);
  }
  for (int pass = 0; pass < kPasses; ++pass) {
    g_clock.Reset(g_clock.Now() + kPassMs);
    g_reactor->ProcessEvents();
  }
  lua_settop(L, 0);
  if (luaL_dostring(L, "slots = {}") != 0) std::abort();
  lua_gc(L, LUA_GCCOLLECT, 0);
  g_reactor->ProcessEvents();
  if (chdir(g_folder.c_str()) != 0) std::abort();
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
