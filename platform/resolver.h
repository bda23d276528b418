#pragma once
// Host name resolution (the system's getaddrinfo) and the texts of the
// system's error numbers.
//
// Failures are reported as the numbers the program was written for: 11001
// host not found, 11002 try again, 11003 no recovery, 11004 no address of
// the wanted kind, 10047 family not supported, 10044 socket type not
// supported, 10109 service not found, 10022 bad arguments, 8 out of memory;
// a system failure gives the socket error number of its errno.
#include <string>
#include <vector>

#include "platform/sockets.h"

namespace plat {

constexpr int kResolveHostNotFound = 11001;
constexpr int kResolveTryAgain = 11002;
constexpr int kResolveNoRecovery = 11003;
constexpr int kResolveNoData = 11004;
constexpr int kResolveServiceNotFound = 10109;
constexpr int kResolveNoMemory = 8;

// Resolves host with a numeric service (the port in decimal). 0 with the
// answers in the system's order (only IPv4 and IPv6 ones are kept), or an
// error number. A numeric host needs no network.
int ResolveHost(const char* host, const char* service, AddressFamily family, SocketType type, int protocol,
                std::vector<SocketAddress>* answers);

// Whether host is an address in numbers (IPv4 as four decimal parts, or IPv6
// without a zone), which ResolveHost answers without the network.
bool IsNumericHost(const char* host);

// The address part of an IPv4 or IPv6 address as text ("127.0.0.1", "::1");
// false with the last socket error set for anything else.
bool AddressToText(const SocketAddress& address, std::string* text);

// The system's text for a socket or resolver error number, on one line.
std::string ErrorText(int code);

}  // namespace plat
