// Pointer input for the game: button codes, the mouse-look accumulators and
// their smoothing, the mouse-look commands, head tracking and the scripts'
// touch regions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/input/inputcodes.h"
#include "client/input/inputmanager.h"
#include "gk/gameclock.h"
#include "gk/inifile.h"
#include "platform/clock.h"
#include "tests/client/clienttest.h"
#include "tests/support/tempdir.h"

namespace {

using testing::ElementsAre;

// A command that keeps every value it is invoked with.
class Probe : public BaseEvent {
 public:
  explicit Probe(const char* name) : BaseEvent(name, kCommand) {}
  void Invoke(int value, const CommandArgs&) override { values.push_back(value); }
  std::vector<int> values;
};

class MouseLookTest : public clienttest::CommandTest {
 protected:
  // The platform clock is frozen before the InputManager exists, so that afterwards it moves by
  // just the milliseconds a test gives to Poll and the smoothing results are repeatable. What Init
  // prints is captured and dropped.
  void SetUp() override {
    CommandTest::SetUp();
    plat::FreezeClock(50000);
    m_clock = std::make_unique<GameClock>();
    m_clock->Reset(10000);
    g_game_clock = m_clock.get();
    testing::internal::CaptureStdout();
    m_input = std::make_unique<InputManager>();
    m_input->Init();
    testing::internal::GetCapturedStdout();
  }
  // A test may leave FocusTarget pointing at a dialog local to its body, which is gone by now, so
  // both targets are cleared first. The manager is then destroyed while g_game_clock still points
  // at a live clock.
  void TearDown() override {
    FocusTarget = nullptr;
    CaptureTarget = nullptr;
    m_input.reset();
    g_game_clock = nullptr;
    plat::ThawClock();
    CommandTest::TearDown();
  }
  // The probe is linked before it is handed back, because Bind and AddTouchRegion find commands by
  // name.
  Probe* AddProbe(const char* name) {
    auto* probe = new Probe(name);
    LinkCommand(probe);
    return probe;
  }
  // Steps the clock first, so the poll sees ms milliseconds gone since the one before.
  void Poll(uint32_t ms) {
    plat::StepClock(ms);
    m_input->Poll();
  }

  kestest::TempDir dir;
  // Declared after dir, so it is built once the directory exists and undone before dir is
  // destroyed. The relative config.ini of the tests lands in there.
  kestest::ScopedChdir chdir{dir.path()};
  std::unique_ptr<GameClock> m_clock;
  std::unique_ptr<InputManager> m_input;
};

// Without mouse look a motion replaces the last one, and with it the motions are summed. The
// expected numbers fit a divisor of 1080: 216 / 1080 = 0.2 alone, but 108 / 1080 + 216 / 1080 =
// 0.3 summed.
TEST_F(MouseLookTest, MotionAddsUpOnlyWithMouseLook) {
  m_input->SetMouseLook(false);
  m_input->HandleMouseMove(108, 54, 0);
  m_input->HandleMouseMove(216, -108, 0);
  EXPECT_FLOAT_EQ(m_input->m_mouseX, 0.2f);
  EXPECT_FLOAT_EQ(m_input->m_mouseY, -0.1f);
  // The switch has to clear the accumulators. Otherwise the 0.2 left from above would be added to
  // the sum, giving 0.5 instead of 0.3.
  m_input->SetMouseLook(true);
  EXPECT_EQ(m_input->m_mouseX, 0.0f);
  m_input->HandleMouseMove(108, 54, 0);
  m_input->HandleMouseMove(216, -108, 0);
  EXPECT_FLOAT_EQ(m_input->m_mouseX, 0.3f);
  EXPECT_FLOAT_EQ(m_input->m_mouseY, -0.05f);
}

TEST_F(MouseLookTest, PollsSmoothTheAxesAndLosingTheFocusZeroesThemOnce) {
  Probe* x = AddProbe("lookx");
  Probe* y = AddProbe("looky");
  ASSERT_EQ(m_input->Bind(kMouseXCode, "lookx"), 1);
  ASSERT_EQ(m_input->Bind(kMouseYCode, "looky"), 1);
  m_input->m_invertFlags = 2;
  m_input->SetFocus();
  // A steady motion of 0.1 frame heights per 16 ms frame at sensitivity 3.
  const float close = 1.0f - std::pow(0.1f, 16.0f / 66.0f);
  // Nine tenths of the gap to the target closes in 66 ms, so a frame of 16 ms closes 1 -
  // 0.1^(16/66), about 0.427 of it.
  EXPECT_NEAR(close, 0.427f, 0.001f);
  float smoothed = 0;
  for (int frame = 0; frame < 5; ++frame) {
    m_input->m_mouseX = m_input->m_mouseY = 0.1f;
    Poll(16);
    // The target is 0.1 times the sensitivity of 3. The smoothed value starts at 0.3 * 0.427 =
    // 0.128, or 256 after scaling by 2000, then reaches 403 in the second frame and about 563 in
    // the fifth.
    smoothed += (0.3f - smoothed) * close;
    ASSERT_EQ(x->values.size(), static_cast<size_t>(frame + 1));
    // The tolerance of 1 absorbs the truncation to int, where a tiny float difference can tip the
    // result to the next whole number.
    EXPECT_NEAR(x->values.back(), static_cast<int>(smoothed * 2000), 1) << frame;
    EXPECT_NEAR(y->values.back(), -static_cast<int>(smoothed * 2000), 1) << frame;  // inverted
    EXPECT_EQ(m_input->m_mouseX, 0.0f);                                             // the accumulators start over
  }
  EXPECT_GT(x->values.back(), 500);

  class Dialog : public CmdTarget {
  } dialog;
  dialog.SetFocus();
  Poll(16);
  Poll(16);
  // Five frames gave five values. The two polls without the focus add a single 0 between them, so
  // a bound action is stopped once and then left alone.
  EXPECT_EQ(x->values.size(), 6u);
  EXPECT_EQ(x->values.back(), 0);
  EXPECT_EQ(y->values.back(), 0);
  // Input switched off: nothing is polled.
  m_input->SetFocus();
  m_input->m_inputEnabled = 0;
  Poll(16);
  EXPECT_EQ(x->values.size(), 6u);
}

TEST_F(MouseLookTest, ButtonCodesKeepTouchBitsAndDropTheRest) {
  // Released through themselves: no "-" twins.
  Probe* touch = AddProbe("+touch");
  Probe* left = AddProbe("+left");
  m_input->Bind(ParseInputCode("TOUCH2"), "+touch");
  m_input->Bind(ParseInputCode("LMBUTTON"), "+left");
  const struct {
    int32_t button;
    Probe* probe;
    int value;
  } rows[] = {{0x209, touch, kPressValue},
              {0x30209, touch, kPressValue},
              {0x208, touch, 0},
              {0x10009, left, kPressValue},
              {0x8, left, 0}};
  // Bit 0 tells a press from a release, as in 0x209 against 0x208. The 0x30000 in 0x30209 and the
  // 0x10000 in 0x10009 are dropped before the lookup, while 0x200 has to stay, or the touch would
  // not reach its own bind.
  for (const auto& row : rows) {
    EXPECT_EQ(m_input->HandleMouseButton(row.button, 0, 0, 0), 1);
    ASSERT_FALSE(row.probe->values.empty()) << std::hex << row.button;
    EXPECT_EQ(row.probe->values.back(), row.value) << std::hex << row.button;
    row.probe->values.clear();
  }
}

TEST_F(MouseLookTest, TheMouseLookCommandsSwitchAndSay) {
  m_input->SetMouseLook(false);
  for (const char* line : {"+MLook", "-MLook", "MLookToggle", "MLookToggle extra"}) ExecCommandLine(nullptr, line);
  // The match is exact: one line for each command, and none for the direct SetMouseLook call. An
  // extra argument to the toggle changes nothing.
  EXPECT_THAT(log.lines, ElementsAre("MouseLook On", "MouseLook Off", "MouseLook On", "MouseLook Off"));
  EXPECT_EQ(m_input->m_mouseLook, 0);
}

TEST_F(MouseLookTest, HeadTrackingDrivesTheHeadFlightActions) {
  m_input->SetFocus();
  m_input->EnableHeadFly(true);
  m_input->SetHeadFlySensitivity(1.0f, 1.0f, 0.5f);
  m_input->SetHeadFlyDeadzone(0.1f, 0.2f, 0.1f);
  const struct {
    float a0, a1, b1;
    int pitch, turn, roll;
  } rows[] = {
      {0.5f, 0, 0, 0, 888, 0},         // m = (0.5 - 0.1) / 0.9
      {2.0f, 0, 0, 0, 2000, 0},        // beyond 1 counts as 1
      {0, -0.05f, 0.05f, 0, 0, 0},     // inside the dead zones
      {0, 0.5f, -0.5f, 888, 0, -444},  // roll at half sensitivity
  };
  const float b0 = 0;
  for (const auto& row : rows) {
    const float a[2] = {row.a0, row.a1}, b[2] = {b0, row.b1};
    m_input->UpdateHeadFly(a, b);
    EXPECT_EQ(GetInputValue(49), row.pitch) << row.a0 << " " << row.a1;
    EXPECT_EQ(GetInputValue(48), row.turn) << row.a0 << " " << row.a1;
    EXPECT_EQ(GetInputValue(50), row.roll) << row.b1;
  }
  GKIniFuncs* ini = TheIniFuncs();
  // The file holds whole numbers: the sensitivity times 100, so 0.5 becomes 50, and the dead zone
  // times 1000, so 0.1 becomes 100.
  EXPECT_EQ(ini->GetInt("HeadFly", "sensitivityZ", 0, "config.ini"), 50);
  EXPECT_EQ(ini->GetInt("HeadFly", "deadzoneX", 0, "config.ini"), 100);
  EXPECT_EQ(ini->GetInt("HeadFly", "deadzoneZ", 0, "config.ini"), 100);
  EXPECT_EQ(ini->GetInt("HeadFly", "deadzoneY", -1, "config.ini"), -1);

  // A dead zone of 1 stays a finite divisor.
  m_input->SetHeadFlyDeadzone(1.0f, 1.0f, 1.0f);
  const float full[2] = {1.0f, 0}, rolled[2] = {0, 1.0f};
  m_input->UpdateHeadFly(full, rolled);
  EXPECT_EQ(GetInputValue(48), 2000);
  EXPECT_EQ(GetInputValue(50), 1000);

  // Suspended, unfocused or switched off: nothing runs.
  const float half[2] = {0.5f, 0.5f};
  m_input->m_headFlySuspended = 1;
  // Inputs of 0.5 lie inside the dead zones of 1, so an update that ran would bring the value to
  // 0. That it stays at 2000 shows that suspending skips the update and keeps the last value.
  m_input->UpdateHeadFly(half, half);
  EXPECT_EQ(GetInputValue(48), 2000);
  m_input->m_headFlySuspended = 0;
  class Dialog : public CmdTarget {
  } dialog;
  dialog.SetFocus();  // losing the focus zeroes them
  EXPECT_EQ(GetInputValue(48), 0);
  m_input->UpdateHeadFly(full, rolled);
  EXPECT_EQ(GetInputValue(48), 0);
  m_input->SetFocus();
  m_input->UpdateHeadFly(full, rolled);
  // Switching off zeroes the actions at once, without waiting for another update.
  m_input->EnableHeadFly(false);
  EXPECT_EQ(GetInputValue(48), 0);
  m_input->UpdateHeadFly(full, rolled);
  EXPECT_EQ(GetInputValue(48), 0);
}

TEST_F(MouseLookTest, RegionsKeepPriorityOrderAndReleaseWhenRemoved) {
  Probe* x = AddProbe("rx");
  Probe* y = AddProbe("ry");
  // Linked before the region is added, so that it can be found as the release twin of "+tap".
  AddProbe("-tap");
  Probe* tap = AddProbe("+tap");
  const float rect[4] = {0, 0, 10, 10};
  InputManager& in = *m_input;
  const int a =
      in.AddTouchRegion("rx", "ry", "+tap", true, false, true, false, true, 3, rect, 5, in.TouchRegions, true);
  const int b =
      in.AddTouchRegion("rx", nullptr, "Missing", false, true, false, true, false, 0, rect, 5, in.TouchRegions, true);
  const int c = in.AddTouchRegion(nullptr, nullptr, nullptr, false, false, false, false, false, 0, rect, 1,
                                  in.TrackpadRegions, true);
  const int d = in.AddTouchRegion(nullptr, nullptr, nullptr, false, false, false, false, false, 0, rect, 4,
                                  in.TouchRegions, false);
  // The ids are drawn from one sequence for both lists: c takes 2 although it goes to
  // TrackpadRegions.
  EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 1, 2, 3}));
  std::vector<int> order;
  for (const TouchRegion& region : in.TouchRegions) order.push_back(region.id);
  // Lower priority numbers come first, so d with 4 precedes a and b, which share 5 and keep the
  // order they were added in.
  EXPECT_EQ(order, std::vector<int>({d, a, b}));
  // Refers to region a inside the list, so it sees the changes made below but must not be used
  // once a is removed.
  const TouchRegion& first = *std::next(in.TouchRegions.begin());
  EXPECT_EQ(first.flags, kRegionInvertX | kRegionSpringX | kRegionBit6 | kRegionDisc);
  EXPECT_STREQ(first.releaseCommand->name, "-tap");
  EXPECT_EQ(std::next(in.TouchRegions.begin(), 2)->flags, kRegionInvertY | kRegionSpringY);  // no disc without Y

  in.ChangeTouchRegionDiscVisibility(-1, true);
  // An id of -1 sets the default rather than one region. Region b, which has no Y command, still
  // gets no disc.
  EXPECT_EQ(in.m_touchDiscDefault, 1);
  EXPECT_EQ(std::next(in.TouchRegions.begin(), 2)->flags & kRegionDisc, 0);
  in.ChangeTouchRegionDiscVisibility(a, false);
  EXPECT_EQ(first.flags & kRegionDisc, 0);
  const float moved[4] = {1, 2, 3, 4};
  EXPECT_TRUE(in.ChangeTouchRegionSize(a, in.TouchRegions, moved));
  EXPECT_EQ(first.y1, 4.0f);
  EXPECT_FALSE(in.ChangeTouchRegionSize(c, in.TouchRegions, moved));

  in.RemoveTouchRegion(c, in.TouchRegions, {});  // not in that list
  EXPECT_EQ(in.TrackpadRegions.size(), 1u);
  in.RemoveTouchRegion(a, in.TouchRegions, {});
  EXPECT_EQ(in.TouchRegions.size(), 2u);
  EXPECT_TRUE(tap->values.empty());  // the release is "-tap"
  // Exactly one 0 on each axis, sent by the removal of a. Adding the regions and the failed
  // removal of c sent nothing.
  EXPECT_THAT(x->values, ElementsAre(0));
  EXPECT_THAT(y->values, ElementsAre(0));
}

}  // namespace
