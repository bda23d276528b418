// The packet-loss warning: checked every 7.5 s of game time against the
// network client's lost-packet counter and ping, reported to the script
// function DisplayPacketLossIndicator.
#include "client/frame/packetloss.h"

#include <gtest/gtest.h>

#include <string>

#include "lua/luastate.h"
#include "tests/client/sessionfixture.h"
#include "tests/lua/callresults.h"

namespace {

// Runs a chunk; "" or its error.
std::string RunChunk(lua_State* L, const std::string& code) {
  if (luaL_dostring(L, code.c_str()) == 0) return "";
  std::string error = lua_tostring(L, -1);
  lua_pop(L, 1);
  return error;
}

// Statistics 8, 12 and 6 as the test sets them.
class StatClient : public sessiontest::RecordingNetwork {
 public:
  uint32_t GetStat(int which) override {
    switch (which) {
      case 8:
        return lossRate;
      case 12:
        return lost;
      case 6:
        return ping;
      default:
        return 0;
    }
  }
  uint32_t lossRate = 0;
  uint32_t lost = 0;
  uint32_t ping = 0;
};

class PacketLossTest : public testing::Test {
 protected:
  PacketLossTest() {
    L = InitLua();
    EXPECT_EQ(RunChunk(L,
                       "calls = ''\n"
                       "function DisplayPacketLossIndicator(...)\n"
                       "  local parts = {}\n"
                       "  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end\n"
                       "  calls = calls .. table.concat(parts, ' ') .. ';'\n"
                       "end\n"),
              "");
  }
  // One check after the interval: the time moves on by 7501 ms.
  void Check() {
    now += 7501;
    monitor.Frame(now, &client, L);
  }
  ~PacketLossTest() override { ShutdownLua(L); }
  // The calls' arguments, "true 3 17 90 90.2;" each.
  std::string Calls() {
    const std::string quoted = luatest::CallResults(L, "calls");
    return quoted.substr(1, quoted.size() - 2);
  }

  lua_State* L = nullptr;
  StatClient client;
  PacketLossMonitor monitor;
  int32_t now = 100000;
};

TEST_F(PacketLossTest, TheFirstCheckComesMoreThanTheIntervalAfterTheFirstFrame) {
  client.ping = 900;
  monitor.Frame(now, &client, L);
  monitor.Frame(now + 7500, &client, L);
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(monitor.Samples(), 0);
  monitor.Frame(now + 7501, &client, L);
  EXPECT_EQ(Calls(), "false;");
  EXPECT_EQ(monitor.Samples(), 1);
  EXPECT_EQ(monitor.MeanPing(), 900.0f);
  // The next interval counts from that check.
  monitor.Frame(now + 7501 + 7500, &client, L);
  EXPECT_EQ(monitor.Samples(), 1);
}

TEST_F(PacketLossTest, HighPingsAndThreeLossesTurnTheIndicatorOn) {
  monitor.Frame(now, &client, L);
  // A long history at 90: each new ping moves the mean by a 500th only.
  client.ping = 90;
  for (int i = 0; i < PacketLossMonitor::kMaxSamples; ++i) Check();
  ASSERT_EQ(monitor.MeanPing(), 90.0f);
  const struct {
    uint32_t ping;
    uint32_t newLosses;
    bool on;
  } cases[] = {
      // A mean near 90: the limit is the larger of mean + 100 and 1.5 x mean,
      // near 190.
      {150, 0, false},
      {200, 2, true},
      {90, 3, true},
      {90, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ping " << c.ping << ", losses " << c.newLosses);
    ASSERT_EQ(RunChunk(L, "calls = ''"), "");
    client.ping = c.ping;
    client.lost += c.newLosses;
    client.lossRate = 17;
    const float meanBefore = monitor.MeanPing();
    Check();
    EXPECT_EQ(monitor.IndicatorOn(), c.on);
    const float mean = meanBefore + (static_cast<float>(c.ping) - meanBefore) / static_cast<float>(monitor.Samples());
    EXPECT_FLOAT_EQ(monitor.MeanPing(), mean);
    if (c.on) {
      // true, the new losses, statistic 8, the ping, the mean.
      EXPECT_EQ(Calls().find("true " + std::to_string(c.newLosses) + " 17 " + std::to_string(c.ping) + " "), 0u)
          << Calls();
    } else {
      EXPECT_EQ(Calls(), "false;");
    }
  }
}

TEST_F(PacketLossTest, AfterFiveHundredChecksTheMeanMovesByAFiveHundredth) {
  monitor.Frame(now, &client, L);
  client.ping = 100;
  for (int i = 0; i < 600; ++i) Check();
  EXPECT_EQ(monitor.Samples(), 500);
  EXPECT_FLOAT_EQ(monitor.MeanPing(), 100.0f);
  client.ping = 600;
  Check();
  EXPECT_FLOAT_EQ(monitor.MeanPing(), 101.0f);
}

TEST_F(PacketLossTest, WithoutAScriptFunctionOrClientNothingIsCalled) {
  ASSERT_EQ(RunChunk(L, "DisplayPacketLossIndicator = nil"), "");
  lua_pushstring(L, "below");
  monitor.Frame(now, &client, L);
  Check();
  EXPECT_EQ(monitor.Samples(), 1);
  EXPECT_EQ(lua_gettop(L), 1);
  PacketLossMonitor idle;
  idle.Frame(now, nullptr, L);
  idle.Frame(now + 8000, nullptr, nullptr);
  EXPECT_EQ(idle.Samples(), 0);
}

TEST_F(PacketLossTest, AnErrorInTheScriptFunctionIsReported) {
  ASSERT_EQ(RunChunk(L, "function DisplayPacketLossIndicator() error('indicator broke') end"), "");
  monitor.Frame(now, &client, L);
  testing::internal::CaptureStdout();
  Check();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("indicator broke"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
