/*
 * Registers a socket handler with its reactor, if given, and ties its lifetime to an atomic count.
 */
#include "gk/net/transceiver.h"

Transceiver::Transceiver(EventManager* reactor, UDPReceiver* receiver) : m_eventManager(reactor), m_receiver(receiver) {
  if (reactor) reactor->AddIOEvent(this);
}

Transceiver::~Transceiver() = default;

int Transceiver::Control(int, intptr_t) { return 0; }

void Transceiver::AddRef() { refcount.fetch_add(1, std::memory_order_relaxed); }

void Transceiver::Release() {
  // fetch_sub returns the old count, so 1 means the last reference.
  if (refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}
