/*
 * Translates between host names, socket addresses, error numbers and readable text. The table of
 * resolver errors is read both ways: ResolveHost goes from a getaddrinfo code to a number,
 * ErrorText from a number back to a text. ResolveHost returns its error, while AddressToText
 * leaves its error in the last socket error.
 */
#include "platform/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

struct ResolveError {
  int eai;
  int code;
};

// Order matters for ErrorText: of two entries with the same number, the first gives the text.
const ResolveError kResolveErrors[] = {
    {EAI_NONAME, kResolveHostNotFound},
    {EAI_AGAIN, kResolveTryAgain},
    {EAI_FAIL, kResolveNoRecovery},
    {EAI_NODATA, kResolveNoData},
    {EAI_ADDRFAMILY, kResolveNoData},
    {EAI_FAMILY, kSockErrAfNoSupport},
    {EAI_SOCKTYPE, kSockErrSockTypeNoSupport},
    {EAI_SERVICE, kResolveServiceNotFound},
    {EAI_MEMORY, kResolveNoMemory},
    {EAI_BADFLAGS, kSockErrInvalid},
};

// Numbers of the socket layer that no errno stands behind.
struct OwnText {
  int code;
  const char* text;
};
const OwnText kOwnTexts[] = {
    {kSockErrInProgress, "A blocking operation is already in progress."},
    {kSockErrNotInitialised, "The socket layer has not been started."},
};

// The errno behind a socket error number, 0 when there is none.
int ErrnoOf(int code) {
  if (code > kSockErrUnmappedBase) return code - kSockErrUnmappedBase;
  // Several errnos can share a number and the lowest wins: kSockErrAccess gives EPERM (1), not
  // EACCES (13).
  for (int e = 1; e < 256; ++e) {
    if (SocketErrorFromErrno(e) == code) return e;
  }
  return 0;
}

}  // namespace

int ResolveHost(const char* host, const char* service, AddressFamily family, SocketType type, int protocol,
                std::vector<SocketAddress>* answers) {
  // Cleared first, so a failed lookup leaves an empty list.
  answers->clear();
  addrinfo hints{};
  hints.ai_family = NativeAddressFamily(family);
  hints.ai_socktype = NativeSocketType(type);
  hints.ai_protocol = protocol;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  int rc = ::getaddrinfo(host, service, &hints, &list);
  if (rc != 0) {
    // With EAI_SYSTEM the reason lies in errno, not in rc.
    if (rc == EAI_SYSTEM) return SocketErrorFromErrno(errno);
    for (const ResolveError& e : kResolveErrors) {
      if (e.eai == rc) return e.code;
    }
    return kResolveNoRecovery;
  }
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    // FromNative copies the bytes, so the list can be freed afterwards.
    answers->push_back(SocketAddress::FromNative(a->ai_addr, static_cast<uint32_t>(a->ai_addrlen)));
  }
  ::freeaddrinfo(list);
  return 0;
}

bool IsNumericHost(const char* host) {
  if (!host || !*host) return false;
  in_addr v4{};
  in6_addr v6{};
  return ::inet_pton(AF_INET, host, &v4) == 1 || ::inet_pton(AF_INET6, host, &v6) == 1;
}

bool AddressToText(const SocketAddress& address, std::string* text) {
  char buf[INET6_ADDRSTRLEN] = {};
  const void* raw = nullptr;
  int family = 0;
  switch (address.Family()) {
    case AddressFamily::kIPv4:
      family = AF_INET;
      raw = &reinterpret_cast<const sockaddr_in*>(address.storage)->sin_addr;
      break;
    case AddressFamily::kIPv6:
      family = AF_INET6;
      raw = &reinterpret_cast<const sockaddr_in6*>(address.storage)->sin6_addr;
      break;
    default:
      // On failure the caller's text stays untouched.
      SetLastSocketError(kSockErrAfNoSupport);
      return false;
  }
  if (!::inet_ntop(family, raw, buf, sizeof(buf))) {
    SetLastSocketError(SocketErrorFromErrno(errno));
    return false;
  }
  *text = buf;
  return true;
}

std::string ErrorText(int code) {
  for (const ResolveError& e : kResolveErrors) {
    // These three numbers also stand for errnos, so they fall through to the errno's text:
    // kSockErrInvalid is described by EINVAL, not by EAI_BADFLAGS.
    if (e.code == code && code != kSockErrAfNoSupport && code != kSockErrSockTypeNoSupport && code != kSockErrInvalid)
      return ::gai_strerror(e.eai);
  }
  for (const OwnText& t : kOwnTexts) {
    if (t.code == code) return t.text;
  }
  if (int e = ErrnoOf(code)) {
    char buf[256];
    // This is the GNU strerror_r: the text is what it returns, which need not be in buf.
    return ::strerror_r(e, buf, sizeof(buf));
  }
  return "Unknown error " + std::to_string(code);
}

}  // namespace plat
