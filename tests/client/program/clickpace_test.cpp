// Compiled on its own: the X11 headers define names (KeyCode, None, Bool) that the engine uses too.
// A player's clicks at a person's pace in the program's window, made
// through the X server: a button and then a text, or one list row and then
// the next, 150-400 ms apart or both in one frame, and keys typed right
// after. The second press is a click of its own where it lands: the text
// takes the keyboard and every key typed, the first one included, and the
// row is selected, not activated. Two presses at one spot within half a
// second stay a double click. One run plays every trial in turn; its
// script asks for each one ("pair ..." lines in the virtual screen's
// points) and judges it itself ("TRIAL name ok").
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/client/program/sampledata.h"
#include "tests/client/program/talkingrun.h"
#include "tests/support/tempdir.h"

// Last: Xlib's macros would clash with the names above.
#include "tests/client/program/xwindow.h"

namespace {

// Each trial: a click on "first", the pointer carried to "second" and a
// click there, keys typed; then the script looks at what the clicks did.
// "hold" trials ask for both clicks and the keys while the script holds
// its frame, so that all of them reach the game in one frame; "slow"
// trials run at about five frames a second.
constexpr const char* kScript = R"(
function GameLog(text) io.write(tostring(text), '\n') io.flush() end
local frame, step, trial, asked, waitUntil = 0, 0, 0, nil, 0
local focus, doubles, clicks, actions = 0, 0, 0, {}
iup.dblclickhandler = function() doubles = doubles + 1 return 1 end
local button = iup.button{title = 'Go', rastersize = '280x60', action = function() clicks = clicks + 1 end}
local text = iup.text{value = '', rastersize = '300x40', getfocus_cb = function() focus = focus + 1 end}
local other = iup.text{value = '', rastersize = '300x40'}
local list = iup.list{['1'] = 'alpha', ['2'] = 'beta', ['3'] = 'gamma', rastersize = '300x120',
  action = function(self, t, item, state) if state ~= 0 then actions[#actions + 1] = item .. ':' .. state end end}
local host = iup.dialog{iup.vbox{button, other, text, list}; title = 'pace', rastersize = '480x400'}
iup.ShowXY(host.handle, 100, 100)
local function centre(e)
  return math.floor(tonumber(e.x) + tonumber(e.w) / 2), math.floor(tonumber(e.y) + tonumber(e.h) / 2)
end
local function row(n) return math.floor(tonumber(list.x) + 100), math.floor(tonumber(list.y) + 12 + 24 * (n - 1)) end
local trials = {
  {'button then text in one frame', 'text', 0, 'hold'},
  {'button then text 150 ms apart', 'text', 150},
  {'button then text 400 ms apart', 'text', 400},
  {'button then text 150 ms apart at five frames a second', 'text', 150, 'slow'},
  {'row then row in one frame', 'list', 0, 'hold'},
  {'row then row 250 ms apart', 'list', 250},
  {'one spot twice in one frame', 'same', 0, 'hold'},
}
local before
-- Whether a trial's input has all arrived as it should; a trial that has
-- not is judged once the time for it is up, however busy the machine.
local function settled(t)
  if t[2] == 'text' then return text.value == 'abc' end
  return #actions >= (t[2] == 'list' and 2 or 3)
end
local function judge(t)
  local kind = t[2]
  if kind == 'text' then
    if clicks ~= before.clicks + 1 then return 'the button took ' .. (clicks - before.clicks) .. ' clicks' end
    if doubles ~= before.doubles then return 'the text took a double click' end
    if focus ~= before.focus + 1 then return 'the text took the focus ' .. (focus - before.focus) .. ' times' end
    if text.value ~= 'abc' then return "the text holds '" .. tostring(text.value) .. "', the other '" ..
      tostring(other.value) .. "'" end
    return nil
  end
  local got = table.concat(actions, ' ')
  -- A row clicked once is selected (state 1); a double click activates it
  -- (state 2) between the selections of its two releases.
  local want = kind == 'list' and '1:1 2:1' or '3:1 3:2 3:1'
  if got ~= want then return 'the list heard ' .. got end
  return nil
end
function OnIdle()
  frame = frame + 1
  local t = trials[trial]
  if t and t[4] == 'slow' and asked then
    local until_ = os.clock() + 0.2
    while os.clock() < until_ do end
  end
  if frame < 10 then return end
  if asked then
    -- The test says it is done by the file of the trial's number.
    local done = io.open('pace.' .. trial)
    if not done then return end
    done:close()
    asked = nil
    waitUntil = gkmisc.GetGameTime() + 10000
    return
  end
  -- A frame or two more, then what came is judged; a trial whose input has
  -- not all come waits up to ten seconds for it.
  if t and not (settled(t) and gkmisc.GetGameTime() >= waitUntil - 9700) and gkmisc.GetGameTime() < waitUntil then
    return
  end
  if t then
    local fault = judge(t)
    io.write('TRIAL ' .. t[1] .. (fault and (' FAIL: ' .. fault) or ' ok') .. '\n')
    io.flush()
  end
  trial = trial + 1
  t = trials[trial]
  if not t then io.write('TRIALS DONE\n') io.flush() Game.Quit() return end
  text.value, other.value, actions = '', '', {}
  before = {clicks = clicks, doubles = doubles, focus = focus}
  local x1, y1, x2, y2, keys
  if t[2] == 'text' then
    x1, y1 = centre(button)
    x2, y2 = centre(text)
    keys = 'abc'
  elseif t[2] == 'list' then
    x1, y1 = row(1)
    x2, y2 = row(2)
  else
    x1, y1 = row(3)
    x2, y2 = x1, y1
  end
  -- The keyboard goes to the other text first, so that keys the clicked
  -- text misses show there.
  local ox, oy = centre(other)
  asked = true
  io.write(string.format('pair %d %d %d %d %d %d %d %d %s %s\n', trial, ox, oy, x1, y1, x2, y2, t[3], keys or '-',
    t[4] == 'hold' and 'hold' or 'run'))
  io.flush()
  if t[4] == 'hold' then io.read() end
end
)";

bool HaveDisplay() {
  const char* name = std::getenv("DISPLAY");
  return name && *name;
}

// Where a point of the virtual screen shows in the program's window now.
programtest::WindowPoint Where(Display* display, Window window, int x, int y) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  return programtest::FromVirtual(programtest::LetterboxOf(attributes.width, attributes.height), x, y);
}

// The pointer carried from one point to the other over a few moves, as a
// hand carries it.
void Carry(Display* display, Window window, programtest::WindowPoint from, programtest::WindowPoint to) {
  for (int i = 1; i <= 4; ++i) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), from.x + (to.x - from.x) * i / 4,
                          from.y + (to.y - from.y) * i / 4, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, 0);
  }
  XSync(display, False);
}

TEST(ClickPace, X11ASecondClickElsewhereIsAClickThereAndTheKeysAfterItReachWhatItFocused) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  kestest::TempDir folder;
  const std::string data = folder.file("data");
  ASSERT_EQ(programtest::MakeSampleData(data, true), 0);
  folder.write("data/ko/ko.lua", kScript);
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  ASSERT_NE(display, nullptr);
  programtest::TalkingRun run(data, data + "/errors.log");
  ASSERT_GT(run.Pid(), 0);

  int pairs = 0;
  for (std::string line; run.NextLine("pair ", line);) {
    int trial = 0, ox = 0, oy = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, gap = 0;
    char keys[16] = {}, pace[8] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "pair %d %d %d %d %d %d %d %d %15s %7s", &trial, &ox, &oy, &x1, &y1, &x2, &y2,
                          &gap, keys, pace),
              10)
        << line;
    // A held frame: the script waits for the answer on its input.
    const bool hold = std::string(pace) == "hold";
    const Window window =
        programtest::FindWindowNamed(display, DefaultRootWindow(display), programtest::kWindowCaption);
    ASSERT_NE(window, 0u) << run.Seen();
    // The keyboard to the other text, a second before the pair.
    const programtest::WindowPoint otherPoint = Where(display, window, ox, oy);
    EXPECT_TRUE(programtest::ClickAt(display, window, otherPoint.x, otherPoint.y)) << "the X server fakes no input";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const programtest::WindowPoint first = Where(display, window, x1, y1);
    const programtest::WindowPoint second = Where(display, window, x2, y2);
    Carry(display, window, otherPoint, first);
    programtest::ClickAt(display, window, first.x, first.y);
    // A person's pause between two clicks (none when both go in one frame).
    if (gap > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap));
    Carry(display, window, first, second);
    programtest::ClickAt(display, window, second.x, second.y);
    if (std::string(keys) != "-") programtest::TypeText(display, keys);
    ++pairs;
    std::ofstream(data + "/pace." + std::to_string(trial)) << "done\n";
    if (hold) {
      // The held frame lasts a while longer, as a slow frame does: the
      // window's side takes the events meanwhile, and the game gets them
      // all in its next frame.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_TRUE(run.Answer());
    }
  }
  const int status = run.Wait();
  XCloseDisplay(display);
  const std::string& seen = run.Seen();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const char* trial :
       {"button then text in one frame", "button then text 150 ms apart", "button then text 400 ms apart",
        "button then text 150 ms apart at five frames a second", "row then row in one frame",
        "row then row 250 ms apart", "one spot twice in one frame"})
    EXPECT_NE(seen.find(std::string("TRIAL ") + trial + " ok\n"), std::string::npos) << trial << "\n" << seen;
  EXPECT_NE(seen.find("TRIALS DONE\n"), std::string::npos) << seen;
  EXPECT_EQ(pairs, 7);
}

}  // namespace
