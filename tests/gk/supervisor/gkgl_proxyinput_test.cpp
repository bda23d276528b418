// Window input carried by the recording proxy from the window thread (the
// real driver's callbacks) to the game thread (GKGL::ProcessInput).
#include "gk/supervisor/gkgl_proxyinput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gk/supervisor/gkgl_proxy.h"
#include "tests/gk/supervisor/proxyfixture.h"

namespace {

using kestest::RecordingGKGL;

// A proxy bound to a driver, with the game's four input callbacks installed
// on the proxy; each delivered event becomes one line.
class ProxyInput : public supervisortest::BoundProxy {
 protected:
  ProxyInput() {
    proxy.SetCharCallback([](int32_t c, void* u) { Seen(u).push_back("char " + std::to_string(c)); }, &seen);
    proxy.SetKeyCallback(
        [](int32_t k, int32_t p, int32_t m, void* u) {
          Seen(u).push_back("key " + std::to_string(k) + " " + std::to_string(p) + " " + std::to_string(m));
        },
        &seen);
    proxy.SetMotionCallback(
        [](float x, float y, float, float, int32_t f, void* u) {
          Seen(u).push_back("motion " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " +
                            std::to_string(f));
        },
        &seen);
    proxy.SetMouseCallback(
        [](int32_t c, float x, float y, float, float, int32_t m, void* u) {
          Seen(u).push_back("mouse " + std::to_string(c) + " " + std::to_string(int(x)) + " " + std::to_string(int(y)) +
                            " " + std::to_string(m));
        },
        &seen);
  }
  ~ProxyInput() override { proxy.LeaveRecordLock(); }

  static std::vector<std::string>& Seen(void* user) { return *static_cast<std::vector<std::string>*>(user); }

  std::vector<std::string> Delivered() {
    seen.clear();
    EXPECT_EQ(proxy.ProcessInput(0), 1);
    return seen;
  }

  std::vector<std::string> seen;
};

TEST_F(ProxyInput, AFullKeyQueueHolds255EntriesAndRefusesTheNextWithItsMessage) {
  testing::internal::CaptureStdout();
  for (int i = 0; i < 255; ++i) driver.FireKey(i, 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  driver.FireKey(300, 1, 0x24);
  driver.FireChar(0x141);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "key event queue is full: keyevent(300,00000024)\nkey event queue is full: charevent(65)\n");
  const auto delivered = Delivered();
  ASSERT_EQ(delivered.size(), 255u);
  EXPECT_EQ(delivered.front(), "key 0 1 0");
  EXPECT_EQ(delivered.back(), "key 254 1 0");
  // The mouse queue refuses silently.
  testing::internal::CaptureStdout();
  for (int i = 0; i < 256; ++i) driver.FireMouse(1 + i, 0, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Delivered().size(), 255u);
}

TEST_F(ProxyInput, CharactersArriveOnlyWhileDeliveryIsOn) {
  driver.FireChar(0x141);  // only the low byte travels
  EXPECT_TRUE(Delivered().empty());
  proxy.EnableCharEvents(1);
  EXPECT_TRUE(Delivered().empty());  // dropped when emptied, not kept
  driver.FireChar('b');
  driver.FireKey(66, 0, 3);
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"char 98", "key 66 0 3"}));
  driver.FireChar(0x1FF);
  EXPECT_EQ(Delivered(), std::vector<std::string>{"char 255"});
}

TEST_F(ProxyInput, MotionArrivesOnlyOfTheKindTheCaptureAsksFor) {
  driver.FireMotion(10, 20, 0);
  driver.FireMotion(3, 4, kMotionRelative);
  EXPECT_EQ(Delivered(), std::vector<std::string>{"motion 10 20 0"});
  driver.FireMotion(11, 21, 0);
  driver.FireMotion(5, 0, kMotionRelative | 1);
  proxy.SetMouseCapture(1);
  EXPECT_EQ(Delivered(), std::vector<std::string>{"motion 5 0 " + std::to_string(kMotionRelative | 1)});
  driver.FireMouse(2, 7, 8, 1);  // buttons arrive either way
  EXPECT_EQ(Delivered(), std::vector<std::string>{"mouse 2 7 8 1"});
}

// A key typed after a click reaches what the click focused: the two
// queues are delivered in the order their events came, whichever came
// first.
TEST_F(ProxyInput, KeysAndTheMouseArriveInTheOrderTheyCame) {
  proxy.EnableCharEvents(1);
  driver.FireMouse(1, 1, 1, 0);
  driver.FireKey(13, 1, 0);
  driver.FireMotion(2, 2, 0);
  driver.FireChar('x');
  driver.FireKey(13, 0, 0);
  driver.FireMouse(8, 2, 2, 0);
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"mouse 1 1 1 0", "key 13 1 0", "motion 2 2 0", "char 120",
                                                   "key 13 0 0", "mouse 8 2 2 0"}));
  // And the real driver is asked last.
  EXPECT_EQ(driver.Calls().back(), "ProcessInput(0)");
}

// The click that focuses a text switches the delivery of characters on as
// it is delivered, so the characters typed behind it in the same frame
// reach the text; a click that takes the focus away ends them at once.
TEST_F(ProxyInput, ACharacterFollowsTheDeliverySwitchOfTheClickBeforeIt) {
  static GKGL_Proxy* focusing = nullptr;
  focusing = &proxy;
  proxy.SetMouseCallback(
      [](int32_t c, float, float, float, float, int32_t, void* u) {
        focusing->EnableCharEvents(c == 9 ? 1 : 0);
        Seen(u).push_back(c == 9 ? "focus" : "unfocus");
      },
      &seen);
  driver.FireChar('a');
  driver.FireMouse(9, 0, 0, 0);
  driver.FireChar('b');
  driver.FireChar('c');
  driver.FireMouse(1, 0, 0, 0);
  driver.FireChar('d');
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"focus", "char 98", "char 99", "unfocus"}));
}

// Under a proxy the real driver makes characters of every key from the
// first frame on, whatever the game's switch says: the window thread runs
// a frame behind the game, so a driver switched with the focus would make
// none of the keys typed in the frame of the focusing click.
TEST_F(ProxyInput, TheDriverTranslatesEveryKeyUnderAProxy) {
  proxy.ProcessInput(0);
  proxy.EnableCharEvents(0);
  proxy.EnableCharEvents(1);
  proxy.EnableCharEvents(0);
  proxy.ProcessInput(0);
  Replayed();
  EXPECT_EQ(driver.CallsNamed("EnableCharEvents"), std::vector<std::string>(4, "EnableCharEvents(1)"));
  // A driver bound anew (a mode switch) is asked again.
  supervisortest::BindProxy(proxy, driver);
  proxy.ProcessInput(0);
  Replayed();
  EXPECT_EQ(driver.CallsNamed("EnableCharEvents"), std::vector<std::string>{"EnableCharEvents(1)"});
}

TEST_F(ProxyInput, AQuitAnswersZeroAndDeliversNothing) {
  driver.FireKey(1, 1, 0);
  driver.Answer("PumpMessages", int64_t{0});
  EXPECT_EQ(proxy.PumpMessages(0), 0);
  driver.ClearCalls();
  EXPECT_EQ(proxy.ProcessInput(0), 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(driver.Calls().empty());
}

TEST_F(ProxyInput, AnotherProxyEmptiesTheQueues) {
  driver.FireKey(1, 1, 0);
  GKGL_Proxy other;
  EXPECT_TRUE(Delivered().empty());
}

TEST(GKGLProxyThreads, InputQueuedOnTheWindowThreadArrivesInOrder) {
  RecordingGKGL driver;
  GKGL_Proxy proxy;
  supervisortest::BindProxy(proxy, driver);
  struct Received {
    std::vector<int32_t> keys;
    std::atomic<int> count{0};
  } received;
  proxy.SetKeyCallback(
      [](int32_t k, int32_t, int32_t, void* u) {
        auto* r = static_cast<Received*>(u);
        r->keys.push_back(k);
        r->count.store(static_cast<int>(r->keys.size()), std::memory_order_release);
      },
      &received);
  constexpr int kEvents = 3000;
  std::atomic<bool> stop{false};
  // The window thread stays less than a queue ahead of the game thread.
  std::thread window([&] {
    for (int i = 0; i < kEvents && !stop.load(); ++i) {
      for (uint64_t spins = 0; i - received.count.load(std::memory_order_acquire) >= 200 && !stop.load(); ++spins)
        std::this_thread::yield();
      driver.FireKey(i, 1, 0);
    }
  });
  for (uint64_t spins = 0; spins < 100000000 && received.count.load() < kEvents; ++spins) proxy.ProcessInput(0);
  stop.store(true);
  window.join();
  ASSERT_EQ(received.keys.size(), static_cast<size_t>(kEvents));
  for (int i = 0; i < kEvents; ++i) ASSERT_EQ(received.keys[i], i);
  proxy.LeaveRecordLock();
}

}  // namespace
