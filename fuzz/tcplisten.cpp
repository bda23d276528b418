// A script's listening TCPSocket and the peers that connect to it: the
// script listens, its connect handler takes each connection with Accept (or
// leaves it, to be taken later or replaced by the next), asks the peer's
// name and reads what the peer sends with its read handler, sending it back
// when the input says; the peers, loopback sockets of the target's, connect,
// send pieces the input sizes, end their stream or reset, while the reactor
// serves the sockets in between. The script listens again on its port when
// the input says.
//
// The listener binds every address of the machine; in this target the bind
// of that address is held to the loopback address, so no other machine
// can reach it.
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/loopbacklistener.h"
#include "fuzz/support/reach.h"
#include "fuzz/support/socketshortage.h"
#include "fuzz/support/scriptsockets.h"
#include "tests/support/loopbacksocket.h"

namespace {

// Binds of the any-address held to the loopback address so far.
int g_heldBinds = 0;

}  // namespace

// The process's bind: an IPv4 any-address becomes the loopback address.
extern "C" int bind(int socket, const sockaddr* address, socklen_t length) {
  using Bind = int (*)(int, const sockaddr*, socklen_t);
  static const Bind real = reinterpret_cast<Bind>(dlsym(RTLD_NEXT, "bind"));
  if (address && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    sockaddr_in held;
    std::memcpy(&held, address, sizeof held);
    if (held.sin_addr.s_addr == htonl(INADDR_ANY)) {
      held.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ++g_heldBinds;
      return real(socket, reinterpret_cast<const sockaddr*>(&held), sizeof held);
    }
  }
  return real(socket, address, length);
}

namespace {

constexpr int kMaxSteps = 64;
constexpr int kMaxPeers = 4;
constexpr int kPassesAtTheEnd = 8;
constexpr int kPassesAfterTheEnd = 2;

kesfuzz::ScriptSockets g_script;
// The script's port, kept from input to input while it can be had.
uint16_t g_port = 0;

constexpr const char* kScript = R"(
  accepting, echo = true, false
  function take()
    local c = server and server:Accept()
    if not c then return end
    conns[#conns + 1] = c
    c:GetPeerName()
    c:SetReadHandler(function()
      local data, err = c:Recv()
      if not data then
        c:SetReadHandler(nil)
      elseif #data > 0 and echo then
        c:Send(data)
      end
    end)
    c:SetWriteHandler(function() c:SetWriteHandler(nil) end)
  end
  function listen(port)
    conns, listened = {}, port
    server = TCPSocket()
    server:SetConnectHandler(function() if accepting then take() end end)
    return server:Listen(port) ~= nil
  end
  function relisten(port)
    server:Disconnect()
    server:SetConnectHandler(function() if accepting then take() end end)
    server:Listen(port)
  end
  function toggle(which)
    if which == 0 then
      accepting = not accepting
    elseif which == 1 then
      echo = not echo
    elseif which == 2 then
      take()
    elseif which == 3 then
      server:GetSocketError()
      for _, c in ipairs(conns) do c:GetSocketError() c:GetPeerName() end
    elseif which == 4 then
      -- Taken with no handlers: what the peer sends finds no reader.
      local c = server and server:Accept()
      if c then conns[#conns + 1] = c end
    elseif which == 5 then
      -- A socket never connected.
      local s = TCPSocket()
      s:GetSocketError() s:GetPeerName() s:Recv() s:Send('x') s:Disconnect()
    elseif which == 6 then
      -- A connect the system refuses at once (TCP does not broadcast; nothing
      -- leaves the machine), then what a script asks of it.
      local s = TCPSocket()
      s:Connect('255.255.255.255', listened)
      s:GetSocketError() s:GetPeerName() s:Recv() s:Disconnect()
      s:GetPeerName() s:Recv() s:Send('x')
    else
      -- Every connection read now, whether anything waits or not.
      for _, c in ipairs(conns) do c:Recv() end
    end
  end
  -- A second listener on the port, which another holds: refused.
  function second(port)
    local other = TCPSocket()
    other:Listen(port)
    other:GetSocketError()
    other:Disconnect()
  end
  function finish()
    for _, c in ipairs(conns) do c:Disconnect() end
    server:Disconnect()
    conns, server = nil, nil
    accepting, echo = true, false
  end
)";

bool Call(const char* name, int argument = -1) { return g_script.Call(name, argument); }
void Pump(int passes) { g_script.Pump(passes); }

// A peer: a loopback connection to the script's port, started without
// waiting; reset when it goes, so that nothing stays behind in TIME_WAIT.
int Connect() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    kesfuzz::CheckShortage(errno, "a peer of the script's listener");
    return -1;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(g_port);
  (void)::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return s;
}

// A port for the script: the last one, else one the machine gives now.
bool ChoosePort() {
  if (g_port != 0) return true;
  const int probe = kestest::BindLoopback(SOCK_STREAM, &g_port, true);
  if (probe < 0) {
    kesfuzz::CheckShortage(errno, "the script's listener");
    g_port = 0;
    return false;
  }
  ::close(probe);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_script.Start(RegisterTCPSocketClass, kScript);
  return 0;
}

// Input: steps, each a byte (modulo 8: a peer connects; peer i, by the next
// byte, sends a piece of a length byte and that many bytes; peer i ends its
// stream and goes; peer i resets; byte / 8 % 4 more reactor passes; the
// script's choice by the next byte modulo 8: whether its handler accepts,
// whether it echoes, accept now, ask its sockets' errors and peers, accept
// now and set no handler, ask a socket never connected, ask one whose
// connect failed, read every connection now; the script listens again; a
// second listener of the script's on the port), the reactor serving the
// sockets once after each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ReachSpan reach;
  kesfuzz::Input in(data, size);
  if (!ChoosePort()) return kesfuzz::SkipInput("no loopback port for the script's listener");
  const int heldBefore = g_heldBinds;
  if (!Call("listen", g_port)) {
    // Another program took the port since: the next input asks for another.
    g_port = 0;
    Call("finish");
    return kesfuzz::SkipInput("no loopback port for the script's listener");
  }
  if (g_heldBinds == heldBefore) {
    kesfuzz::Fault("the script's listener was not held to the loopback address");
  }
  std::vector<int> peers;
  auto peer = [&] { return peers.empty() ? -1 : peers[in.U8() % peers.size()]; };
  for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
    const uint8_t op = in.U8();
    switch (op % 8) {
      case 0:
        if (peers.size() < kMaxPeers) {
          const int s = Connect();
          if (s >= 0) peers.push_back(s);
        }
        break;
      case 1: {
        const int s = peer();
        const std::string_view piece = in.Take(in.U8());
        if (s >= 0 && !piece.empty()) (void)::send(s, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        break;
      }
      case 2: {
        // The peer ends its stream and, once the script has had the passes
        // to read the end, goes: a peer that stayed half closed would wait
        // out its minute on its own port as soon as the script closed.
        const int s = peer();
        if (s >= 0) {
          ::shutdown(s, SHUT_WR);
          Pump(kPassesAfterTheEnd);
          kesfuzz::LoopbackPeer::AbortiveClose(s);
          peers.erase(std::find(peers.begin(), peers.end(), s));
        }
        break;
      }
      case 3: {
        const int s = peer();
        if (s >= 0) {
          kesfuzz::LoopbackPeer::AbortiveClose(s);
          peers.erase(std::find(peers.begin(), peers.end(), s));
        }
        break;
      }
      case 4:
        Pump(op / 8 % 4);
        break;
      case 5:
        Call("toggle", in.U8() % 8);
        break;
      case 6:
        Call("relisten", g_port);
        break;
      default:
        Call("second", g_port);
        break;
    }
    Pump(1);
  }
  // The peers reset first, so that the script's side of no connection waits
  // in TIME_WAIT; the script hears of it, then lets go of its sockets.
  for (int s : peers) kesfuzz::LoopbackPeer::AbortiveClose(s);
  Pump(kPassesAtTheEnd);
  Call("finish");
  lua_gc(g_script.L(), LUA_GCCOLLECT, 0);
  return 0;
}
