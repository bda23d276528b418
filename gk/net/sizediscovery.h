#pragma once
// The datagram size a connection uses and its discovery: the transport sends
// padded probes between the largest size known to get through and a size
// known to fail, halving the gap with each probe, until the two lie within
// 23 bytes. Sizes received from the peer (its datagrams, and the hints in its
// headers of what it received from us) raise the known good size.
#include <cstdint>

struct SizeDiscovery {
  // The first probe when no failing size is known, and the cap of a peer's
  // announced size: an Ethernet frame less the IP and UDP headers and some
  // room for tunnels.
  static constexpr int kFirstProbe = 1468;
  static constexpr int kMaxSize = 2047;
  // Discovery ends when the gap is this small or the good size this large.
  static constexpr int kCloseEnough = 23;
  static constexpr int kLargeEnough = 2025;
  // The largest estimate a size hint can carry.
  static constexpr int kMaxHintedSize = 2040;
  // Outgoing headers that repeat a grown estimate.
  static constexpr int kHintRepeats = 5;
  // Probes carry the probed size less this many bytes of padding; the rest is
  // room for the largest header.
  static constexpr int kProbeOverhead = 15;

  int m_packetSize = 128;    // size in use: the probed size during discovery
  int m_goodSize = 64;       // largest size known to get through
  int m_sizeBound = 0;       // a size known to fail; 0 when none is known
  int m_probeSeq = -1;       // sequence number of the outstanding probe
  int m_sizeEstimate = 0;    // largest datagram received from the peer
  int m_hintsLeft = 0;       // outgoing headers that still carry the hint
  bool m_fixedSize = false;  // the size was set by hand

  // Everything back to the state of a new transport.
  void ResetAll();
  // The starting sizes of a connection to a peer of that family. A size set
  // by hand stays; no probe of an earlier connection is outstanding.
  void StartConnection(bool ipv6);
  // Forget what was learnt and discover again at the next connection.
  void Rediscover(bool ipv6);
  // Fix the size by hand: good size, bound and estimate all become size.
  void Fix(int size);

  // A datagram of that length arrived from the peer.
  void NoteReceived(int length);
  // The size hint of an outgoing header (the estimate, capped, over 8); the
  // estimate is capped on the way.
  uint8_t HintByte();
  // A size that got through: it raises the good size and, when it exceeds
  // the bound, the bound as well (to twice the size, at most 2047).
  void ApplyGoodSize(int size);
  // The probe failed on its last try; payloadLength is its padding length.
  void ProbeFailed(int payloadLength);

  // True when the good size is close enough to the bound.
  bool Finished() const;
  // The size of the next probe.
  int NextProbeSize() const;
};
