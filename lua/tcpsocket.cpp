#include "lua/tcpsocket.h"

#include <cstdio>
#include <new>

#include "gk/net/gknet.h"
#include "gk/wsastartup.h"
#include "lua/base/luamainthread.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luapcall.h"
#include "lua/scriptlibraries.h"

namespace {

constexpr const char* kModule = "gktcp";
// The line numbers under which this file's socket errors are logged.
constexpr int kConnectErrorLine = 210;
constexpr int kListenErrorLine = 240;
constexpr int kQueryErrorLine = 372;
constexpr size_t kRecvBytes = 4096;
constexpr size_t kMessageBytes = 1024;

void AddToReactor(IO_Event* event) {
  if (EventManager* reactor = g_event_manager.load(std::memory_order_acquire)) reactor->AddIOEvent(event);
}

// The text of the thread's last socket error, logged when there is one;
// null when it has no text.
const char* LastErrorText(int line) {
  const int code = plat::LastSocketError();
  if (code != 0) LogWinsockError(code, line, kModule);
  return WinsockErrorText(code);
}

// nil and the text of the last socket error (or nil).
int PushFailure(lua_State* L, int line) {
  const char* text = LastErrorText(line);
  lua_pushnil(L);
  if (text) {
    lua_pushstring(L, text);
  } else {
    lua_pushnil(L);
  }
  return 2;
}

// A handler is a function, or nil to clear it. Anything else would fail on
// every call while its socket stays ready, so it is refused when it is set
// and the handler in place is kept.
void CheckHandlerArgument(lua_State* L) {
  if (!lua_isnoneornil(L, 1)) luaL_checktype(L, 1, LUA_TFUNCTION);
}

}  // namespace

// ------------------------------------------------------------ the sockets

void LuaTCPThingy::OnReadable() {
  if (m_owner->m_readHandler == LUA_NOREF) {
    SetFlags(wantFlags & ~kWantRead);
    return;
  }
  // The handler may collect the socket: nothing of this object is touched
  // after the call.
  m_owner->CallHandler(m_owner->m_readHandler);
}

void LuaTCPThingy::OnWritable() {
  if (m_owner->m_writeHandler == LUA_NOREF) {
    SetFlags(wantFlags & ~kWantWrite);
    return;
  }
  m_owner->CallHandler(m_owner->m_writeHandler);
}

LuaTCPListenThingy::~LuaTCPListenThingy() { plat::CloseSocket(TakeAccepted()); }

void LuaTCPListenThingy::OnAccept(plat::SocketHandle accepted, const plat::SocketAddress& address) {
  // A connection the script never took would otherwise stay open for good.
  plat::CloseSocket(TakeAccepted());
  m_accepted = accepted;
  m_acceptedAddress = address;
  if (m_owner->m_connectHandler != LUA_NOREF) m_owner->CallHandler(m_owner->m_connectHandler);
}

plat::SocketHandle LuaTCPListenThingy::TakeAccepted() {
  plat::SocketHandle taken = m_accepted;
  m_accepted = plat::kInvalidSocket;
  return taken;
}

// ------------------------------------------------------------- the class

const char TCPSocket::className[] = "TCPSocket";

const LuaClassBinding<TCPSocket>::RegType TCPSocket::methods[] = {
    {"Connect", &TCPSocket::Connect},
    {"Listen", &TCPSocket::Listen},
    {"Accept", &TCPSocket::Accept},
    {"Disconnect", &TCPSocket::Disconnect},
    {"Send", &TCPSocket::Send},
    {"Recv", &TCPSocket::Recv},
    {"GetPeerName", &TCPSocket::GetPeerName},
    {"SetReadHandler", &TCPSocket::SetReadHandler},
    {"SetWriteHandler", &TCPSocket::SetWriteHandler},
    {"SetConnectHandler", &TCPSocket::SetConnectHandler},
    {"GetSocketError", &TCPSocket::GetSocketError},
    {nullptr, nullptr},
};

TCPSocket::TCPSocket(lua_State* L) : m_L(LuaMainThread(L)) {}

TCPSocket::~TCPSocket() {
  ReleaseHandler(&m_readHandler);
  ReleaseHandler(&m_writeHandler);
  ReleaseHandler(&m_connectHandler);
  DropClient();
  DropListener();
}

void TCPSocket::CallHandler(int handler) {
  lua_State* L = m_L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
  LuaPCall(L, 0, 0, false);
}

void TCPSocket::ReleaseHandler(int* handler) {
  luaL_unref(m_L, LUA_REGISTRYINDEX, *handler);
  *handler = LUA_NOREF;
}

void TCPSocket::DropClient() {
  delete m_client;  // closes the socket and leaves the reactor's list
  m_client = nullptr;
}

void TCPSocket::DropListener() {
  delete m_listener;
  m_listener = nullptr;
}

void TCPSocket::SetHandler(lua_State* L, int* handler, uint32_t interest) {
  CheckHandlerArgument(L);
  ReleaseHandler(handler);
  const bool clear = lua_isnoneornil(L, 1);
  if (!clear) {
    lua_pushvalue(L, 1);
    *handler = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  // A closed socket takes no interest: the reactor would poll a dead handle.
  if (!m_client || m_client->socket == plat::kInvalidSocket) return;
  m_client->SetFlags(clear ? (m_client->wantFlags & ~interest) : (m_client->wantFlags | interest));
}

int TCPSocket::Connect(lua_State* L) {
  const char* host = luaL_checkstring(L, 1);
  const int port = ClampToInt32(luaL_checknumber(L, 2));
  DropClient();
  m_client = new LuaTCPThingy(this);
  AddToReactor(m_client);
  const int result = m_client->Connect(host, port);
  lua_settop(L, 1);  // keeps the host text alive for the message
  if (result == 1) {
    lua_pushnumber(L, 1);
    return 1;
  }
  if (result == -1) {
    char message[kMessageBytes];
    std::snprintf(message, sizeof message, "Unable to resolve hostname '%s'", host);
    lua_pushnil(L);
    lua_pushstring(L, message);
    return 2;
  }
  return PushFailure(L, kConnectErrorLine);
}

int TCPSocket::Listen(lua_State* L) {
  const int port = ClampToInt32(luaL_checknumber(L, 1));
  lua_settop(L, 0);
  DropListener();
  m_listener = new LuaTCPListenThingy(this, port);
  AddToReactor(m_listener);
  if (m_listener->socket == plat::kInvalidSocket) return PushFailure(L, kListenErrorLine);
  lua_pushnumber(L, 1);
  return 1;
}

int TCPSocket::Accept(lua_State* L) {
  if (!m_listener) return 0;
  // The new userdata first, so a failed allocation leaves the connection
  // with the listener.
  void* block = lua_newuserdata(L, sizeof(TCPSocket));
  TCPSocket* accepted = new (block) TCPSocket(L);
  luaL_getmetatable(L, className);
  lua_setmetatable(L, -2);
  const plat::SocketHandle handle = m_listener->TakeAccepted();
  if (handle == plat::kInvalidSocket) return 0;
  accepted->m_client = new LuaTCPThingy(accepted);
  accepted->m_client->socket = handle;
  AddToReactor(accepted->m_client);
  accepted->m_client->SetFlags(kWantRead | kWantWrite);
  return 1;
}

int TCPSocket::Disconnect(lua_State*) {
  if (m_client) {
    m_client->Close();
    ReleaseHandler(&m_readHandler);
    ReleaseHandler(&m_writeHandler);
  }
  if (m_listener) {
    m_listener->Close();
    plat::CloseSocket(m_listener->TakeAccepted());
    ReleaseHandler(&m_connectHandler);
  }
  return 0;
}

int TCPSocket::Send(lua_State* L) {
  size_t length = 0;
  const char* bytes = luaL_checklstring(L, 1, &length);
  int sent = -1;
  if (m_client && m_client->socket != plat::kInvalidSocket) sent = plat::Send(m_client->socket, bytes, length);
  lua_pushnumber(L, sent < 0 ? -1 : sent);
  return 1;
}

int TCPSocket::Recv(lua_State* L) {
  if (!m_client || m_client->socket == plat::kInvalidSocket) {
    lua_pushnil(L);
    lua_pushnumber(L, plat::kSockErrNotSocket);
    return 2;
  }
  char buffer[kRecvBytes];
  plat::SetLastSocketError(0);
  const int received = plat::Recv(m_client->socket, buffer, sizeof buffer);
  if (received > 0) {
    lua_pushlstring(L, buffer, static_cast<size_t>(received));
    return 1;
  }
  const int code = plat::LastSocketError();
  if (received < 0 && code == plat::kSockErrWouldBlock) {
    lua_pushliteral(L, "");
    return 1;
  }
  lua_pushnil(L);
  lua_pushnumber(L, code);
  return 2;
}

int TCPSocket::GetPeerName(lua_State* L) {
  plat::SocketAddress peer;
  char text[kMessageBytes];
  if (!m_client || m_client->socket == plat::kInvalidSocket || plat::PeerAddress(m_client->socket, &peer) != 0 ||
      !SockAddrToString(text, sizeof text, peer)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushstring(L, text);
  return 1;
}

int TCPSocket::SetReadHandler(lua_State* L) {
  SetHandler(L, &m_readHandler, kWantRead);
  return 0;
}

int TCPSocket::SetWriteHandler(lua_State* L) {
  SetHandler(L, &m_writeHandler, kWantWrite);
  return 0;
}

int TCPSocket::SetConnectHandler(lua_State* L) {
  CheckHandlerArgument(L);
  ReleaseHandler(&m_connectHandler);
  if (!lua_isnoneornil(L, 1)) {
    lua_pushvalue(L, 1);
    m_connectHandler = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  return 0;
}

int TCPSocket::GetSocketError(lua_State* L) {
  if (!m_client && !m_listener) return 0;
  const char* text = LastErrorText(kQueryErrorLine);
  if (!text) return 0;
  lua_pushstring(L, text);
  return 1;
}

void RegisterTCPSocketClass(lua_State* L) {
  LuaMainThread(L);  // registration runs on the main thread: remember it
  LuaClassBinding<TCPSocket>::Register(L);
}
