// Compiled on its own: the X11 headers define names (KeyCode, None, Bool) that the engine uses too.
// The wizard pattern in the program as players run it, answered with real
// clicks in its window: a modal box's button hides the box (or destroys
// it) and pops up the next box. Each next box waits for its own answer, the
// answer is the button pressed, and every popup returns once, innermost
// first. One run plays every row in turn; its script asks for each click
// ("click X Y" in the virtual screen's points, the middle of the button it
// means) and holds its frame until the test has made it through the X
// server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/client/program/sampledata.h"
#include "tests/client/program/talkingrun.h"
#include "tests/support/tempdir.h"

// Last: Xlib's macros would clash with the names above.
#include "tests/client/program/xwindow.h"

namespace {

// The rows, each a box1 whose button starts the chain, the buttons the
// player presses (handle names) and the returns the script must see.
constexpr const char* kScript = R"(
function GameLog(text) io.write(tostring(text)) io.flush() end
local frame, clicks, log = 0, 0, {}
local function returned(who, answer)
  log[#log + 1] = who .. ' returned ' .. tostring(answer) .. ' after ' .. clicks .. ' presses'
end
local function box(name, action)
  local b = iup.button{title = name, rastersize = '200x60', action = action}
  iup.SetHandle(name, b.handle)
  return iup.dialog{b; title = 'box ' .. name, rastersize = '240x100'}
end
local rows = {
  {'hidden, then a popup', function()
    local box2 = box('OK2', function() iup.Hide(iup.GetDialog(iup.GetHandle('OK2'))) end)
    return box('OK1', function(self) iup.Hide(iup.GetDialog(self.handle))
      returned('box2', iup.Popup(box2.handle, 700, 100)) end)
  end, {'OK1', 'OK2'}, {'box2 returned 0 after 2 presses', 'box1 returned 0 after 2 presses'}},
  {'hidden, then a message', function()
    return box('OK1', function(self) iup.Hide(iup.GetDialog(self.handle)) iup.Message('Next', 'the next step')
      returned('message', 0) end)
  end, {'OK1', 'IupMessageOkButton'}, {'message returned 0 after 2 presses', 'box1 returned 0 after 2 presses'}},
  {'hidden, then an alarm', function()
    return box('OK1', function(self) iup.Hide(iup.GetDialog(self.handle))
      returned('alarm', iup.Alarm('Next', 'Delete the ship?', 'Yes', 'No', 'Later')) end)
  end, {'OK1', 'IupAlarmButton2'}, {'alarm returned 2 after 2 presses', 'box1 returned 0 after 2 presses'}},
  {'hidden, then a text entry', function()
    return box('OK1', function(self) iup.Hide(iup.GetDialog(self.handle))
      returned('text', iup.GetText('Next', 'a name')) end)
  end, {'OK1', 'IupGetTextOkButton'}, {'text returned 1 after 2 presses', 'box1 returned 0 after 2 presses'}},
  {'destroyed, then a popup', function()
    local box2 = box('OK2', function() iup.Hide(iup.GetDialog(iup.GetHandle('OK2'))) end)
    return box('OK1', function(self) iup.Destroy(iup.GetDialog(self.handle))
      returned('box2', iup.Popup(box2.handle, 700, 100)) end)
  end, {'OK1', 'OK2'}, {'box2 returned 0 after 2 presses', 'box1 returned 0 after 2 presses'}},
  {'three boxes in a chain', function()
    local box3 = box('OK3', function() iup.Hide(iup.GetDialog(iup.GetHandle('OK3'))) end)
    local box2 = box('OK2', function(self) iup.Hide(iup.GetDialog(self.handle))
      returned('box3', iup.Popup(box3.handle, 1300, 100)) end)
    return box('OK1', function(self) iup.Hide(iup.GetDialog(self.handle))
      returned('box2', iup.Popup(box2.handle, 700, 100)) end)
  end, {'OK1', 'OK2', 'OK3'},
  {'box3 returned 0 after 3 presses', 'box2 returned 0 after 3 presses', 'box1 returned 0 after 3 presses'}},
  {'the same box popped again', function()
    local again = true
    return box('OK1', function(self) local d = iup.GetDialog(self.handle) iup.Hide(d)
      if again then again = false returned('box1 again', iup.Popup(d, 700, 100)) end end)
  end, {'OK1', 'OK1'}, {'box1 again returned 0 after 2 presses', 'box1 returned 0 after 2 presses'}},
}
local row, plan, step, lastClick = 0, nil, 1, 0
-- The player's side, each frame at any depth: the next button of the plan
-- is clicked once it is there and the frames since the last click let the
-- box that click opened be seen waiting.
local function player()
  if not plan or step > #plan or frame - lastClick < 20 then return end
  local h = iup.GetHandle(plan[step])
  if not h then return end
  local x, y = tonumber(iup.GetAttribute(h, 'X')), tonumber(iup.GetAttribute(h, 'Y'))
  local w, ht = tonumber(iup.GetAttribute(h, 'W')), tonumber(iup.GetAttribute(h, 'H'))
  if not (x and y and w and ht) or w <= 0 then return end
  step, lastClick, clicks = step + 1, frame, clicks + 1
  io.write('click ' .. math.floor(x + w / 2) .. ' ' .. math.floor(y + ht / 2) .. '\n')
  io.stdout:flush()
  io.read()
end
function OnIdle()
  frame = frame + 1
  player()
  if plan and frame - lastClick > 600 then
    io.write('ROW ' .. rows[row][1] .. ' STUCK\n')
    Game.Quit()
    return
  end
  if frame < 10 or plan then return end
  row = row + 1
  local r = rows[row]
  if not r then io.write('ROWS DONE\n') Game.Quit() return end
  log, clicks, step, lastClick, plan = {}, 0, 1, frame, r[3]
  local box1 = r[2]()
  iup.Popup(box1.handle, 100, 100)
  returned('box1', 0)
  plan = nil
  local got, want = table.concat(log, '; '), table.concat(r[4], '; ')
  io.write('ROW ' .. r[1] .. (got == want and ' ok' or (' FAIL: ' .. got)) .. '\n')
  io.stdout:flush()
end
)";

bool HaveDisplay() {
  const char* name = std::getenv("DISPLAY");
  return name && *name;
}

TEST(ModalChain, X11EachBoxOfAChainWaitsForItsOwnClickAndEveryPopupReturnsOnceInOrder) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  kestest::TempDir folder;
  const std::string data = folder.file("data");
  ASSERT_EQ(programtest::MakeSampleData(data, true), 0);
  folder.write("data/ko/ko.lua", kScript);
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  ASSERT_NE(display, nullptr);
  programtest::TalkingRun run(data, data + "/errors.log");
  ASSERT_GT(run.Pid(), 0);

  // Each "click X Y" line: the click made where that point shows in the
  // window's letterbox, then the script let go on.
  int clicks = 0;
  for (std::string line; run.NextLine("click ", line);) {
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "click %d %d", &x, &y), 2) << line;
    const Window window =
        programtest::FindWindowNamed(display, DefaultRootWindow(display), programtest::kWindowCaption);
    ASSERT_NE(window, 0u) << run.Seen();
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    const programtest::WindowPoint point =
        programtest::FromVirtual(programtest::LetterboxOf(attributes.width, attributes.height), x, y);
    EXPECT_TRUE(programtest::ClickAt(display, window, point.x, point.y)) << "the X server fakes no input";
    ++clicks;
    ASSERT_TRUE(run.Answer());
  }
  const int status = run.Wait();
  XCloseDisplay(display);
  const std::string& seen = run.Seen();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const char* row : {"hidden, then a popup", "hidden, then a message", "hidden, then an alarm",
                          "hidden, then a text entry", "destroyed, then a popup", "three boxes in a chain",
                          "the same box popped again"})
    EXPECT_NE(seen.find(std::string("ROW ") + row + " ok\n"), std::string::npos) << row << "\n" << seen;
  EXPECT_NE(seen.find("ROWS DONE\n"), std::string::npos) << seen;
  EXPECT_EQ(clicks, 15);
}

}  // namespace
