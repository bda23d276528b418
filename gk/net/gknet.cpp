#include "gk/net/gknet.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "gk/gamelog.h"
#include "platform/resolver.h"
#include "platform/sync.h"
#include "platform/threads.h"

std::atomic<int32_t> g_getaddrinfoTimeout{30};

namespace {

constexpr size_t kMaxHost = 255;
constexpr uint32_t kCheckIntervalMs = 100;
constexpr size_t kMaxErrorText = 1024;

// One request, shared by the caller and its thread; whichever lets go last
// frees it, so a caller that gives up just lets go. The thread writes the
// address and the error before done.
struct ResolveRequest {
  char host[kMaxHost + 1] = {};
  int port = 0;
  plat::SocketType type = plat::SocketType::kStream;
  int protocol = 0;
  int family = kResolveAnyFamily;
  std::atomic<int> error{kResolveNoUsableAddress};
  std::atomic<bool> done{false};
  plat::SocketAddress address;
  plat::Event finished{true, false};
};

int SystemResolver(const ResolveQuery& q, std::vector<plat::SocketAddress>* answers) {
  return plat::ResolveHost(q.host, q.service, q.family, q.type, q.protocol, answers);
}

std::mutex g_resolverLock;
ResolverFunction& Resolver() {
  static ResolverFunction resolver = SystemResolver;
  return resolver;
}
// Whether a resolver other than the system's is installed.
bool g_resolverReplaced = false;

ResolverFunction CurrentResolver(bool* system) {
  std::lock_guard<std::mutex> guard(g_resolverLock);
  *system = !g_resolverReplaced;
  return Resolver();
}

// Every resolver thread, so that none is left running at shutdown. A thread
// belongs to its caller, which joins it once it has the answer, until the
// caller gives up on it; only then may anyone else join and drop it (those
// given up on are joined once they have finished, or all at the end).
class ResolverThreads {
 public:
  struct Owned {
    plat::Thread thread;
    bool abandoned = false;
  };
  using Entry = std::list<Owned>::iterator;

  ~ResolverThreads() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (Owned& t : m_threads) t.thread.Join();
  }

  bool Start(plat::Thread::Body body, Entry* entry) {
    Reap();
    std::lock_guard<std::mutex> guard(m_lock);
    Entry e = m_threads.emplace(m_threads.end());
    bool started = false;
    try {
      started = e->thread.Start(std::move(body), "resolver");
    } catch (const std::system_error&) {
      started = false;
    }
    if (!started) {
      m_threads.erase(e);
      return false;
    }
    *entry = e;
    return true;
  }

  // The caller has its answer: joins its thread.
  void Finish(Entry entry) {
    std::list<Owned> done;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      done.splice(done.end(), m_threads, entry);
    }
    done.front().thread.Join();
  }

  // The caller stops waiting; the entry is no longer its to touch.
  void Abandon(Entry entry) {
    std::lock_guard<std::mutex> guard(m_lock);
    entry->abandoned = true;
  }

  void Reap() { JoinAbandoned(true); }
  void JoinAll() { JoinAbandoned(false); }

  size_t Count() {
    Reap();
    std::lock_guard<std::mutex> guard(m_lock);
    size_t n = 0;
    for (const Owned& t : m_threads) n += t.abandoned;
    return n;
  }

 private:
  void JoinAbandoned(bool onlyFinished) {
    std::list<Owned> done;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (auto it = m_threads.begin(); it != m_threads.end();) {
        auto cur = it++;
        if (cur->abandoned && (!onlyFinished || cur->thread.Finished())) done.splice(done.end(), m_threads, cur);
      }
    }
    for (Owned& t : done) t.thread.Join();
  }

  std::mutex m_lock;
  std::list<Owned> m_threads;
};

ResolverThreads& Threads() {
  static ResolverThreads threads;
  return threads;
}

// Runs on the request's thread.
uint32_t Resolve(const std::shared_ptr<ResolveRequest>& req, const ResolverFunction& resolver) {
  char service[16];
  std::snprintf(service, sizeof(service), "%d", req->port);
  plat::AddressFamily family =
      req->family == kResolveIPv4Only ? plat::AddressFamily::kIPv4 : plat::AddressFamily::kUnspecified;
  ResolveQuery query{req->host, service, family, req->type, req->protocol};
  std::vector<plat::SocketAddress> answers;
  int error = resolver(query, &answers);
  if (error == 0) {
    // The first IPv6 answer wins; without one, the last IPv4 answer.
    error = kResolveNoUsableAddress;
    for (const plat::SocketAddress& a : answers) {
      plat::AddressFamily f = a.Family();
      if (f == plat::AddressFamily::kIPv4) {
        req->address = a;
        error = 0;
      } else if (f == plat::AddressFamily::kIPv6) {
        req->address = a;
        error = 0;
        break;
      }
    }
  }
  req->error.store(error, std::memory_order_relaxed);
  req->done.store(true, std::memory_order_release);
  req->finished.Set();
  return 0;
}

std::string ResolveErrorText(int code) {
  std::string text =
      code == kResolveNoUsableAddress ? "The answer held no IPv4 or IPv6 address." : plat::ErrorText(code);
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  if (text.size() >= kMaxErrorText) text.resize(kMaxErrorText - 1);
  return text;
}

}  // namespace

ResolverFunction SetResolverFunction(ResolverFunction resolver) {
  std::lock_guard<std::mutex> guard(g_resolverLock);
  ResolverFunction old = std::move(Resolver());
  g_resolverReplaced = static_cast<bool>(resolver);
  Resolver() = resolver ? std::move(resolver) : ResolverFunction(SystemResolver);
  return old;
}

bool ResolveAddress(plat::SocketAddress* address, const char* host, int port, plat::SocketType type, int protocol,
                    int family) {
  *address = plat::SocketAddress{};
  auto req = std::make_shared<ResolveRequest>();
  if (host) std::strncpy(req->host, host, kMaxHost);
  req->port = port;
  req->type = type;
  req->protocol = protocol;
  req->family = family;

  bool system = true;
  ResolverFunction resolver = CurrentResolver(&system);
  if (system && host && plat::IsNumericHost(host)) {
    // The system answers a numeric address without asking the network, so
    // it cannot block: no thread, and no time-out to wait for.
    Resolve(req, resolver);
  } else {
    ResolverThreads::Entry entry;
    if (!Threads().Start([req, resolver = std::move(resolver)] { return Resolve(req, resolver); }, &entry))
      return false;

    // A time-out of 0 or less gives up after the first look.
    const int64_t checks = static_cast<int64_t>(g_getaddrinfoTimeout.load(std::memory_order_relaxed)) * 10;
    for (int64_t i = 0;;) {
      if (req->done.load(std::memory_order_acquire)) break;
      if (++i >= checks) {
        Threads().Abandon(entry);
        LogPrintf(g_game_log, "getaddrinfo took too long to return a result!\n");
        return false;
      }
      req->finished.Wait(kCheckIntervalMs);
    }
    Threads().Finish(entry);
  }

  int error = req->error.load(std::memory_order_relaxed);
  if (error != 0) {
    LogPrintf(g_game_log, "getaddrinfo error: %s\n", ResolveErrorText(error).c_str());
    return false;
  }
  *address = req->address;
  return true;
}

bool SockAddrToString(char* buffer, size_t size, const plat::SocketAddress& address) {
  if (!buffer || size == 0) return false;
  plat::AddressFamily family = address.Family();
  if (family != plat::AddressFamily::kIPv4 && family != plat::AddressFamily::kIPv6) {
    std::snprintf(buffer, size, "%s:%d", "?", -1);
    return false;
  }
  std::string text;
  bool ok = plat::AddressToText(address, &text);
  if (!ok) text = plat::ErrorText(plat::LastSocketError());
  std::snprintf(buffer, size, "%s:%d", text.c_str(), address.Port());
  return ok;
}

size_t ResolverThreadsRunning() { return Threads().Count(); }

void JoinResolverThreads() { Threads().JoinAll(); }
