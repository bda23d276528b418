#pragma once
// The statistics record of a transport connection, filled on request for the
// scripts' network display. Its field order is what the callers read.
#include <cstdint>

struct TransportStats {
  float ping = 0.0f;      // smoothed round trip, ms
  float jitter = 0.0f;    // its smoothed deviation, ms
  uint32_t bytesOut = 0;  // totals since the transport was made
  uint32_t bytesIn = 0;
  uint32_t rateIn = 0;  // rates of the last finished rate window
  uint32_t rateOut = 0;
  uint32_t bytesQueued = 0;    // reliable packets waiting for their first send
  uint32_t bytesInFlight = 0;  // sent and not yet acknowledged
  uint32_t packetsQueued = 0;
  uint32_t packetsInFlight = 0;
  uint32_t lostPackets = 0;  // estimated from the decaying send and ack counts
  int32_t packetSize = 0;    // datagram size in use
  int32_t sizeEstimate = 0;  // largest datagram received from the peer
  float lossPercent = 0.0f;
};
