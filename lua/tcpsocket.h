#pragma once
// The script class TCPSocket: plain non-blocking TCP connections for the
// interface scripts. A script connects or listens, sets read, write and
// connect handlers, and is called back from the event reactor when its
// socket is ready; it sends and receives the bytes itself.
#include <lua.hpp>

#include "gk/net/gktcp.h"
#include "lua/luaclassbinding.h"

class TCPSocket;

// A client or accepted connection of a script.
class LuaTCPThingy : public GKTCP {
 public:
  explicit LuaTCPThingy(TCPSocket* owner) : m_owner(owner) { asyncSelect = 0; }
  void OnReadable() override;
  void OnWritable() override;

 private:
  TCPSocket* m_owner;
};

// A listening socket of a script. It owns the connection accepted last until
// the script takes it with Accept.
class LuaTCPListenThingy : public GKTCPListen {
 public:
  LuaTCPListenThingy(TCPSocket* owner, int port) : GKTCPListen(port), m_owner(owner) { asyncSelect = 0; }
  ~LuaTCPListenThingy() override;
  void OnAccept(plat::SocketHandle accepted, const plat::SocketAddress& address) override;
  // Hands over the connection accepted last (kInvalidSocket when none).
  plat::SocketHandle TakeAccepted();

 private:
  TCPSocket* m_owner;
  plat::SocketHandle m_accepted = plat::kInvalidSocket;
  plat::SocketAddress m_acceptedAddress;
};

// The object inside each TCPSocket userdata.
class TCPSocket {
 public:
  static const char className[];
  static const LuaClassBinding<TCPSocket>::RegType methods[];

  explicit TCPSocket(lua_State* L);
  ~TCPSocket();
  TCPSocket(const TCPSocket&) = delete;
  TCPSocket& operator=(const TCPSocket&) = delete;

  int Connect(lua_State* L);
  int Listen(lua_State* L);
  int Accept(lua_State* L);
  int Disconnect(lua_State* L);
  int Send(lua_State* L);
  int Recv(lua_State* L);
  int GetPeerName(lua_State* L);
  int SetReadHandler(lua_State* L);
  int SetWriteHandler(lua_State* L);
  int SetConnectHandler(lua_State* L);
  int GetSocketError(lua_State* L);

 private:
  friend class LuaTCPThingy;
  friend class LuaTCPListenThingy;

  // Calls a handler (a registry reference) with no arguments, not fatal.
  void CallHandler(int handler);
  void ReleaseHandler(int* handler);
  // Sets or clears a handler from argument 1 and the client's interest bit.
  void SetHandler(lua_State* L, int* handler, uint32_t interest);
  void DropClient();
  void DropListener();

  lua_State* m_L;
  int m_readHandler = LUA_NOREF;
  int m_writeHandler = LUA_NOREF;
  int m_connectHandler = LUA_NOREF;
  LuaTCPThingy* m_client = nullptr;
  LuaTCPListenThingy* m_listener = nullptr;
};
