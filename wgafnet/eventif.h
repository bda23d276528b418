#pragma once
// The receiver of every network event: the game session implements it. The
// network client calls it on the game thread while the reactor dispatches
// received packets. Buffers have their read position at their start and are
// released by the caller after the call, so a receiver copies what it keeps.
#include <cstdint>

class EncodeBuffer;

class EventIF {
 public:
  virtual ~EventIF() = default;
  virtual void SyncServerClock(uint32_t serverTime, uint32_t roundTrip) = 0;
  virtual int Reserved(intptr_t, intptr_t) { return 0; }
  virtual void ReportProblem(const char* text) = 0;
  virtual void ObjectAdd(uint16_t owner, uint16_t serial, uint16_t classId, EncodeBuffer* state) = 0;
  virtual void ObjectRemove(uint16_t owner, uint16_t serial) = 0;
  virtual void ObjectUpdate(uint16_t owner, uint16_t serial, EncodeBuffer* state) = 0;
  virtual void UserAdd(uint16_t user, uint32_t value, EncodeBuffer* data) = 0;
  virtual void UserRemove(uint16_t user) = 0;
  virtual void UserUpdate(uint16_t user, EncodeBuffer* data) = 0;
  virtual void GameEvent(EncodeBuffer* event, uint32_t id, uint32_t extra) = 0;
  // message may be null (a notification without data).
  virtual void ServerNotify(uint8_t code, EncodeBuffer* message) = 0;
};
