#pragma once
// Fault scripts of the test peer: for every datagram on its way between the
// client and the peer, in either direction, a script says whether it passes,
// is lost, arrives twice, arrives late or arrives after later ones.
#include <cstdint>
#include <functional>

namespace testserver {

enum class PeerDirection { kToPeer, kToClient };

struct PacketView {
  PeerDirection direction;
  int index;  // datagrams seen so far in this direction, from 0
  int type;
  int seq;     // -1 for none
  int length;  // the whole datagram
};

enum class FaultAction { kPass, kDrop, kDuplicate, kDelay, kReorder };

struct Fault {
  FaultAction action = FaultAction::kPass;
  int32_t delayMs = 0;  // kDelay: game milliseconds until it arrives
  int reorderBy = 0;    // kReorder: it arrives after this many later ones
};

using FaultScript = std::function<Fault(const PacketView&)>;

// A seeded script: each datagram is lost with probability loss, else doubled
// with probability duplicate, else (one in ten) held back behind 1 to
// maxReorder later ones. The same seed gives the same decisions.
FaultScript RandomFaults(uint32_t seed, double loss, double duplicate, int maxReorder);

}  // namespace testserver
