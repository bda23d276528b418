// Modal boxes run the session's own loop nested, and the player answers
// them with the pointer, through the program's input dispatch. The wizard
// pattern (a box's button hides it, or destroys it, and pops up the next
// box) must leave each box waiting for its own answer: the next box
// returns only once its own button was pressed, with that button's answer,
// and every popup returns once, innermost first. And while a box waits,
// what the frames make and destroy is freed as they go, while what the
// frames outside the box still run (the button whose press opened it,
// destroyed meanwhile) stays until they are done with it. A box opened
// where the player's input is busy elsewhere (a drop, the console line)
// takes the pointer for its own answer, and its end gives the keyboard back
// to what held it before.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/input/inputdispatch.h"
#include "client/input/inputmanager.h"
#include "client/mainloop.h"
#include "client/session/builtincommands.h"
#include "gk/gameclock.h"
#include "gk/runcontrol.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/virtualscreen.h"
#include "gk/widgets/windowdisposal.h"
#include "gk/widgets/wndtypes.h"
#include "iup/ihandle.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/koshow.h"
#include "tests/client/elementscripttest.h"
#include "tests/support/buildpaths.h"

namespace modalchain {

// Far above what a row needs; a loop still running then is ended by a stop.
constexpr int kMaxFrames = 3000;
// Frames the player looks at a box before pressing its button: a box that
// does not wait for its own answer returns in the meantime.
constexpr int kLookFrames = 4;

// The player: presses the buttons named (handle names), one after the
// other, each once it shows on the topmost dialog and has been seen for a
// few frames, through the program's own handler of the window's pointer
// input. Its turn is the first thing each frame's script step does
// (player()), so that a press that opens a box runs that box's frames
// nested, as the window's input does in a run. Counts the frames and the
// presses (the script's global "clicks"), and lets the game clock go on.
class Player {
 public:
  Player(lua_State* L, std::vector<std::string> plan) : m_L(L), m_plan(std::move(plan)) {}
  void Turn() {
    ++frames;
    g_fixed_time += 16;
    pendingMax = std::max(pendingMax, PendingWindowDisposals());
    if (frames >= kMaxFrames) {
      timedOut = true;
      g_stop_requested.store(1);
      return;
    }
    if (m_next >= m_plan.size()) return;
    // "Return@name" and "Escape@name" press the key once the named button
    // shows (the predefined boxes' buttons are as wide as their captions,
    // and the tests' fonts draw none); a plain name clicks the button.
    const std::string& step = m_plan[m_next];
    const size_t at = step.find('@');
    const std::string name = at == std::string::npos ? step : step.substr(at + 1);
    Ihandle* button = IupGetHandle(name.c_str());
    const GKWnd* w = button ? button->native : nullptr;
    if (!w || !GKObject::IsShownWithParents(w) || !OnTop(w)) {
      m_seen = 0;
      return;
    }
    if (++m_seen < kLookFrames) return;
    m_seen = 0;
    ++m_next;
    lua_pushinteger(m_L, static_cast<lua_Integer>(m_next));
    lua_setglobal(m_L, "clicks");
    // A second later than the press before: never a double click.
    g_fixed_time += 1000;
    if (at != std::string::npos) {
      const int32_t key = step.compare(0, at, "Return") == 0 ? KEY_ENTER : KEY_ESCAPE;
      SessionKeyCallback(key, 1, 0, nullptr);
      SessionKeyCallback(key, 0, 0, nullptr);
      return;
    }
    const float x = w->x + w->width / 2, y = w->y + w->height / 2;
    SessionMotionCallback(x, y, 0, 0, 0, nullptr);
    SessionMouseCallback(MOUSE_LEFT | MOUSE_PRESSED, x, y, 0, 0, 0, nullptr);
    SessionMouseCallback(MOUSE_LEFT, x, y, 0, 0, 0, nullptr);
  }

  static inline Player* s_playing = nullptr;
  static int LuaTurn(lua_State*) {
    if (s_playing) s_playing->Turn();
    return 0;
  }

  int frames = 0;
  size_t pendingMax = 0;
  bool timedOut = false;

 private:
  static bool OnTop(const GKWnd* w) {
    const GKWnd* root = w;
    while (root->parent) root = root->parent;
    return root == GetTopDialog();
  }

  lua_State* m_L;
  std::vector<std::string> m_plan;
  size_t m_next = 0;
  int m_seen = 0;
};

// The player's hands, for a script that plays a scene step by step,
// through the program's handlers of the window's input: key(code) presses
// and lets go of a key, typeIn(text) types its characters, drag(from, to)
// presses on one named button, moves onto the other and lets go there;
// holder() names what has the keyboard ("flight" for the flight controls,
// a handle name, "?" or "none").
namespace hands {

float CentreX(const GKWnd* w) { return w->x + w->width / 2; }
float CentreY(const GKWnd* w) { return w->y + w->height / 2; }

int Key(lua_State* L) {
  const auto key = static_cast<int32_t>(luaL_checkinteger(L, 1));
  SessionKeyCallback(key, 1, 0, nullptr);
  SessionKeyCallback(key, 0, 0, nullptr);
  return 0;
}

int Type(lua_State* L) {
  for (const char* c = luaL_checkstring(L, 1); *c; ++c) SessionCharCallback(static_cast<unsigned char>(*c), nullptr);
  return 0;
}

int Drag(lua_State* L) {
  Ihandle* from = IupGetHandle(luaL_checkstring(L, 1));
  Ihandle* to = IupGetHandle(luaL_checkstring(L, 2));
  if (!from || !to || !from->native || !to->native) return luaL_error(L, "drag: no such buttons");
  const float x0 = CentreX(from->native), y0 = CentreY(from->native);
  const float x1 = CentreX(to->native), y1 = CentreY(to->native);
  g_fixed_time += 1000;
  SessionMotionCallback(x0, y0, 0, 0, 0, nullptr);
  SessionMouseCallback(MOUSE_LEFT | MOUSE_PRESSED, x0, y0, 0, 0, 0, nullptr);
  SessionMotionCallback((x0 + x1) / 2, (y0 + y1) / 2, 0, 0, 0, nullptr);
  SessionMotionCallback(x1, y1, 0, 0, 0, nullptr);
  SessionMouseCallback(MOUSE_LEFT, x1, y1, 0, 0, 0, nullptr);
  return 0;
}

int Holder(lua_State* L) {
  const char* name = "none";
  if (FocusTarget && FocusTarget == TheInputManager) {
    name = "flight";
  } else if (FocusTarget) {
    Ihandle* e = koElementOfTarget(FocusTarget);
    name = e && IupGetName(e) ? IupGetName(e) : "?";
  }
  lua_pushstring(L, name);
  return 1;
}

void Register(lua_State* L) {
  lua_register(L, "key", Key);
  lua_register(L, "typeIn", Type);
  lua_register(L, "drag", Drag);
  lua_register(L, "holder", Holder);
}

}  // namespace hands

class ModalChain : public clienttest::ElementScriptTest {
 protected:
  ModalChain() {
    // No scaling between the window and the virtual screen.
    g_ui_size_index = 0;
    g_ui_scale_factors[0] = g_ui_scale_factors[1] = UIScaleFactors{};
    m_before = koSetPopupLoop(MainLoop);
  }
  ~ModalChain() override { koSetPopupLoop(m_before); }

  // Runs the session's loop over the script (its OnIdle opens the first box
  // and quits once it is done) with the player pressing the planned
  // buttons; the script's log lines.
  std::vector<std::string> Play(const std::string& script, std::vector<std::string> plan) {
    EXPECT_EQ(Run("log = {} clicks = 0 frame = 0 "
                  "function say(s) log[#log + 1] = s end "
                  "function returned(who, answer) say(who .. ' returned ' .. tostring(answer) .. "
                  "' after ' .. clicks .. ' presses') end " +
                  script),
              "");
    player = std::make_unique<Player>(L(), std::move(plan));
    lua_register(L(), "player", &Player::LuaTurn);
    hands::Register(L());
    lua_register(L(), "pendingDisposals", [](lua_State* L) {
      lua_pushinteger(L, static_cast<lua_Integer>(PendingWindowDisposals()));
      return 1;
    });
    Player::s_playing = player.get();
    MainLoop();
    Player::s_playing = nullptr;
    g_stop_requested.store(0);
    EXPECT_FALSE(player->timedOut) << "a box still waited after " << kMaxFrames << " frames";
    std::vector<std::string> lines;
    for (int i = 1;; ++i) {
      const std::string line = Get("log[" + std::to_string(i) + "]");
      if (line == "nil") break;
      lines.push_back(line);
    }
    return lines;
  }

  std::unique_ptr<Player> player;
  KoPopupLoop m_before = nullptr;
};

// The first box, popped from the frame's script once the session runs, and
// the boxes a row pops from its buttons; after box1 returns, the row's
// after(), when it has one.
constexpr const char* kBox = R"(
  function box(name, action)
    local b = iup.button{title = name, rastersize = '200x60', action = action}
    iup.SetHandle(name, b.handle)
    return iup.dialog{b; title = 'box ' .. name, rastersize = '240x100'}
  end
)";
constexpr const char* kBoxes = R"(
  function OnIdle()
    player()
    frame = frame + 1
    if frame == 2 then
      iup.Popup(box1.handle, 100, 100)
      returned('box1', 0)
      if after then after() end
      Game.Quit()
    end
  end
)";

struct Row {
  const char* name;
  const char* script;  // makes box1 (and the boxes after it)
  std::vector<std::string> plan;
  std::vector<std::string> expected;
};

const Row kRows[] = {
    {"HiddenThenAPopup",
     "box2 = box('OK2', function() iup.Hide(box2.handle) end) "
     "box1 = box('OK1', function() iup.Hide(box1.handle) returned('box2', iup.Popup(box2.handle, 600, 100)) end)",
     {"OK1", "OK2"},
     {"box2 returned 0 after 2 presses", "box1 returned 0 after 2 presses"}},
    {"HiddenThenAMessage",
     "box1 = box('OK1', function() iup.Hide(box1.handle) iup.Message('Next', 'the next step') "
     "returned('message', 0) end)",
     {"OK1", "Return@IupMessageOkButton"},
     {"message returned 0 after 2 presses", "box1 returned 0 after 2 presses"}},
    {"HiddenThenAnAlarm",
     "box1 = box('OK1', function() iup.Hide(box1.handle) "
     "returned('alarm', iup.Alarm('Next', 'Delete the ship?', 'Yes', 'No', 'Later')) end)",
     {"OK1", "Escape@IupAlarmButton3"},
     {"alarm returned 3 after 2 presses", "box1 returned 0 after 2 presses"}},
    {"HiddenThenATextEntry",
     "box1 = box('OK1', function() iup.Hide(box1.handle) returned('text', iup.GetText('Next', 'a name')) end)",
     {"OK1", "IupGetTextCancelButton"},
     {"text returned -1 after 2 presses", "box1 returned 0 after 2 presses"}},
    {"HiddenThenAListDialog",
     "box1 = box('OK1', function() iup.Hide(box1.handle) "
     "returned('list', iup.ListDialog(1, 'Next', 3, {'a', 'b', 'c'}, 2, 10, 3)) end)",
     {"OK1", "IupListCancelButton"},
     {"list returned -1 after 2 presses", "box1 returned 0 after 2 presses"}},
    {"DestroyedThenAPopup",
     "box2 = box('OK2', function() iup.Hide(box2.handle) end) "
     "box1 = box('OK1', function() iup.Destroy(box1.handle) returned('box2', iup.Popup(box2.handle, 600, 100)) end)",
     {"OK1", "OK2"},
     {"box2 returned 0 after 2 presses", "box1 returned 0 after 2 presses"}},
    {"DestroyedThenAnAlarm",
     "box1 = box('OK1', function() iup.Destroy(box1.handle) "
     "returned('alarm', iup.Alarm('Next', 'Delete the ship?', 'Yes', 'No')) end)",
     {"OK1", "Return@IupAlarmButton1"},
     {"alarm returned 1 after 2 presses", "box1 returned 0 after 2 presses"}},
    {"ThreeBoxesInAChain",
     "box3 = box('OK3', function() iup.Hide(box3.handle) end) "
     "box2 = box('OK2', function() iup.Hide(box2.handle) returned('box3', iup.Popup(box3.handle, 1100, 100)) end) "
     "box1 = box('OK1', function() iup.Hide(box1.handle) returned('box2', iup.Popup(box2.handle, 600, 100)) end)",
     {"OK1", "OK2", "OK3"},
     {"box3 returned 0 after 3 presses", "box2 returned 0 after 3 presses", "box1 returned 0 after 3 presses"}},
    // A box whose dialog hides, or goes, while its popup is still showing
    // it (its SHOW_CB, or a child's GETFOCUS_CB as the showing gives the
    // text the focus) returns at once, in the frame that popped it; the
    // box popped afterwards still waits for its own answer.
    {"HiddenByItsShowCallback",
     "box2 = box('OK2', function() iup.Hide(box2.handle) end) "
     "box1 = iup.dialog{iup.label{title = 'one'}; title = 'box1', "
     "show_cb = function(self) iup.Hide(self.handle) end} "
     "after = function() say('at frame ' .. frame) returned('box2', iup.Popup(box2.handle, 600, 100)) end",
     {"OK2"},
     {"box1 returned 0 after 0 presses", "at frame 2", "box2 returned 0 after 1 presses"}},
    {"HiddenByAChildsGetFocus",
     "box2 = box('OK2', function() iup.Hide(box2.handle) end) "
     "box1 = iup.dialog{iup.text{value = 'one', getfocus_cb = function() if not hid then hid = true "
     "iup.Hide(box1.handle) end end}; title = 'box1'} "
     "after = function() say('at frame ' .. frame) returned('box2', iup.Popup(box2.handle, 600, 100)) end",
     {"OK2"},
     {"box1 returned 0 after 0 presses", "at frame 2", "box2 returned 0 after 1 presses"}},
    {"DestroyedByItsShowCallback",
     "box2 = box('OK2', function() iup.Hide(box2.handle) end) "
     "box1 = iup.dialog{iup.label{title = 'one'}; title = 'box1', "
     "show_cb = function(self) iup.Destroy(self.handle) end} "
     "after = function() say('at frame ' .. frame) returned('box2', iup.Popup(box2.handle, 600, 100)) end",
     {"OK2"},
     {"box1 returned 0 after 0 presses", "at frame 2", "box2 returned 0 after 1 presses"}},
    {"DestroyedByAChildsGetFocus",
     "box2 = box('OK2', function() iup.Hide(box2.handle) end) "
     "box1 = iup.dialog{iup.text{value = 'one', getfocus_cb = function() if not gone then gone = true "
     "iup.Destroy(box1.handle) end end}; title = 'box1'} "
     "after = function() say('at frame ' .. frame) returned('box2', iup.Popup(box2.handle, 600, 100)) end",
     {"OK2"},
     {"box1 returned 0 after 0 presses", "at frame 2", "box2 returned 0 after 1 presses"}},
    {"TheSameBoxPoppedAgain",
     "again = true "
     "box1 = box('OK1', function() iup.Hide(box1.handle) if again then again = false "
     "returned('box1 again', iup.Popup(box1.handle, 600, 100)) end end)",
     {"OK1", "OK1"},
     {"box1 again returned 0 after 2 presses", "box1 returned 0 after 2 presses"}},
};

class ModalChains : public ModalChain, public testing::WithParamInterface<Row> {};

TEST_P(ModalChains, TheNextBoxWaitsForItsOwnAnswerAndEachPopupReturnsOnceInOrder) {
  const Row& row = GetParam();
  EXPECT_EQ(Play(std::string(kBox) + kBoxes + row.script, row.plan), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ModalChains, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A box opened by a host dialog's button waits while every frame makes a
// dialog of several controls and destroys the one before, 700 of them; a
// timer destroys the host, the button whose press opened the box among it,
// while the box is up. The disposals waiting stay few: only the host's
// wait for the press's frames to end; and the press returns over its
// destroyed button without touching freed memory.
TEST_F(ModalChain, ChurnUnderAWaitingBoxIsFreedAsItGoesAndTheOpenerWaitsForItsCaller) {
  const std::vector<std::string> log = Play(R"(
    made, prev, up = 0, nil, false
    local open = iup.button{title = 'open', rastersize = '200x60', action = function()
      local t = Timer()
      t:SetTimeout(50, function() iup.Destroy(host.handle) say('host destroyed') end)
      up = true
      iup.Popup(waiting.handle, 600, 100)
      say('the box returned; the host valid ' .. tostring(iup.IsValid(host.handle)))
      Game.Quit()
    end}
    iup.SetHandle('open', open.handle)
    host = iup.dialog{iup.vbox{open}; title = 'host', rastersize = '240x100'}
    waiting = iup.dialog{iup.label{title = 'wait'}; title = 'waiting', rastersize = '240x100'}
    iup.ShowXY(host.handle, 100, 100)
    function OnIdle()
      player()
      if not up then return end
      local d = iup.dialog{iup.vbox{iup.label{title = 'churn ' .. made}, iup.button{title = 'b'}, iup.text{value = 't'},
        iup.list{['1'] = 'a', ['2'] = 'b'}}; title = 'churn'}
      iup.ShowXY(d.handle, 10 + made % 300, 400)
      if prev then iup.Destroy(prev.handle) end
      prev = d
      made = made + 1
      if made == 650 then say('waiting ' .. pendingDisposals()) end
      if made == 700 then up = false iup.Destroy(prev.handle) iup.Hide(waiting.handle) end
    end
  )",
                                            {"open"});
  // While the box waits, the host's dialog, box and button (their records
  // and windows) wait for the press that opened the box; nothing else.
  EXPECT_EQ(log,
            (std::vector<std::string>{"host destroyed", "waiting 5", "the box returned; the host valid false"}));
  // The host's dialog, box, button and their windows; far below what 700
  // dialogs of five controls each would leave.
  EXPECT_LE(player->pendingMax, 24u);
  EXPECT_EQ(PendingWindowDisposals(), 0u);
}
// Boxes asked from the drag's callbacks: the source's QUERYCONTINUEDRAG_CB
// at the release, the target's DRAGENTER_CB as the pointer comes over it,
// and a drop that asks first, from the target's DROP_CB. While the box
// waits its input is its own: its click answers it and is never asked
// about as the drag's (nor does the source's press still hold the
// pointer); then the drag ends once, as its source says (a drop on the
// target, answering a move, 2), and the source and the target hear it
// once, in order, after the box.
struct DragBoxRow {
  const char* name;
  const char* asks;  // the callback that pops the box
  std::vector<std::string> expected;
};

const DragBoxRow kDragBoxRows[] = {
    {"FromTheSourcesQuestionAtTheRelease",
     "query",
     {"asked", "OK", "the box returned 0 after 1 presses", "answered", "dropped", "the source hears 2"}},
    {"FromTheTargetsEnterAsThePointerComes",
     "enter",
     {"asked", "OK", "the box returned 0 after 1 presses", "answered", "dropped", "the source hears 2"}},
    {"FromTheTargetsDrop",
     "drop",
     {"dropped", "asked", "OK", "the box returned 0 after 1 presses", "answered", "the source hears 2"}},
};

class DragBoxes : public ModalChain, public testing::WithParamInterface<DragBoxRow> {};

TEST_P(DragBoxes, TheBoxTakesItsClickAndTheDragEndsOnceAfterIt) {
  const std::vector<std::string> log = Play(std::string(kBox) + "asks = '" + GetParam().asks + "'" + R"(
    local function ask()
      if asked then return end
      asked = true
      say('asked')
      returned('the box', iup.Popup(confirm.handle, 600, 400))
      say('answered')
    end
    local source = iup.button{title = 'source', rastersize = '200x60',
      begindrag_cb = function(self) iup.DoDragDrop('payload', self.handle, 3) end,
      querycontinuedrag_cb = function(self, escape, keys)
        if keys % 2 == 1 then return 1 end
        if asks == 'query' then ask() end
        return 2
      end,
      dragresult_cb = function(self, result) say('the source hears ' .. result) dropped = frame end}
    local target = iup.button{title = 'target', rastersize = '200x60',
      dragenter_cb = function() if asks == 'enter' then ask() end return 2 end,
      dragover_cb = function() return 2 end,
      drop_cb = function(self, reference)
        say('dropped')
        if asks == 'drop' then ask() end
        return 2
      end}
    iup.SetHandle('source', source.handle)
    iup.SetHandle('target', target.handle)
    confirm = box('OK', function() say('OK') iup.Hide(confirm.handle) end)
    iup.ShowXY(iup.dialog{iup.hbox{source, target}; title = 'host', rastersize = '500x100'}.handle, 100, 100)
    function OnIdle()
      player()
      frame = frame + 1
      if frame == 3 then drag('source', 'target') end
      if dropped and frame == dropped + 4 then Game.Quit() end
    end
  )",
                                            {"OK"});
  EXPECT_EQ(log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, DragBoxes, testing::ValuesIn(kDragBoxRows),
                         [](const testing::TestParamInfo<DragBoxRow>& info) { return std::string(info.param.name); });

// A box opened from a console command (the sample's console line: Enter
// gives it the keyboard, the line typed and run with Enter gives the
// keyboard back to the flight controls), at once in the command or at the
// next frame, and closed by the player's click on its button: the next key
// reaches the flight controls, as before the box.
struct ConsoleRow {
  const char* name;
  const char* command;  // what the command does
  // What the log says from the line's run on: the box says what had the
  // keyboard as it opened (the console line, "?", or the flight controls).
  std::vector<std::string> expected;
};

class ConsoleBoxes : public ModalChain, public testing::WithParamInterface<ConsoleRow> {
 protected:
  ConsoleBoxes() {
    testing::internal::CaptureStdout();
    m_input.Init();
    testing::internal::GetCapturedStdout();
    RegisterBuiltinCommands();
  }
  ~ConsoleBoxes() override {
    FocusTarget = nullptr;
    CaptureTarget = nullptr;
  }
  InputManager m_input;
};

const ConsoleRow kConsoleRows[] = {
    {"AtOnce",
     "openBox()",
     {"box from ?", "the box returned 0 after 1 presses", "keyboard to the flight controls", "the next key to flight",
      "fire"}},
    {"AtTheNextFrame",
     "boxDue = true",
     {"keyboard to the flight controls", "box from flight", "the box returned 0 after 1 presses",
      "the next key to flight", "fire"}},
};

TEST_P(ConsoleBoxes, TheNextKeyAfterTheBoxReachesTheFlightControls) {
  const std::vector<std::string> log =
      Play(std::string(kBox) + "flight = dofile('" + kestest::SourceTreePath("tools/sampledata/ko/flight.lua") + "') " +
               "function command() " + GetParam().command + " end " + R"(
    confirm = box('OK', function() iup.Hide(confirm.handle) end)
    function openBox()
      say('box from ' .. holder())
      returned('the box', iup.Popup(confirm.handle, 600, 400))
      boxReturned = frame
    end
    Game.RegisterCommand('box', 9401)
    Game.RegisterCommand('fire', 9402)
    function ProcessEvent(kind, id)
      if kind ~= 'COMMAND' then return end
      if id == 9401 then command() elseif id == 9402 then say('fire') end
    end
    gkinterface.GKProcessCommand('bind Enter ConsoleToggle')
    gkinterface.GKProcessCommand('bind F5 fire')
    flight.Show(function(text) if text:find('^keyboard') then say(text) end end)
    function OnIdle()
      player()
      frame = frame + 1
      flight.Frame()
      if boxDue then boxDue = false openBox() end
      if frame == 3 then key(13) end
      if frame == 8 then say('typing to ' .. holder()) typeIn('box\r') end
      if boxReturned and frame == boxReturned + 4 then say('the next key to ' .. holder()) key(3956) end
      if boxReturned and frame == boxReturned + 6 then Game.Quit() end
    end
  )",
           {"OK"});
  std::vector<std::string> expected = {"keyboard to the flight controls", "keyboard to the console line",
                                       "typing to ?"};
  expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
  EXPECT_EQ(log, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ConsoleBoxes, testing::ValuesIn(kConsoleRows),
                         [](const testing::TestParamInfo<ConsoleRow>& info) { return std::string(info.param.name); });

}  // namespace modalchain
