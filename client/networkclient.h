#pragma once
// Stand-in for the session's publication of its network client: the pointer
// that the scripts' network library reads. The session sets it when it
// creates the client and clears it when it goes.
class WGAFClientIF;

// The session's network client while it exists; null otherwise.
inline WGAFClientIF* TheNetworkClient = nullptr;
