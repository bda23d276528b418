#include "client/frame/packetloss.h"

#include <algorithm>

#include "client/base/luacalls.h"
#include "client/base/networkclient.h"
#include "gk/gameclock.h"
#include "lua/base/luapcall.h"
#include "wgafnet/clientif.h"

namespace {

// Statistics of the network client: what the script calls the loss rate
// (passed through unread), the transport's cumulative lost packets, and the
// ping in tenths of a millisecond.
constexpr int kStatLossRate = 8;
constexpr int kStatLostPackets = 12;
constexpr int kStatPing = 6;
// Losses since the last check that turn the warning on whatever the ping.
constexpr uint32_t kLossesToWarn = 3;

PacketLossMonitor g_monitor;

}  // namespace

void PacketLossMonitor::Frame(int32_t now, NetworkIF* client, lua_State* L) {
  if (!m_started) {
    m_started = true;
    m_lastCheck = now;
  }
  // Wrap-safe: the clock is 32-bit milliseconds.
  const auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_lastCheck));
  if (elapsed <= kIntervalMs || !client) return;
  if (m_samples < kMaxSamples) ++m_samples;
  m_lastCheck = now;

  const uint32_t lossRate = client->GetStat(kStatLossRate);
  const uint32_t lost = client->GetStat(kStatLostPackets);
  const float ping = static_cast<float>(client->GetStat(kStatPing));
  const uint32_t newLosses = lost - m_lastLost;
  m_lastLost = lost;

  if (m_meanPing < 0.0f) m_meanPing = ping;
  m_meanPing += (ping - m_meanPing) / static_cast<float>(m_samples);
  m_indicator = newLosses >= kLossesToWarn || ping > std::max(m_meanPing + 100.0f, m_meanPing * 1.5f);

  LuaGlobalCall call(L, "DisplayPacketLossIndicator");
  if (!call) return;
  lua_pushboolean(L, m_indicator);
  if (!m_indicator) {
    call.Run(1, false);
    return;
  }
  lua_pushnumber(L, newLosses);
  lua_pushnumber(L, lossRate);
  lua_pushnumber(L, ping);
  lua_pushnumber(L, m_meanPing);
  call.Run(5, false);
}

void CheckPacketLoss() { g_monitor.Frame(GetGameTimeMs(), TheNetworkClient, LuaState); }
