#pragma once
// Where the session publishes its network client: the scripts' network
// library and the session's own code reach the client through this pointer.
// The session sets it when it creates the client and clears it when the
// client goes.
#include <cstdint>

#include "gk/net/udpx.h"  // kGameServerPort

class WGAFClientIF;

// The session's network client while it exists; null otherwise.
inline WGAFClientIF* TheNetworkClient = nullptr;

// The game server's port the session's network client connects to (the
// protocol's own unless a test or a tool moves it); read when the session
// creates the client.
inline int32_t g_game_server_port = kGameServerPort;
