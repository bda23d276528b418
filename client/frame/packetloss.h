#pragma once
// The packet-loss warning: every 7.5 s of game time the frame compares the
// transport's lost packets and the ping with their history and tells the
// script function DisplayPacketLossIndicator whether to warn the player.
#include <cstdint>
#include <lua.hpp>

class NetworkIF;

class PacketLossMonitor {
 public:
  static constexpr int32_t kIntervalMs = 7500;
  static constexpr int32_t kMaxSamples = 500;

  // One frame at game time `now` (ms): the first call starts the interval;
  // a call more than the interval after the last check checks again, reading
  // the client's statistics and calling the script function in L (when the
  // state and the function exist). Nothing is read without a client.
  void Frame(int32_t now, NetworkIF* client, lua_State* L);

  float MeanPing() const { return m_meanPing; }
  int32_t Samples() const { return m_samples; }
  bool IndicatorOn() const { return m_indicator; }

 private:
  bool m_started = false;
  int32_t m_lastCheck = 0;
  uint32_t m_lastLost = 0;
  int32_t m_samples = 0;
  float m_meanPing = -1.0f;  // negative: no sample yet
  bool m_indicator = false;
};

// The frame's call, once per frame: the session's monitor at the game
// clock's current time with the published network client and LuaState.
void CheckPacketLoss();
