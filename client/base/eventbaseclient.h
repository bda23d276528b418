#pragma once
// The session's game-event interface: everything in the client sends game
// events to the server (and, for some destinations, to itself) and raises
// local events for the scripts through it. The session implements it.
#include <cstdint>

class EventBuf;
class Object;

// Local event types and their data.
enum LocalEventType : int32_t {
  kLocalEnterZone = 5,     // ZoneEventData
  kLocalLeaveZone = 6,     // ZoneEventData
  kLocalRegistryCall = 7,  // int: a reference into the Lua registry
  kLocalTrigger = 8,       // TriggerEventData
  kLocalShipStatus = 9,    // four uint32_t
  kLocalAttacker = 10,     // four uint32_t
  kLocalText = 11,         // a text, or null
  kLocalShotRefused = 12,  // four uint32_t
};

struct ZoneEventData {
  Object* zone;
  Object* object;
};

struct TriggerEventData {
  const char* name;  // may be null
  int32_t number;
};

// Destinations: the server, and the flag of events that come back to this
// client as well (top four bits 0xA or 0xC).
constexpr uint32_t kEventToServer = 0x80000000u;
constexpr uint32_t kEventToServerAndHere = 0xC0000000u;

class EventBaseClient {
 public:
  virtual ~EventBaseClient() = default;
  // Sends (or, for some destinations, also or only delivers locally) an
  // event; the caller keeps the buffer. The third value has no effect.
  virtual void SendGameEvent(EventBuf& event, uint32_t destination, uint32_t flags) = 0;
  // Hands an event of the world objects to the scripts (types 5 to 12; data
  // as the type says); nothing goes over the network.
  virtual void LocalEvent(int32_t type, void* data) = 0;
};

// The session's interface, published from its construction to its end.
inline EventBaseClient* g_session_events = nullptr;
// The sender that game objects and scripts use: published once the session
// has its network client, null before and after; nothing sends while it is
// null.
inline EventBaseClient* TheEventClient = nullptr;
