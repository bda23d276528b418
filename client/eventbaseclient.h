#pragma once
// Stand-in for the session's game-event interface: the sender the scripts'
// network library and the world objects need, and the local events the world
// objects raise (which do nothing until the session handles them). The
// session implements the interface; its own work completes this header in
// place.
#include <cstdint>

class EventBuf;

class EventBaseClient {
 public:
  virtual ~EventBaseClient() = default;
  // Sends (or, for some destinations, also delivers locally) an event; the
  // caller keeps the buffer. The third value has no effect.
  virtual void SendGameEvent(EventBuf& event, uint32_t destination, uint32_t flags) = 0;
  // Hands an event of the world objects to the scripts (types 5 to 12; data
  // as the type says); nothing goes over the network.
  virtual void LocalEvent(int32_t /*type*/, void* /*data*/) {}
};

// The session's interface, published while the session lives; null otherwise.
inline EventBaseClient* TheEventClient = nullptr;
