// One table of input scenarios, run against both back ends: injected into
// the headless one, typed and clicked through the X server for the X11 one.
// Both must give the program the same messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/message.h"
#include "platform/windowinput.h"
#include "x11fixture.h"

namespace {

using namespace plat;
using wintest::Recorder;

// The window every scenario runs in: client area at (100, 50), 640 x 480.
constexpr int32_t kLeft = 100;
constexpr int32_t kTop = 50;

enum class Act { kKey, kMove, kButton, kWheel, kClose };

// One user action, in client coordinates. A wheel direction of -1 is stored in the unsigned value
// as 0xFFFFFFFF, and the drivers cast it back to a signed number before use.
struct Step {
  Act act;
  uint32_t value = 0;  // the key, the button (MouseButton), the wheel direction (+1 / -1)
  bool down = false;
  int32_t x = 0;  // client point of mouse steps
  int32_t y = 0;
};

Step Key(uint32_t vk, bool down) { return Step{Act::kKey, vk, down}; }
Step Move(int32_t x, int32_t y) { return Step{Act::kMove, 0, false, x, y}; }
// The button's enum value is kept as a plain number. The X11 driver uses it as an index into its
// button table, so the order of MouseButton matters there.
Step Button(MouseButton b, bool down, int32_t x, int32_t y) {
  return Step{Act::kButton, static_cast<uint32_t>(b), down, x, y};
}
Step Wheel(int notch, int32_t x, int32_t y) { return Step{Act::kWheel, static_cast<uint32_t>(notch), false, x, y}; }
Step Close() { return Step{Act::kClose}; }

// A message the procedure must see; lParam is compared under the mask
// (key messages: the Alt, previous-state and release bits).
struct Expect {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam = 0;
  uint64_t lParamMask = 0;
};
// Bits 29, 30 and 31 only. The repeat count and scan code in the lower bits are left out of the
// comparison.
constexpr uint64_t kKeyBits = 0xE0000000u;
constexpr intptr_t kAlt = 1 << 29;
constexpr intptr_t kWasDown = 1 << 30;
// A release sets bit 31 and also bit 30, because a key being released was down before.
constexpr intptr_t kUp = static_cast<intptr_t>(0xC0000000u);
Expect KeyMsg(uint32_t m, uintptr_t vk, intptr_t bits) { return Expect{m, vk, bits, kKeyBits}; }
// With a mask of 0 the lParam of a character message is not compared. The cast keeps a char above
// 127 from turning into a huge wParam.
Expect Char(uint32_t m, char c) { return Expect{m, static_cast<unsigned char>(c)}; }
// The low 32 bits hold both coordinates, x in the low word and y in the high one, so the mask
// covers the whole point.
Expect Mouse(uint32_t m, uintptr_t wParam, int32_t x, int32_t y) {
  return Expect{m, wParam, MakeLParam(x, y), 0xFFFFFFFFu};
}

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  // Keeps side effects out of the comparison. The X11 driver moves the pointer before each click,
  // for instance, and those moves must not count in a button scenario.
  std::set<uint32_t> watched;  // the messages compared; others are ignored
  std::vector<Expect> expected;
};

const std::set<uint32_t> kKeyMessages{WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR};
const std::set<uint32_t> kButtons{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                  WM_MBUTTONDOWN, WM_MBUTTONUP, WM_XBUTTONDOWN, WM_XBUTTONUP};

// Builds the table both back ends run. Control with C types 0x03, since C is the third letter. A
// wheel step at client point (7, 8) is expected at screen point (107, 58), because that message
// carries screen coordinates. An empty expected list, as for Control with Alt, means that none of
// the watched messages may appear. A test for close looks at the first step only, so a close
// belongs at the start of its scenario.
std::vector<Scenario> Table() {
  return {
      {"letter",
       {Key('A', true), Key('A', false)},
       kKeyMessages,
       {KeyMsg(WM_KEYDOWN, 'A', 0), Char(WM_CHAR, 'a'), KeyMsg(WM_KEYUP, 'A', kUp)}},
      {"shift_one",
       {Key(VK_SHIFT, true), Key('1', true), Key('1', false), Key(VK_SHIFT, false)},
       kKeyMessages,
       {KeyMsg(WM_KEYDOWN, VK_SHIFT, 0), KeyMsg(WM_KEYDOWN, '1', 0), Char(WM_CHAR, '!'), KeyMsg(WM_KEYUP, '1', kUp),
        KeyMsg(WM_KEYUP, VK_SHIFT, kUp)}},
      {"function_key",
       {Key(VK_F1, true), Key(VK_F1, false)},
       kKeyMessages,
       {KeyMsg(WM_KEYDOWN, VK_F1, 0), KeyMsg(WM_KEYUP, VK_F1, kUp)}},
      {"held_key_repeats",
       {Key('Q', true), Key('Q', true), Key('Q', true), Key('Q', false)},
       kKeyMessages,
       {KeyMsg(WM_KEYDOWN, 'Q', 0), Char(WM_CHAR, 'q'), KeyMsg(WM_KEYDOWN, 'Q', kWasDown), Char(WM_CHAR, 'q'),
        KeyMsg(WM_KEYDOWN, 'Q', kWasDown), Char(WM_CHAR, 'q'), KeyMsg(WM_KEYUP, 'Q', kUp)}},
      {"alt_enter",
       {Key(VK_MENU, true), Key(VK_RETURN, true), Key(VK_RETURN, false), Key(VK_MENU, false)},
       kKeyMessages,
       {KeyMsg(WM_SYSKEYDOWN, VK_MENU, kAlt), KeyMsg(WM_SYSKEYDOWN, VK_RETURN, kAlt), Char(WM_SYSCHAR, '\r'),
        KeyMsg(WM_SYSKEYUP, VK_RETURN, kAlt | kUp), KeyMsg(WM_SYSKEYUP, VK_MENU, kAlt | kUp)}},
      {"control_letter",
       {Key(VK_CONTROL, true), Key('C', true), Key('C', false), Key(VK_CONTROL, false)},
       kKeyMessages,
       {KeyMsg(WM_KEYDOWN, VK_CONTROL, 0), KeyMsg(WM_KEYDOWN, 'C', 0), Char(WM_CHAR, 0x03), KeyMsg(WM_KEYUP, 'C', kUp),
        KeyMsg(WM_KEYUP, VK_CONTROL, kUp)}},
      {"control_alt_types_nothing",
       {Key(VK_CONTROL, true), Key(VK_MENU, true), Key('A', true), Key('A', false), Key(VK_MENU, false),
        Key(VK_CONTROL, false)},
       {WM_CHAR, WM_SYSCHAR, WM_SYSKEYDOWN},
       {}},
      {"editing_keys",
       {Key(VK_BACK, true), Key(VK_BACK, false), Key(VK_ESCAPE, true), Key(VK_ESCAPE, false), Key(VK_DELETE, true),
        Key(VK_DELETE, false), Key(VK_LEFT, true), Key(VK_LEFT, false), Key(VK_OEM_2, true), Key(VK_OEM_2, false)},
       {WM_KEYDOWN, WM_CHAR},
       {KeyMsg(WM_KEYDOWN, VK_BACK, 0), Char(WM_CHAR, '\b'), KeyMsg(WM_KEYDOWN, VK_ESCAPE, 0), Char(WM_CHAR, 0x1B),
        KeyMsg(WM_KEYDOWN, VK_DELETE, 0), KeyMsg(WM_KEYDOWN, VK_LEFT, 0), KeyMsg(WM_KEYDOWN, VK_OEM_2, 0),
        Char(WM_CHAR, '/')}},
      {"mouse_move", {Move(30, 40)}, {WM_MOUSEMOVE}, {Mouse(WM_MOUSEMOVE, 0, 30, 40)}},
      {"buttons",
       {Button(MouseButton::kLeft, true, 10, 20), Button(MouseButton::kLeft, false, 10, 20),
        Button(MouseButton::kRight, true, 10, 20), Button(MouseButton::kRight, false, 10, 20),
        Button(MouseButton::kMiddle, true, 10, 20), Button(MouseButton::kMiddle, false, 10, 20),
        Button(MouseButton::kExtra1, true, 10, 20), Button(MouseButton::kExtra1, false, 10, 20),
        Button(MouseButton::kExtra2, true, 10, 20), Button(MouseButton::kExtra2, false, 10, 20)},
       kButtons,
       {Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 10, 20), Mouse(WM_LBUTTONUP, 0, 10, 20),
        Mouse(WM_RBUTTONDOWN, MK_RBUTTON, 10, 20), Mouse(WM_RBUTTONUP, 0, 10, 20),
        Mouse(WM_MBUTTONDOWN, MK_MBUTTON, 10, 20), Mouse(WM_MBUTTONUP, 0, 10, 20),
        Mouse(WM_XBUTTONDOWN, MakeWParam(MK_XBUTTON1, XBUTTON1), 10, 20),
        Mouse(WM_XBUTTONUP, MakeWParam(0, XBUTTON1), 10, 20),
        Mouse(WM_XBUTTONDOWN, MakeWParam(MK_XBUTTON2, XBUTTON2), 10, 20),
        Mouse(WM_XBUTTONUP, MakeWParam(0, XBUTTON2), 10, 20)}},
      {"shift_click",
       {Key(VK_SHIFT, true), Button(MouseButton::kLeft, true, 5, 6), Button(MouseButton::kLeft, false, 5, 6),
        Key(VK_SHIFT, false)},
       kButtons,
       {Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 5, 6), Mouse(WM_LBUTTONUP, MK_SHIFT, 5, 6)}},
      {"wheel_notches",
       {Wheel(+1, 7, 8), Wheel(-1, 7, 8)},
       {WM_MOUSEWHEEL},
       // Screen coordinates.
       {Mouse(WM_MOUSEWHEEL, MakeWParam(0, WHEEL_DELTA), kLeft + 7, kTop + 8),
        Mouse(WM_MOUSEWHEEL, MakeWParam(0, -WHEEL_DELTA), kLeft + 7, kTop + 8)}},
      {"close", {Close()}, {WM_CLOSE, WM_DESTROY}, {Expect{WM_CLOSE, 0}, Expect{WM_DESTROY, 0}}},
  };
}

// Becomes part of the test's name, so each scenario name must be unique and made of letters,
// digits and underscores.
std::string NameOf(const testing::TestParamInfo<Scenario>& info) { return info.param.name; }
// Found by GoogleTest through the argument's type; it prints the name instead of the raw bytes of
// the struct.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// What a back end's user does.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual void Do(const Step& step, WindowHandle window) = 0;
  // Everything done so far has reached the program's queue.
  virtual void Finish() = 0;
};

// True for a key-down whose previous-state bit is set. The first press of a key has that bit clear
// and is not a repeat.
bool IsRepeat(const Expect& e) {
  return (e.message == WM_KEYDOWN || e.message == WM_SYSKEYDOWN) && (static_cast<uint64_t>(e.lParam) & kWasDown);
}

// A held key repeats at the pace of its source (once per injection, or by
// the X server's clock): a run of repeats of one key, each with its
// character, counts as one.
std::vector<Expect> CollapseRepeats(const std::vector<Expect>& in) {
  // For Q held through two repeats the input is down, q, repeat, q, repeat, q, up. The first
  // repeat is kept, since the press before it is not a repeat; the second matches the kept one and
  // is dropped with its q. Five messages remain, and ten repeats would give the same five.
  std::vector<Expect> out;
  for (size_t i = 0; i < in.size(); ++i) {
    // The bounds check comes first because the last message has nothing after it.
    const bool charFollows = i + 1 < in.size() && (in[i + 1].message == WM_CHAR || in[i + 1].message == WM_SYSCHAR);
    if (IsRepeat(in[i])) {
      // The last repeat kept, before its character if it had one.
      const size_t back = (!out.empty() && (out.back().message == WM_CHAR || out.back().message == WM_SYSCHAR)) ? 2 : 1;
      // Keeps the index from wrapping below zero when the output holds fewer messages than the
      // step back needs.
      if (out.size() >= back) {
        const Expect& last = out[out.size() - back];
        if (IsRepeat(last) && last.wParam == in[i].wParam && last.message == in[i].message) {
          // Skips the dropped repeat's character too; left in, it would stand as an extra
          // character that no key-down explains.
          if (charFollows) ++i;
          continue;
        }
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

// What the window's procedure saw of the scenario's messages.
std::vector<Expect> Watched(const Scenario& s, WindowHandle w) {
  std::vector<Expect> all;
  for (const wintest::Seen& m : Recorder::All()) {
    // The mask stays 0 because Compare reads masks from the expected side only.
    if (m.window == w && s.watched.count(m.message)) all.push_back(Expect{m.message, m.wParam, m.lParam, 0});
  }
  return CollapseRepeats(all);
}

void Compare(const Scenario& s, WindowHandle w) {
  const std::vector<Expect> seen = Watched(s, w);
  // Collapsed in the same way as the seen messages, otherwise a held key could never match in
  // number.
  const std::vector<Expect> expected = CollapseRepeats(s.expected);
  std::string got;
  for (const Expect& m : seen) {
    char line[64];
    std::snprintf(line, sizeof line, " %04x/%02lx/%08lx", m.message, static_cast<unsigned long>(m.wParam),
                  static_cast<unsigned long>(m.lParam) & 0xFFFFFFFFul);
    got += line;
  }
  // Stops this function on a difference in length, so the loop below can index both lists by i.
  // The text shows each message as message/wParam/lParam in hexadecimal.
  ASSERT_EQ(seen.size(), expected.size()) << "seen:" << got;
  for (size_t i = 0; i < seen.size(); ++i) {
    const Expect& e = expected[i];
    SCOPED_TRACE("message " + std::to_string(i));
    EXPECT_EQ(seen[i].message, e.message);
    EXPECT_EQ(seen[i].wParam, e.wParam);
    // Both sides are masked, so a mask of 0 accepts any lParam, and differences above bit 31 from
    // sign extension never count.
    EXPECT_EQ(static_cast<uint64_t>(seen[i].lParam) & e.lParamMask, static_cast<uint64_t>(e.lParam) & e.lParamMask);
  }
}

// Runs the steps, then pumps as MainWindowProc's loop does until the
// expected messages are there (a close ends with WM_QUIT).
template <typename Pumper>
void RunScenario(const Scenario& s, WindowHandle w, Driver& driver, Pumper pumpUntil) {
  // Must be set before the steps run: after a close, both Run tests expect a quit to follow
  // WM_DESTROY.
  Recorder::s_quitOnDestroy = true;
  for (const Step& step : s.steps) driver.Do(step, w);
  driver.Finish();
  const size_t wanted = CollapseRepeats(s.expected).size();
  // Waits for a number of messages, not for the right ones, so a wrong message also ends the wait
  // and Compare then reports it.
  pumpUntil([&] { return Watched(s, w).size() >= wanted; });
  Compare(s, w);
}

// The fixture is its own driver: Run passes *this to RunScenario, which calls back into Do for
// each step.
class HeadlessScenario : public wintest::WindowFixture, public testing::WithParamInterface<Scenario>, public Driver {
 protected:
  void Do(const Step& step, WindowHandle w) override {
    switch (step.act) {
      case Act::kKey:
        // A second key-down without a release is injected as it stands, which is how a held key
        // repeats here.
        InjectKey(w, step.value, step.down);
        break;
      case Act::kMove:
        InjectMouseMove(w, step.x, step.y);
        break;
      case Act::kButton:
        InjectMouseButton(w, static_cast<MouseButton>(step.value), step.down, step.x, step.y);
        break;
      case Act::kWheel:
        // Brings the stored direction back to +1 or -1 and scales it to one notch.
        InjectMouseWheel(w, static_cast<int32_t>(step.value) * WHEEL_DELTA, step.x, step.y);
        break;
      case Act::kClose:
        InjectCloseRequest(w);
        break;
    }
  }
  // Empty because the injected input has no server to travel through; the pump that follows is
  // enough.
  void Finish() override {}
};

TEST_P(HeadlessScenario, Run) {
  // The position matters, since the expected wheel coordinates are worked out from kLeft and kTop.
  WindowHandle w = Create(WS_POPUP | WS_VISIBLE, kLeft, kTop, 640, 480);
  ASSERT_NE(w, 0u);
  Pump();
  // Cleared after the pump, so that messages from creating the window are not taken for the
  // scenario's.
  Recorder::Clear();
  // A single pump handles all that was injected. If messages are still lacking afterwards, Compare
  // fails instead of waiting longer.
  RunScenario(GetParam(), w, *this, [this](const std::function<bool()>& done) {
    Pump();
    return done();
  });
  if (GetParam().steps[0].act == Act::kClose) {
    EXPECT_TRUE(m_quit);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HeadlessScenario, testing::ValuesIn(Table()), NameOf);

// The same steps as a user at the X server does them.
class X11Scenario : public wintest::X11Fixture, public testing::WithParamInterface<Scenario>, public Driver {
 protected:
  void Do(const Step& step, WindowHandle w) override {
    // X button numbers of left, right, middle, extra 1, extra 2.
    static constexpr unsigned kButtonNumbers[] = {1, 3, 2, 8, 9};
    switch (step.act) {
      case Act::kKey:
        // The key is already down at the server, so no second press is sent; the server's own
        // repeat is awaited instead.
        if (step.down && m_held.count(step.value)) {
          WaitForRepeat(step.value);
          break;
        }
        if (step.down) {
          m_held.insert(step.value);
        } else {
          m_held.erase(step.value);
        }
        PeerKey(step.value, step.down);
        break;
      case Act::kMove:
        // The peer moves in screen coordinates: client point (30, 40) becomes (130, 90).
        PeerMoveTo(kLeft + step.x, kTop + step.y);
        break;
      case Act::kButton:
        // An X button event happens wherever the pointer is, so the pointer has to be moved there
        // before the press.
        PeerMoveTo(kLeft + step.x, kTop + step.y);
        PeerButton(kButtonNumbers[step.value], step.down);
        break;
      case Act::kWheel: {
        // X reports the wheel as buttons, 4 for up and 5 for down, and one press with its release
        // is one notch.
        const unsigned button = static_cast<int32_t>(step.value) > 0 ? 4 : 5;
        PeerMoveTo(kLeft + step.x, kTop + step.y);
        PeerButton(button, true);
        PeerButton(button, false);
        break;
      }
      case Act::kClose:
        PeerClose(w);
        break;
    }
  }
  // The input passes through the X server, so it must have arrived before the program's messages
  // are counted.
  void Finish() override { Settle(); }

  // A held key repeats by the server's own clock: one more key-down.
  void WaitForRepeat(uint32_t vk) {
    Settle();
    // Counts WM_KEYDOWN only, which suits the table, where the held key repeats without Alt.
    auto downs = [vk] {
      size_t n = 0;
      for (const wintest::Seen& m : Recorder::All()) n += (m.message == WM_KEYDOWN && m.wParam == vk) ? 1 : 0;
      return n;
    };
    Pump();
    // Taken after settling and pumping, so that the first press and any repeats already delivered
    // are included and only a new one ends the wait. More than one may arrive by then, which
    // CollapseRepeats evens out.
    const size_t before = downs();
    EXPECT_TRUE(PumpUntil([&] { return downs() > before; })) << "the held key did not repeat";
  }

  // Keys pressed and not yet released by this scenario; Do uses it to tell a first press from a
  // repeat.
  std::set<uint32_t> m_held;
};

TEST_P(X11Scenario, Run) {
  WindowHandle w = CreateShown(WS_POPUP | WS_VISIBLE, kLeft, kTop, 640, 480);
  ASSERT_NE(w, 0u);
  // Unlike the headless run, this keeps pumping until the messages arrive, since the server
  // delivers them in its own time.
  RunScenario(GetParam(), w, *this, [this](const std::function<bool()>& done) { return PumpUntil(done); });
  if (GetParam().steps[0].act == Act::kClose) {
    // RunScenario may return as soon as WM_DESTROY is recorded, before the quit has been read, so
    // pumping goes on until the quit is seen.
    EXPECT_TRUE(PumpUntil([this] { return m_quit; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, X11Scenario, testing::ValuesIn(Table()), NameOf);

}  // namespace
