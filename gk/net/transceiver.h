#pragma once
// A datagram endpoint served by the event reactor, and the callbacks of the
// protocol layer above it.
#include <atomic>
#include <cstdint>

#include "gk/event.h"

class UDPReceiver;

// Empty base of the engine's lockable objects.
class GKLockable {
 public:
  virtual ~GKLockable() = default;
};

// A reference-counted socket handler registered in the reactor's socket list
// from construction to destruction. It starts with one reference, held by
// its creator; the last Release destroys it.
class Transceiver : public IO_Event, public GKLockable {
 public:
  Transceiver(EventManager* reactor, UDPReceiver* receiver);
  ~Transceiver() override;

  // Queues a packet; its sequence number, or -1 when it was dropped.
  virtual int Send(int type, const void* data, int length) = 0;
  // Options and queries; value is a number or a pointer, by code.
  virtual int Control(int code, intptr_t value);

  // The count changes atomically, so a reference may be dropped on any
  // thread; the object itself is served on the reactor's thread only.
  void AddRef();
  void Release();
  int32_t RefCount() const { return refcount.load(std::memory_order_acquire); }
  UDPReceiver* Receiver() const { return m_receiver; }

 protected:
  std::atomic<int32_t> refcount{1};
  EventManager* m_eventManager;
  UDPReceiver* m_receiver;  // not owned
};

// The protocol layer's side of a transceiver. Every call that passes the
// transceiver passes a counted reference, which the receiver releases. The
// transport goes on reading while a call runs a nested frame (a modal dialog
// of a script), so OnPacket and OnTimeout may come inside an earlier call;
// a receiver that delivers in order holds them back until it returns.
class UDPReceiver {
 public:
  virtual ~UDPReceiver() = default;
  // A packet of a protocol type (below 250) once the connection is up.
  virtual bool OnPacket(Transceiver* xcvr, int type, const uint8_t* payload, int length) = 0;
  virtual void OnBadPacket(Transceiver* xcvr, int ignored, int length, int error) = 0;
  // The peer fell silent or restarted; the transport is closed.
  virtual void OnTimeout(Transceiver* xcvr) = 0;
  // Handshake and size discovery are done: data may flow.
  virtual void OnConnected(Transceiver* xcvr) = 0;
  // The queue has room for a packet of up to room payload bytes; true when
  // the receiver sent one and may send more.
  virtual bool FillPacket(Transceiver* xcvr, int room) = 0;
  virtual void OnSendQueueEmpty(Transceiver* xcvr) = 0;
  // kind 1: give the clock value to send (value points to a uint32_t);
  // kind 2: a clock value from the peer (value points to a uint32_t);
  // kind 3: a problem text (value points to the text).
  virtual bool OnTransportInfo(int kind, void* value) = 0;
};

// The kinds of OnTransportInfo.
constexpr int kTransportInfoClockToSend = 1;
constexpr int kTransportInfoPeerClock = 2;
constexpr int kTransportInfoProblem = 3;
