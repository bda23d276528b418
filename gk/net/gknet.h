#pragma once
// Name resolution for server and socket addresses. The system's resolver can
// block for a long time, so each request runs on a short-lived thread of its
// own while the caller waits in 100 ms steps up to a time-out the scripts can
// set; a caller that gives up leaves the thread to finish alone. The request
// is shared by both sides and goes when the last of them lets go of it. A
// numeric address given to the system's resolver is answered on the calling
// thread: it needs no network and cannot block.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sockets.h"

// Seconds a caller waits for an answer (30 at start).
extern std::atomic<int32_t> g_getaddrinfoTimeout;

// Address families a request may ask for.
constexpr int kResolveAnyFamily = 0;
constexpr int kResolveIPv4Only = 2;
// The error of an answer that held no IPv4 or IPv6 address.
constexpr int kResolveNoUsableAddress = 1;

struct ResolveQuery {
  const char* host;
  const char* service;  // the port in decimal
  plat::AddressFamily family;
  plat::SocketType type;
  int protocol;
};

// The system's resolver: 0 with the answers in its order, or an error number.
using ResolverFunction = std::function<int(const ResolveQuery& query, std::vector<plat::SocketAddress>* answers)>;
// Replaces the resolver the request threads call (tests give canned answers);
// an empty function restores the system's. Gives the previous one.
ResolverFunction SetResolverFunction(ResolverFunction resolver);

// Resolves host and port to one address: the first IPv6 address of the answer
// when it has one, else its last IPv4 address. family is kResolveAnyFamily or
// kResolveIPv4Only. The address is cleared first. False on failure or time-out
// (logged to the console).
bool ResolveAddress(plat::SocketAddress* address, const char* host, int port, plat::SocketType type, int protocol,
                    int family);

// "address:port" for an IPv4 or IPv6 address; "?:-1" and false for another
// family; when the address has no text, the text of the last socket error.
bool SockAddrToString(char* buffer, size_t size, const plat::SocketAddress& address);

// Resolver threads that callers gave up on and that have not finished yet.
size_t ResolverThreadsRunning();
// Waits for every resolver thread to finish (at shutdown).
void JoinResolverThreads();
