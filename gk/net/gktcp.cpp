/*
 * Opens TCP sockets and declares which readiness events they want. Connect resolves the name,
 * starts a non-blocking connection and leaves its completion to the writable event; a listener is
 * set up in its constructor and passes accepted sockets to OnAccept. Both keep their handle in the
 * inherited socket field, which Close resets.
 */
#include "gk/net/gktcp.h"

#include "gk/gamelog.h"
#include "gk/net/gknet.h"
#include "gk/wsastartup.h"
#include "platform/resolver.h"

namespace {

constexpr const char* kModule = "gktcp";
constexpr uint32_t kKeepAliveIdleMs = 10000;
constexpr uint32_t kKeepAliveIntervalMs = 2000;
constexpr int kListenBacklog = 4;

}  // namespace

GKTCP::~GKTCP() { Close(); }

int GKTCP::Connect(const char* host, int port) {
  m_peer = plat::SocketAddress{};
  Close();
  plat::SetLastSocketError(0);

  // With a host name this can hold the caller for about g_getaddrinfoTimeout seconds.
  if (!ResolveAddress(&m_peer, host, port, plat::SocketType::kStream, plat::kProtocolTcp, kResolveAnyFamily)) return -1;

  socket = plat::OpenSocket(m_peer.Family(), plat::SocketType::kStream, plat::kProtocolTcp);
  if (socket == plat::kInvalidSocket) {
    LogWinsockError(plat::LastSocketError(), 84, kModule);
    return 0;
  }
  if (plat::SetNonBlocking(socket, true) != 0) LogWinsockError(plat::LastSocketError(), 91, kModule);

  // Keep-alive finds a peer that vanished without a word; failures only
  // cost that.
  plat::SetKeepAlive(socket, true);
  plat::SetKeepAliveTiming(socket, kKeepAliveIdleMs, kKeepAliveIntervalMs);

  if (plat::Connect(socket, m_peer) != 0) {
    int code = plat::LastSocketError();
    // A non-blocking connect normally reports one of these two codes while the handshake is still
    // running, so only other codes count as failure.
    if (code != plat::kSockErrWouldBlock && code != plat::kSockErrInProgress) {
      LogWinsockError(code, 174, kModule);
      plat::SetLastSocketError(0);
      return 0;
    }
  }
  plat::SetLastSocketError(0);
  // The connection is complete when the socket first becomes writable.
  SetFlags(kWantWrite | kWantRead);
  return 1;
}

bool GKTCP::Close() {
  // Interest is dropped while the handle is still open.
  if (wantFlags != 0) SetFlags(0);
  if (socket == plat::kInvalidSocket) return false;
  plat::CloseSocket(socket);
  // Marks the handle as gone, so the second Close, run by the base destructor after a listener's
  // own, does nothing.
  socket = plat::kInvalidSocket;
  return true;
}

GKTCPListen::GKTCPListen(int port) : m_address(plat::SocketAddress::IPv4Any(static_cast<uint16_t>(port))) {
  socket = plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kStream, plat::kProtocolTcp);
  if (plat::SetReuseAddress(socket, true) != 0) LogWinsockError(plat::LastSocketError(), 264, kModule);
  if (plat::Bind(socket, m_address) != 0) {
    LogPrintf(g_game_log, "GKTCPListen: %s\n", plat::ErrorText(plat::LastSocketError()).c_str());
    Close();
    return;
  }
  plat::Listen(socket, kListenBacklog);
  // A listening socket turns readable when a connection is waiting to be accepted.
  SetFlags(kWantRead);
}

GKTCPListen::~GKTCPListen() { Close(); }

void GKTCPListen::OnReadable() {
  plat::SocketAddress address;
  plat::SocketHandle accepted = plat::Accept(socket, &address);
  if (accepted == plat::kInvalidSocket) return;
  // A failure here is only logged; the socket is still handed on.
  if (plat::SetNonBlocking(accepted, true) != 0) LogWinsockError(plat::LastSocketError(), 98, "gknet");
  OnAccept(accepted, address);
}
