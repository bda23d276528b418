#pragma once
// Sockets: non-blocking TCP and UDP over POSIX, readiness by poll(), and the
// Windows socket error numbers that logs and scripts show.
//
// Every call that fails leaves a Windows socket error number (10035 would
// block, 10054 reset, ...) as the calling thread's last socket error; errno is
// translated in one table (SocketErrorFromErrno). Sockets can only be opened
// between a StartSockets and its matching StopSockets, as with the system the
// program was written for; otherwise the error is 10093.
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// Readiness masks of the asynchronous notifications.
constexpr uint32_t kFdRead = 1;
constexpr uint32_t kFdWrite = 2;
constexpr uint32_t kFdOob = 4;
constexpr uint32_t kFdAccept = 8;
constexpr uint32_t kFdConnect = 16;
constexpr uint32_t kFdClose = 32;

// Windows socket error numbers.
constexpr int kSockErrInterrupted = 10004;
constexpr int kSockErrAccess = 10013;
constexpr int kSockErrFault = 10014;
constexpr int kSockErrInvalid = 10022;
constexpr int kSockErrTooManyOpen = 10024;
constexpr int kSockErrWouldBlock = 10035;
constexpr int kSockErrInProgress = 10036;
constexpr int kSockErrAlready = 10037;
constexpr int kSockErrNotSocket = 10038;
constexpr int kSockErrDestAddrRequired = 10039;
constexpr int kSockErrMessageSize = 10040;
constexpr int kSockErrProtoType = 10041;
constexpr int kSockErrNoProtoOpt = 10042;
constexpr int kSockErrProtoNoSupport = 10043;
constexpr int kSockErrSockTypeNoSupport = 10044;
constexpr int kSockErrOpNotSupported = 10045;
constexpr int kSockErrAfNoSupport = 10047;
constexpr int kSockErrAddrInUse = 10048;
constexpr int kSockErrAddrNotAvailable = 10049;
constexpr int kSockErrNetDown = 10050;
constexpr int kSockErrNetUnreachable = 10051;
constexpr int kSockErrNetReset = 10052;
constexpr int kSockErrConnAborted = 10053;
constexpr int kSockErrConnReset = 10054;
constexpr int kSockErrNoBuffers = 10055;
constexpr int kSockErrIsConnected = 10056;
constexpr int kSockErrNotConnected = 10057;
constexpr int kSockErrShutdown = 10058;
constexpr int kSockErrTimedOut = 10060;
constexpr int kSockErrConnRefused = 10061;
constexpr int kSockErrHostDown = 10064;
constexpr int kSockErrHostUnreachable = 10065;
constexpr int kSockErrNotInitialised = 10093;
// An errno with no Windows counterpart is reported as this base plus errno,
// so a log still tells it apart from every Windows number.
constexpr int kSockErrUnmappedBase = 20000;

// The Windows socket error number for an errno value (0 for 0).
int SocketErrorFromErrno(int err);

// The calling thread's last socket error (0 after SetLastSocketError(0)).
int LastSocketError();
void SetLastSocketError(int code);

// Start-up and clean-up are matched counters: sockets work while more starts
// than clean-ups have been made. Versions are (major, minor); the layer
// provides exactly 2.0.
struct SocketsVersion {
  uint8_t major = 0;
  uint8_t minor = 0;
};
struct SocketsInfo {
  SocketsVersion version;      // the version the caller will use
  SocketsVersion highVersion;  // the highest version the layer supports
};
// 0 on success, else a socket error number (nothing is counted then).
int StartSockets(SocketsVersion requested, SocketsInfo* info);
// 0, or 10093 when there was no start left to match.
int StopSockets();
int SocketsStartCount();
// Test control: the next start-ups fail with error (when not 0) or report
// highVersion as both versions; ClearSocketStartupFault restores 2.0.
void SetSocketStartupFault(int error, SocketsVersion highVersion);
void ClearSocketStartupFault();

enum class AddressFamily : int { kUnspecified = 0, kIPv4 = 2, kIPv6 = 23 };
enum class SocketType : int { kStream = 1, kDatagram = 2 };
constexpr int kProtocolTcp = 6;
constexpr int kProtocolUdp = 17;

// The operating system's own numbers, for callers that talk to the resolver.
int NativeAddressFamily(AddressFamily family);
AddressFamily AddressFamilyFromNative(int family);
int NativeSocketType(SocketType type);

// A socket address in 128 bytes of storage (IPv4 or IPv6).
struct SocketAddress {
  alignas(8) unsigned char storage[128] = {};
  uint32_t length = 0;  // bytes in use: 16 for IPv4, 28 for IPv6, 0 for none

  static SocketAddress IPv4(uint32_t hostOrderAddress, uint16_t port);
  static SocketAddress IPv4Loopback(uint16_t port);
  static SocketAddress IPv4Any(uint16_t port);
  static SocketAddress IPv6Loopback(uint16_t port);
  // Copies a system socket address (at most 128 bytes); an empty address
  // when the length does not fit.
  static SocketAddress FromNative(const void* address, uint32_t length);

  const void* Native() const { return storage; }
  void* Native() { return storage; }
  AddressFamily Family() const;
  uint16_t Port() const;
  bool IsEmpty() const { return length == 0; }
  // Same family, address and port (flow and scope ids of IPv6 included).
  bool SameEndpoint(const SocketAddress& other) const;
  // "127.0.0.1:80", "[::1]:80", or "" for an empty address.
  std::string ToString() const;
};

// Opens a socket (close-on-exec, blocking until SetNonBlocking).
SocketHandle OpenSocket(AddressFamily family, SocketType type, int protocol = 0);
// A connected pair of local stream sockets (test fixtures, wake-ups).
int OpenSocketPair(SocketHandle out[2]);
// Closes the socket and cancels its notifications. 0 or -1.
int CloseSocket(SocketHandle socket);

// 0 on success, -1 with the last socket error set.
int SetNonBlocking(SocketHandle socket, bool on);
int SetReuseAddress(SocketHandle socket, bool on);
int SetKeepAlive(SocketHandle socket, bool on);
// Idle time before the first probe and the interval between probes, in ms
// (rounded up to whole seconds, at least one).
int SetKeepAliveTiming(SocketHandle socket, uint32_t idleMs, uint32_t intervalMs);
int Bind(SocketHandle socket, const SocketAddress& address);
int Listen(SocketHandle socket, int backlog);
// A connect still under way fails with 10035, as non-blocking connects do.
int Connect(SocketHandle socket, const SocketAddress& address);
// The accepted socket, or kInvalidSocket; peer may be null.
SocketHandle Accept(SocketHandle socket, SocketAddress* peer);
int LocalAddress(SocketHandle socket, SocketAddress* out);
// The connected peer's address; -1 (10057) while the socket is not connected.
int PeerAddress(SocketHandle socket, SocketAddress* out);
// The socket's pending error as a Windows number (0 when none) and clears it.
int TakePendingError(SocketHandle socket);

// Byte counts, or -1 with the last socket error. Sending never raises SIGPIPE;
// a closed peer gives 10054. Recv gives 0 when the peer closed in order.
int Send(SocketHandle socket, const void* data, size_t length);
int Recv(SocketHandle socket, void* buffer, size_t length);
int SendTo(SocketHandle socket, const void* data, size_t length, const SocketAddress& to);
// A datagram longer than the buffer fills it and fails with 10040; the rest of
// that datagram is lost, as on the system the program was written for.
int RecvFrom(SocketHandle socket, void* buffer, size_t length, SocketAddress* from);

// Readiness in the select() sense: readable covers data, a pending
// connection, end of stream and errors; writable covers room and errors.
constexpr uint16_t kPollRead = 1;
constexpr uint16_t kPollWrite = 2;
struct PollItem {
  SocketHandle socket = kInvalidSocket;
  uint16_t want = 0;   // kPollRead | kPollWrite
  uint16_t ready = 0;  // filled in: the wanted directions that are ready
};
// Waits up to timeoutMs (0: just looks, negative: no limit). Gives the number
// of ready (socket, direction) pairs, or -1 with the last socket error: 10038
// when an item's socket is not an open descriptor, 10022 for a bad argument.
int PollSockets(PollItem* items, size_t count, int timeoutMs);

}  // namespace plat
