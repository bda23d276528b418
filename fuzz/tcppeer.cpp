// The bytes a TCP peer sends a script's TCPSocket: a loopback listener of the
// target's accepts the script's connection and sends the input in pieces the
// input sizes, then closes; between the pieces the reactor serves the socket
// and the script's read handler takes what came with Recv.
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "lua/scriptlibraries.h"
#include "platform/sockets.h"

namespace {

constexpr int kPassesPerPiece = 4;
constexpr int kPassesAtTheEnd = 16;
constexpr int kMaxPieces = 64;

lua_State* g_L = nullptr;
EventManager* g_reactor = nullptr;
GameClock g_clock;

constexpr const char* kScript = R"(
  function connect(port)
    got, closed, reads = 0, nil, 0
    client = TCPSocket()
    client:Connect('127.0.0.1', port)
    client:SetReadHandler(function()
      reads = reads + 1
      local data, err = client:Recv()
      if data then got = got + #data else closed = err client:SetReadHandler(nil) end
    end)
  end
  function finish()
    client:Disconnect()
    client = nil
  end
)";

void Call(const char* name, int port = -1) {
  lua_getglobal(g_L, name);
  int args = 0;
  if (port >= 0) {
    lua_pushnumber(g_L, port);
    args = 1;
  }
  lua_pcall(g_L, args, 0, 0);
  lua_settop(g_L, 0);
}

void Pump(int passes) {
  for (int pass = 0; pass < passes; ++pass) g_reactor->ProcessEvents();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_reactor = new EventManager();
  g_game_clock = &g_clock;
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterTCPSocketClass(g_L);
  lua_settop(g_L, 0);
  if (luaL_dostring(g_L, kScript) != 0) std::abort();
  return 0;
}

// Input: pieces, each a length byte and that many bytes to send.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  plat::SocketHandle listener = plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kStream);
  if (listener == plat::kInvalidSocket) std::abort();
  plat::SocketAddress bound;
  if (plat::Bind(listener, plat::SocketAddress::IPv4Loopback(0)) != 0 || plat::Listen(listener, 1) != 0 ||
      plat::LocalAddress(listener, &bound) != 0)
    std::abort();
  Call("connect", bound.Port());
  plat::PollItem waiting{listener, plat::kPollRead, 0};
  plat::SocketHandle peer = plat::kInvalidSocket;
  if (plat::PollSockets(&waiting, 1, 5000) == 1) peer = plat::Accept(listener, nullptr);
  plat::CloseSocket(listener);
  if (peer != plat::kInvalidSocket) {
    Pump(kPassesPerPiece);
    for (int piece = 0; piece < kMaxPieces && !in.Empty(); ++piece) {
      const std::string_view bytes = in.Take(in.U8());
      if (!bytes.empty()) plat::Send(peer, bytes.data(), bytes.size());
      Pump(kPassesPerPiece);
    }
    plat::CloseSocket(peer);
  }
  Pump(kPassesAtTheEnd);
  Call("finish");
  lua_gc(g_L, LUA_GCCOLLECT, 0);
  return 0;
}
