// The bytes a TCP peer sends a script's TCPSocket: a loopback listener of the
// target's accepts the script's connection and sends the input in pieces the
// input sizes, then ends the stream; between the pieces the reactor serves
// the socket and the script's read handler takes what came with Recv.
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/loopbacklistener.h"
#include "fuzz/support/scriptsockets.h"

namespace {

constexpr int kPassesPerPiece = 4;
constexpr int kPassesAtTheEnd = 16;
constexpr int kMaxPieces = 64;
// A loopback connection is made within the connect call; this only bounds
// the wait on a machine too loaded to say so.
constexpr int kAcceptMs = 5000;

kesfuzz::ScriptSockets g_script;
kesfuzz::LoopbackListener g_listener;

constexpr const char* kScript = R"(
  function connect(port)
    got, closed, reads = 0, nil, 0
    client = TCPSocket()
    local started = client:Connect('127.0.0.1', port)
    client:SetReadHandler(function()
      reads = reads + 1
      local data, err = client:Recv()
      if data then got = got + #data else closed = err client:SetReadHandler(nil) end
    end)
    return started ~= nil
  end
  function finish()
    client:Disconnect()
    client = nil
  end
)";

bool Call(const char* name, int port = -1) { return g_script.Call(name, port); }
void Pump(int passes) { g_script.Pump(passes); }

void Finish() {
  Call("finish");
  lua_gc(g_script.L(), LUA_GCCOLLECT, 0);
  g_listener.DropWaiting();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_script.Start(RegisterTCPSocketClass, kScript);
  return 0;
}

// Input: pieces, each a length byte and that many bytes to send.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  if (!g_listener.Open()) return kesfuzz::SkipInput("no loopback port for the peer's listener");
  if (!Call("connect", g_listener.Port())) {
    // Failed at once. When the machine has no port for any connection, the
    // script's own failure path says nothing about the script; when the
    // process is at its own descriptor limit, the check ends the run.
    const bool machineFull = !g_listener.CanConnect();
    Pump(kPassesAtTheEnd);
    Finish();
    return machineFull ? kesfuzz::SkipInput("no loopback port for the script's connection") : 0;
  }
  kesfuzz::LoopbackPeer peer = g_listener.Accept(kAcceptMs);
  if (peer.Connected()) {
    Pump(kPassesPerPiece);
    for (int piece = 0; piece < kMaxPieces && !in.Empty(); ++piece) {
      peer.Send(in.Take(in.U8()));
      Pump(kPassesPerPiece);
    }
    peer.EndSending();
  }
  Pump(kPassesAtTheEnd);
  // Once the script has read the end of the stream.
  peer.Reset();
  Finish();
  return 0;
}
