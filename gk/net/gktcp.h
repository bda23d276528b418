#pragma once
// TCP sockets for the scripts. GKTCP is a non-blocking client socket served
// by the event reactor; GKTCPListen listens on all IPv4 addresses and hands
// each accepted connection to OnAccept. Reading, writing and what readiness
// means are left to the subclasses of the scripting layer, which also put
// the objects into the reactor's socket list.
#include "gk/event.h"
#include "platform/sockets.h"

class GKTCP : public IO_Event {
 public:
  GKTCP() = default;
  ~GKTCP() override;
  void OnReadable() override {}
  void OnWritable() override {}
  // Always true; the subclasses may answer otherwise.
  virtual bool IsTCP() { return true; }

  // Resolves host, opens a non-blocking socket with keep-alive and starts
  // the connection, wanting to read and write. 1 connected or connecting,
  // 0 a socket error (logged), -1 the name did not resolve. Closes any
  // earlier socket first.
  int Connect(const char* host, int port);
  // Drops the readiness interest and closes the socket; false when there
  // was no socket.
  bool Close();

  const plat::SocketAddress& Peer() const { return m_peer; }

 private:
  plat::SocketAddress m_peer;
};

class GKTCPListen : public GKTCP {
 public:
  // Binds all IPv4 addresses on the port and listens; on failure the object
  // stays without a socket (the bind failure is logged).
  explicit GKTCPListen(int port);
  ~GKTCPListen() override;
  // Accepts one connection and passes it on, non-blocking.
  void OnReadable() override;
  // Takes ownership of the accepted socket.
  virtual void OnAccept(plat::SocketHandle accepted, const plat::SocketAddress& address) = 0;

  const plat::SocketAddress& Address() const { return m_address; }

 private:
  plat::SocketAddress m_address;
};
