#pragma once
// Stand-in for the session's game-event interface: only the sender the
// scripts' network library needs. The session implements the interface; its
// own work completes this header in place.
#include <cstdint>

class EventBuf;

class EventBaseClient {
 public:
  virtual ~EventBaseClient() = default;
  // Sends (or, for some destinations, also delivers locally) an event; the
  // caller keeps the buffer. The third value has no effect.
  virtual void SendGameEvent(EventBuf& event, uint32_t destination, uint32_t flags) = 0;
};

// The session's interface, published while the session lives; null otherwise.
inline EventBaseClient* TheEventClient = nullptr;
