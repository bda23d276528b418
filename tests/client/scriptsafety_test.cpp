// What an interface script can do to the program, in the program's own
// script state with the sample tree's toolkit scripts: toolkit calls made
// inside a coroutine still call back on the main thread once the coroutine
// is gone, the binding's own names are refused, and log lines written in the
// middle of toolkit and sound code reach the script's GameLog only at a safe
// point, so a GameLog that destroys, resets or quits frees nothing that code
// still uses.
//
// The system's Lua library is not instrumented, so a clean sanitizer run
// says little about a freed state: each case checks which callback ran, how
// often and on which thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/base/luaevents.h"
#include "client/input/inputdispatch.h"
#include "gk/runcontrol.h"
#include "gk/widgets/virtualscreen.h"
#include "iup/giupdialog.h"
#include "iup/itree.h"
#include "iup/kodrag.h"
#include "iup/komaps.h"
#include "iuplua5/iuplua.h"
#include "tests/client/samplescripttest.h"
#include "tools/oggwriter.h"

namespace {

class ScriptSafety : public clienttest::SampleScriptTest {
 protected:
  ScriptSafety() {
    // Music whose headers end with the file: refused when opened.
    oggwriter::SignalOptions signal;
    signal.frames = 4410;
    m_dir.write("music/cut.ogg", oggwriter::SynthesizedOgg(signal, {}).substr(0, 200));
  }
};

// Each case makes or resets inside a coroutine, lets the coroutine finish and
// be collected, then raises the callback from the main script.
TEST_F(ScriptSafety, ToolkitCallsFromACoroutineCallBackOnceOnTheMainThreadAfterItIsCollected) {
  const struct {
    const char* what;
    const char* inCoroutine;
    const char* after;
  } cases[] = {
      {"reset, then made", "ResetIup() d = iup.dialog{iup.vbox{iup.label{TITLE = 'x'}}, show_cb = cb}",
       "iup.Show(d.handle)"},
      {"made", "d = iup.dialog{iup.vbox{iup.label{TITLE = 'x'}}, show_cb = cb}", "iup.Show(d.handle)"},
      {"reset, then made by the main script", "ResetIup()",
       "d = iup.dialog{iup.vbox{iup.label{TITLE = 'x'}}, show_cb = cb} iup.Show(d.handle)"},
      {"focus of a button made there",
       "b = iup.button{TITLE = 'b', getfocus_cb = cb} d = iup.dialog{iup.vbox{b}}",
       "iup.Show(d.handle) iup.SetFocus(src.handle) calls = 0 iup.SetFocus(b.handle)"},
      {"drag started there",
       "iup.DoDragDrop('payload', src.handle, 1)",
       "iup.CancelDragDrop()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run(R"(
      calls, onMain = 0, nil
      function cb() calls = calls + 1 onMain = coroutine.running() == nil end
      src = iup.label{TITLE = 'source', dragresult_cb = cb}
      iup.Show(iup.dialog{iup.vbox{src}}.handle)
    )"),
              "");
    ASSERT_EQ(Run(std::string("local co = coroutine.create(function() ") + c.inCoroutine +
                  " end) local ok, e = coroutine.resume(co) assert(ok, e) co = nil"),
              "");
    ASSERT_EQ(Run("collectgarbage('collect') collectgarbage('collect')"), "");
    ASSERT_EQ(Run(c.after), "");
    EXPECT_EQ(Get("calls"), "1");
    EXPECT_EQ(Get("onMain"), "true");
    EXPECT_FALSE(koDragInProgress());
  }
}

// A script's write of the binding's own names is refused with a line, and
// every element keeps its own Lua object: destroying one releases its slot
// once, and the next element made gets a slot of its own.
TEST_F(ScriptSafety, TheBindingsOwnNamesAreRefusedToScripts) {
  const struct {
    const char* write;
    const char* line;
  } cases[] = {
      {"iup.SetGlobal('_IUP_LUA_DEFAULT_STATE', 'not a state')", "iup.SetGlobal: \"_IUP_LUA_DEFAULT_STATE\""},
      {"iup.StoreGlobal('_iup_lua_default_state', 'x')", "iup.SetGlobal: \"_iup_lua_default_state\""},
      {"iup.SetAttribute(b.handle, 'iuplua_object_table', iup.GetAttribute(a.handle, 'iuplua_object_table'))",
       "iup.SetAttribute: \"iuplua_object_table\""},
      {"iup.StoreAttribute(b.handle, 'lua5_state_context', 'x')", "iup.SetAttribute: \"lua5_state_context\""},
      {"b.IUPLUA_OBJECT_TABLE = '2'", "iup.SetAttribute: \"IUPLUA_OBJECT_TABLE\""},
      {"iup.SetAttributes(b.handle, 'iuplua_object_table=2, TITLE=b2')", "IupSetAttributes: \"iuplua_object_table\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    ASSERT_EQ(Run(R"(
      ran = {}
      function named(name) return function() ran[#ran + 1] = name end end
      a = iup.dialog{iup.vbox{iup.label{TITLE = 'a'}}, show_cb = named('a')}
      b = iup.dialog{iup.vbox{iup.label{TITLE = 'b'}}, show_cb = named('b')}
    )"),
              "");
    CallOnIdle(0.016f);
    ASSERT_EQ(Run("lines = {} function GameLog(text) lines[#lines + 1] = text end"), "");
    ASSERT_EQ(Run(c.write), "");
    CallOnIdle(0.016f);
    EXPECT_EQ(Get("#lines"), "1");
    EXPECT_NE(Get("lines[1]").find(c.line), std::string::npos) << Get("lines[1]");
    EXPECT_EQ(Get("iup.GetGlobal('_IUP_LUA_DEFAULT_STATE')"), "nil");
    ASSERT_EQ(Run(R"(
      iup.Destroy(b.handle)
      c = iup.dialog{iup.vbox{iup.label{TITLE = 'c'}}, show_cb = named('c')}
      iup.Show(a.handle) iup.Show(c.handle)
      iup.Destroy(a.handle) iup.Destroy(c.handle)
      t1 = iup.dialog{iup.vbox{iup.label{TITLE = 't1'}}, show_cb = named('t1')}
      t2 = iup.dialog{iup.vbox{iup.label{TITLE = 't2'}}, show_cb = named('t2')}
      iup.Show(t1.handle) iup.Show(t2.handle)
      iup.Destroy(t1.handle) iup.Destroy(t2.handle)
    )"),
              "");
    EXPECT_EQ(Get("table.concat(ran, ' ')"), "a c t1 t2");
  }
}

// Toolkit, radar and sound code log in the middle of what they do; the
// scripts' GameLog hears the line only afterwards, at the frame's script
// step, and may then destroy, reset or quit freely.
TEST_F(ScriptSafety, AGameLogThatDestroysResetsOrQuitsRunsOnlyAtTheSafePoint) {
  const struct {
    const char* what;
    const char* setup;      // makes the victims
    const char* operation;  // logs in the middle of what it does
    const char* line;       // a part of the logged line
  } operations[] = {
      {"tabs with a page that has a parent",
       "used = iup.label{TITLE = 'used'} victim = iup.dialog{iup.vbox{used}} "
       "p2 = iup.label{TITLE = 'p2'} p3 = iup.label{TITLE = 'p3'} victims = {p2, p3}",
       "iup.tabs{used, p2, p3}", "tabs:"},
      {"a radar whose picture is missing",
       "r = iup.radar{RASTERSIZE = '200x200'} victim = iup.dialog{r} iup.Show(victim.handle) victims = {victim}",
       "iup.SetAttribute(r.handle, 'IMAGEOVER', 'images/none_' .. serial .. '.png')", "could not be loaded"},
      {"a button whose image is missing",
       "bt = iup.button{TITLE = 'b'} victim = iup.dialog{iup.vbox{bt}} iup.Show(victim.handle) victims = {victim}",
       "iup.SetAttribute(bt.handle, 'IMAGE', 'images/nobutton_' .. serial .. '.png')", "could not be loaded"},
      {"music whose file is refused, under the sound lock",
       "victim = iup.dialog{iup.vbox{iup.label{TITLE = 'v'}}} iup.Show(victim.handle) victims = {victim}",
       "gksound.GKPlayMusic('music/cut.ogg', false, true, 0, 1)", "is refused"},
  };
  const struct {
    const char* what;
    const char* action;
  } actions[] = {
      {"destroys", "for _, v in ipairs(victims) do iup.Destroy(v.handle) end"},
      {"resets", "ResetIup()"},
      {"quits", "Game.Quit()"},
  };
  int serial = 0;
  for (const auto& o : operations) {
    for (const auto& a : actions) {
      SCOPED_TRACE(std::string(o.what) + ", GameLog " + a.what);
      ++serial;
      ASSERT_EQ(Run("serial = " + std::to_string(serial) + " heard, during, inside = {}, 0, false"), "");
      ASSERT_EQ(Run(o.setup), "");
      ASSERT_EQ(Run(std::string("function GameLog(text) heard[#heard + 1] = text if inside then during = during + 1 "
                                "end if text:find('") +
                    o.line + "', 1, true) then " + a.action + " end end"),
                "");
      ASSERT_EQ(Run(std::string("inside = true ") + o.operation + " inside = false"), "");
      EXPECT_EQ(Get("during"), "0");
      // The frame's script step, where the game loop hands the lines over.
      CallOnIdle(0.016f);
      EXPECT_EQ(Get("during"), "0");
      EXPECT_NE(Get("table.concat(heard)").find(o.line), std::string::npos) << Get("table.concat(heard)");
      g_stop_requested.store(0);
    }
  }
}

// A callback whose body raises it again, nested: a text's KILLFOCUS_CB,
// held by the walk that shows another page of its zbox, shows its own page
// and the other again, so that its next walk raises it once more. The
// nesting stops at a fixed depth with one line, and the first call returns.
TEST_F(ScriptSafety, ACallbackRaisingItselfNestsToAFixedDepthAndSaysSoOnce) {
  ASSERT_EQ(Run(R"(
    depth, deepest, calls, armed = 0, 0, 0, false
    t = iup.text{value = 't', killfocus_cb = function()
      calls = calls + 1
      if not armed then return end
      depth = depth + 1
      deepest = math.max(deepest, depth)
      iup.SetAttribute(z.handle, 'VALUE', 'refire_p1')
      iup.SetAttribute(z.handle, 'VALUE', 'refire_p2')
      depth = depth - 1
    end}
    p1 = iup.dialog{t; title = 'p1'}
    p2 = iup.dialog{iup.label{title = 'two'}; title = 'p2'}
    iup.SetHandle('refire_p1', p1.handle) iup.SetHandle('refire_p2', p2.handle)
    z = iup.zbox{p1, p2}
    d = iup.dialog{iup.vbox{z}; title = 'd', rastersize = '300x200'}
    iup.ShowXY(d.handle, 10, 10)
    iup.SetAttribute(z.handle, 'VALUE', 'refire_p1')
    iup.SetFocus(t.handle)
  )"),
            "");
  CallOnIdle(0.016f);
  ASSERT_EQ(Run("lines = {} function GameLog(text) lines[#lines + 1] = text end armed = true"), "");
  ASSERT_EQ(Run("iup.SetAttribute(z.handle, 'VALUE', 'refire_p2') armed = false"), "");
  CallOnIdle(0.016f);
  EXPECT_EQ(Get("deepest"), "64");
  EXPECT_EQ(Get("depth"), "0");
  ASSERT_EQ(Run("said = 0 for _, l in ipairs(lines) do if l:find('killfocus_cb not run', 1, true) then said = said + 1 "
                "end end"),
            "");
  EXPECT_EQ(Get("said"), "1") << Get("table.concat(lines)");
  ASSERT_EQ(Run("iup.Destroy(d.handle) GameLog = nil"), "");
}

// A callback error that its handler cannot report (no handler, here) leaves
// a line naming the callback.
TEST_F(ScriptSafety, AnErrorNoHandlerCouldReportIsLogged) {
  ASSERT_EQ(Run(R"(
    lines = {}
    function GameLog(text) lines[#lines + 1] = text end
    d = iup.dialog{iup.vbox{iup.label{TITLE = 'x'}}, show_cb = function() error('lost') end}
    iup._ERRORMESSAGE = nil
    iup.Show(d.handle)
  )"),
            "");
  CallOnIdle(0.016f);
  EXPECT_NE(Get("table.concat(lines)").find("iup: error in error handling (show_cb)"), std::string::npos)
      << Get("table.concat(lines)");
}

// Pointer input as the window hands it over (virtual-screen positions: no
// scaling between the window and the virtual screen here).
void MoveTo(float x, float y) { SessionMotionCallback(x, y, 0, 0, 0, nullptr); }
void Press(float x, float y) { SessionMouseCallback(MOUSE_LEFT | MOUSE_PRESSED, x, y, 0, 0, 0, nullptr); }
void Release(float x, float y) { SessionMouseCallback(MOUSE_LEFT, x, y, 0, 0, 0, nullptr); }

struct Point {
  float x, y;
};

// The middle of the right edge's strip, where a vertical bar or a
// drop-down's arrow lies.
Point RightEdge(const GKWnd& w, float inset) { return {w.x + w.width - inset, w.y + w.height / 2}; }

// Each composite control, inside a dialog with a close button, under the
// pointer, holding the capture (pressed, never released) or the focus,
// goes with its dialog from a timer, by ResetIup and by iup.Destroy: none
// of its parts is used once gone, and the next pointer moves, presses and
// keys reach what is shown there afterwards.
TEST_F(ScriptSafety, ControlsGoWhileHoveredCapturedOrFocused) {
  g_ui_size_index = 0;
  g_ui_scale_factors[0] = g_ui_scale_factors[1] = UIScaleFactors{};
  const struct {
    const char* what;
    const char* make;  // makes c
    const char* fill;  // after it is shown
    std::function<Point(Ihandle* control, Ihandle* dialog)> point;
  } controls[] = {
      {"a drop-down list, on its arrow",
       "c = iup.list{['1'] = 'one', ['2'] = 'two', dropdown = 'YES', value = '1', rastersize = '300x40'}", "",
       [](Ihandle* c, Ihandle*) { return RightEdge(*c->native, 12); }},
      {"a list with a scroll bar, on the bar", "c = iup.list{rastersize = '200x100'}",
       "for i = 1, 30 do c[tostring(i)] = 'row ' .. i end",
       [](Ihandle* c, Ihandle*) { return RightEdge(*c->native, 4); }},
      {"a tree, on its rows", "c = iup.tree{rastersize = '200x150'}",
       "c.addbranch0 = 'branch' for i = 1, 20 do c.addleaf1 = 'leaf ' .. i end",
       [](Ihandle* c, Ihandle*) { return RightEdge(*c->native, 40); }},
      {"a control list with dialog rows, on a row",
       "c = iup.list{control = 'YES', rastersize = '200x100', iup.dialog{iup.label{title = 'row 1'}}, "
       "iup.dialog{iup.button{title = 'row 2'}}}",
       "", [](Ihandle* c, Ihandle*) { return Point{c->native->x + 20, c->native->y + 10}; }},
      {"tabs, on a tab", "c = iup.tabs{iup.label{title = 'one'}, iup.label{title = 'two'}}", "",
       [](Ihandle* c, Ihandle*) { return Point{c->native->x + 10, c->native->y + 8}; }},
      {"a matrix, on its scroll bar", "c = iup.matrix{numcol = '3', numlin = '40', rastersize = '300x150'}", "",
       [](Ihandle* c, Ihandle*) { return RightEdge(*c->native, 4); }},
      {"a multiline edit, on its scroll bar",
       "c = iup.multiline{value = string.rep('line\\n', 40), rastersize = '200x100'}", "",
       [](Ihandle* c, Ihandle*) { return RightEdge(*c->native, 4); }},
      {"a canvas, on its scroll bar", "c = iup.canvas{scrollbar = 'YES', rastersize = '200x100'}", "",
       [](Ihandle* c, Ihandle*) { return RightEdge(*c->native, 4); }},
      {"a dialog, on its close button", "c = iup.text{value = 'text'}", "",
       [](Ihandle*, Ihandle* d) {
         const GKButton* close = dynamic_cast<GiupDialog&>(*d->native).CloseButton();
         return Point{close->x + close->width / 2, close->y + close->height / 2};
       }},
  };
  const char* const ways[] = {"hovered", "captured", "focused"};
  const char* const ends[] = {"a timer", "ResetIup", "iup.Destroy"};
  for (const auto& control : controls)
    for (const char* way : ways)
      for (const char* end : ends) {
        SCOPED_TRACE(std::string(control.what) + ", " + way + ", destroyed by " + end);
        ASSERT_EQ(Run(control.make), "");
        ASSERT_EQ(Run("d = iup.dialog{iup.vbox{c, iup.fill{}}; title = 'controls', menubox = 'YES', "
                      "rastersize = '500x400'} iup.ShowXY(d.handle, 200, 200)"),
                  "");
        ASSERT_EQ(Run(control.fill), "");
        Ihandle* c = Element("c.handle");
        Ihandle* d = Element("d.handle");
        ASSERT_TRUE(c && c->native && d && d->native);
        const Point p = control.point(c, d);
        MoveTo(p.x, p.y);
        if (std::string(way) == "captured") Press(p.x, p.y);
        if (std::string(way) == "focused") {
          ASSERT_EQ(Run("iup.SetFocus(c.handle)"), "");
        }

        if (std::string(end) == "a timer") {
          ASSERT_EQ(Run("fired = false t = Timer() t:SetTimeout(20, function() iup.Destroy(d.handle) fired = true end)"),
                    "");
          for (int frame = 0; frame < 10 && Get("fired") != "true"; ++frame) m_state->Pump();
          ASSERT_EQ(Get("fired"), "true");
        } else if (std::string(end) == "ResetIup") {
          ASSERT_EQ(Run("ResetIup()"), "");
        } else {
          ASSERT_EQ(Run("iup.Destroy(d.handle)"), "");
        }
        EXPECT_EQ(Get("iup.IsValid(d.handle)"), "false");

        // The pointer and the keys go on over what is there now.
        MoveTo(p.x + 1, p.y + 1);
        Release(p.x + 1, p.y + 1);
        SessionKeyCallback('a', 1, 0, nullptr);
        SessionKeyCallback('a', 0, 0, nullptr);
        ASSERT_EQ(Run("entered = 0 after = iup.button{title = 'after', rastersize = '200x100', "
                      "enterwindow_cb = function() entered = entered + 1 end} "
                      "e = iup.dialog{iup.vbox{after}} iup.ShowXY(e.handle, 200, 200)"),
                  "");
        const GKWnd* after = Element("after.handle")->native;
        const Point q{after->x + after->width / 2, after->y + after->height / 2};
        MoveTo(q.x, q.y);
        EXPECT_EQ(Get("entered"), "1");
        Press(q.x, q.y);
        Release(q.x, q.y);
        ASSERT_EQ(Run("iup.Destroy(e.handle) c, d, e, after = nil"), "");
      }
}

// A userdata as the value of a text attribute is refused with one line and
// the text stays as it was, whatever becomes of the userdata (collected,
// or a light userdata into another element's title that then changes).
TEST_F(ScriptSafety, AUserdataIsNoTextAttributeValue) {
  const struct {
    const char* what;
    const char* value;
  } values[] = {
      {"a vector", "gvector(1.1, 1.1, 1.1)"},
      {"a proxy", "newproxy(true)"},
      {"another element's title", "iup.GetAttributeData(other.handle, 'TITLE')"},
  };
  const struct {
    const char* what;
    const char* make;  // makes target
    const char* set;   // writes VALUE
    const char* read;
    const char* kept;
  } targets[] = {
      {"a label's title", "target = iup.label{title = 'kept'}", "target.title = VALUE", "target.title", "kept"},
      {"a text's value", "target = iup.text{value = 'kept'}", "iup.SetAttribute(target.handle, 'VALUE', VALUE)",
       "iup.GetAttribute(target.handle, 'VALUE')", "kept"},
      {"a list's first row", "target = iup.list{['1'] = 'kept', ['2'] = 'two'}",
       "iup.StoreAttribute(target.handle, '1', VALUE)", "iup.GetAttribute(target.handle, '1')", "kept"},
      {"a button's title in its creation table", "target = iup.label{title = 'kept'}",
       "made = iup.button{title = VALUE}", "iup.GetAttribute(made.handle, 'TITLE')", "nil"},
  };
  for (const auto& v : values)
    for (const auto& t : targets) {
      SCOPED_TRACE(std::string(v.what) + " as " + t.what);
      ASSERT_EQ(Run("other = iup.label{title = 'other title'}"), "");
      ASSERT_EQ(Run(t.make), "");
      ASSERT_EQ(Run("d = iup.dialog{iup.vbox{other, target}} iup.Show(d.handle)"), "");
      CallOnIdle(0.016f);
      ASSERT_EQ(Run("lines = {} function GameLog(text) lines[#lines + 1] = text end"), "");
      ASSERT_EQ(Run(std::string("VALUE = ") + v.value + " " + t.set + " VALUE = nil"), "");
      ASSERT_EQ(Run("other.title = 'changed' collectgarbage('collect') collectgarbage('collect')"), "");
      EXPECT_EQ(Get(t.read), t.kept);
      CallOnIdle(0.016f);
      EXPECT_EQ(Get("#lines"), "1");
      EXPECT_NE(Get("lines[1]").find("takes a text, not a userdata"), std::string::npos) << Get("lines[1]");
      ASSERT_EQ(Run("iup.Destroy(d.handle) if made then iup.Destroy(made.handle) made = nil end GameLog = nil"), "");
    }
  // The names the toolkit reads as pointers still take one.
  ASSERT_EQ(Run("p = newproxy(true) l = iup.label{title = 'x'} iup.SetAttribute(l.handle, 'NATIVEPARENT', p)"), "");
  EXPECT_EQ(Get("iup.GetAttributeData(l.handle, 'NATIVEPARENT') ~= nil"), "true");
  ASSERT_EQ(Run("iup.Destroy(l.handle)"), "");
}

// The pointers the toolkit keeps for itself (an image's texture, a
// dialog's last focused element, a radio's last toggle) are not written by
// scripts, each write refused with a line, and read back they are no text.
TEST_F(ScriptSafety, TheToolkitsOwnPointersAreNoTextForScripts) {
  ASSERT_EQ(Run("lines = {} function GameLog(text) lines[#lines + 1] = text end"), "");
  ASSERT_EQ(Run("img = iup.image{{1, 2}, {2, 1}; colors = {'255 0 0', '0 255 0'}, cached_texture = 'not a texture'} "
                "iup.SetHandle('the_image', img.handle) iup.SetAttributes(img.handle, 'CACHED_TEXTURE=again')"),
            "");
  ASSERT_EQ(Run("b = iup.button{title = 'b'} t = iup.toggle{title = 't'} r = iup.radio{iup.vbox{t}} "
                "d = iup.dialog{iup.vbox{iup.label{image = 'the_image'}, b, r}} iup.Show(d.handle) "
                "iup.SetFocus(b.handle) t.value = 'ON'"),
            "");
  ASSERT_EQ(Run("d.lastfocus_iupwin = 'x' iup.StoreAttribute(r.handle, 'WIN_LASTTOGGLE', newproxy(true))"), "");
  EXPECT_EQ(Get("type(iup.GetAttribute(d.handle, 'LASTFOCUS_IUPWIN'))"), "userdata");
  EXPECT_EQ(Get("type(iup.GetAttribute(r.handle, 'WIN_LASTTOGGLE'))"), "userdata");
  ASSERT_EQ(Run("iup.Refresh(d.handle) iup.SetFocus(b.handle)"), "");
  CallOnIdle(0.016f);
  // Other lines (the pictures the sample tree lacks) come too.
  ASSERT_EQ(Run("refused = '' for _, l in ipairs(lines) do "
                "local name = l:match([[\"([%w_]+)\" is the toolkit's own]]) "
                "if name then refused = refused .. name:upper() .. ' ' end end"),
            "");
  EXPECT_EQ(Get("refused"), "CACHED_TEXTURE CACHED_TEXTURE LASTFOCUS_IUPWIN WIN_LASTTOGGLE ");
  ASSERT_EQ(Run("iup.Destroy(d.handle) iup.Destroy(img.handle) GameLog = nil"), "");
}

// A shown dialog D whose tabs hold a dialog page with a text t, moved into a
// box that is not mapped yet, in one of two ways: the box of a new dialog,
// mapped or shown (t has the focus; the mapping hides the page, so t loses
// it), or a new box put into a shown dialog, mapped or the dialog refreshed
// (the focus elsewhere; the page hidden and shown again gives it to t). The
// box's mapping maps D's tree again, the tabs setting their zbox's VALUE on
// the way, so t's focus callback is raised in the middle of the mapping. It
// runs once that mapping is whole (the element after D in the box has its
// widget by then) and ends it one of four ways. The dialog around the box
// is d.
struct MovedDialogCase {
  std::string what, setup, trigger, gone, check;
};

std::vector<MovedDialogCase> MovedDialogCases() {
  struct Box {
    const char* kind;
    const char* made;   // the box, named box
    const char* after;  // an element for after D in it, named after
  };
  const Box boxes[] = {
      {"vbox", "box = iup.vbox{iup.label{title = 'x'}}", "after = iup.label{title = 'after'}"},
      {"zbox", "box = iup.zbox{iup.label{title = 'x'}}", "after = iup.label{title = 'after'}"},
      {"control list", "box = iup.list{control = 'YES'}", "after = iup.dialog{iup.label{title = 'after'}}"},
  };
  const struct {
    const char* what;
    const char* call;
    const char* gone;
  } endings[] = {{"the dialog around the box", "iup.Destroy(d.handle)", "d"},
                 {"the moved dialog", "iup.Destroy(D.handle)", "D"},
                 {"the box", "iup.Destroy(box.handle)", "box"},
                 {"everything (ResetIup)", "ResetIup()", "D"}};
  std::vector<MovedDialogCase> cases;
  for (const Box& box : boxes)
    for (const auto& ending : endings)
      for (const bool newDialog : {true, false})
        for (const bool second : {false, true}) {
          const std::string callback = std::string(newDialog ? "killfocus_cb" : "getfocus_cb") +
                                       " = function() if not armed then return end armed = false calls = calls + 1 "
                                       "whole = iup.GetAttribute(after.handle, 'WID') ~= nil " +
                                       ending.call + " end";
          std::string setup = "armed, whole = false, nil t = iup.text{value = 'page text', " + callback + "} ";
          if (newDialog) {
            setup +=
                "D = iup.dialog{iup.vbox{iup.tabs{iup.dialog{t; title = 'page'}}}; title = 'D', "
                "rastersize = '300x200'} iup.ShowXY(D.handle, 10, 10) iup.SetFocus(t.handle) " +
                std::string(box.made) + " d = iup.dialog{box; title = 'X', rastersize = '400x300'} ";
          } else {
            setup +=
                "D = iup.dialog{iup.vbox{iup.tabs{iup.dialog{t; title = 'page'}}, iup.label{title = 'tabs'}}; "
                "title = 'D', rastersize = '300x200'} iup.ShowXY(D.handle, 10, 10) "
                "d = iup.dialog{iup.vbox{iup.label{title = 'x'}}; title = 'X', rastersize = '400x300'} "
                "iup.ShowXY(d.handle, 400, 10) "
                "F = iup.dialog{iup.text{value = 'elsewhere'}; title = 'F'} iup.ShowXY(F.handle, 800, 10) "
                "iup.SetFocus(iup.GetNextChild(F.handle, nil)) " +
                std::string(box.made) + " iup.Append(iup.GetNextChild(d.handle, nil), box.handle) ";
          }
          setup += std::string(box.after) +
                   " iup.Append(box.handle, D.handle) iup.Append(box.handle, after.handle) "
                   "iup.SetHandle('the_moved_dialog', D.handle) ";
          if (std::string(box.kind) == "zbox") setup += "box.value = 'the_moved_dialog' ";
          setup += "armed = true";
          // The new dialog is mapped or shown; the box in the shown dialog
          // mapped, or the dialog refreshed (which maps what it gained).
          const char* trigger = newDialog ? (second ? "iup.ShowXY(d.handle, 400, 10)" : "iup.Map(d.handle)")
                                          : (second ? "iup.Refresh(d.handle)" : "iup.Map(box.handle)");
          cases.push_back({std::string(newDialog ? "KILLFOCUS_CB" : "GETFOCUS_CB") + " destroys " + ending.what +
                               " while " + trigger + " maps " + (newDialog ? "a new dialog's " : "a new ") + box.kind +
                               " holding a shown dialog",
                           setup, trigger, ending.gone, "whole"});
        }
  return cases;
}

// A shown dialog (tabs with a dialog page, a text, a list) moved into the
// box of a new dialog that is then mapped or shown, with no callback at
// all: the mapping maps its tree again, and each element keeps the one
// widget it has (the lookup holds as many widgets of the moved tree as
// before, each of a live element) and the dialog its window.
TEST_F(ScriptSafety, AShownDialogMovedIntoANewBoxKeepsOneWidgetPerElement) {
  const auto widgetsOf = [](Ihandle* root) {
    std::vector<std::pair<const void*, Ihandle*>> found;
    for (const auto& [key, e] : *s_wndlookup)
      if (iupIsSelfOrAncestor(root, e)) found.emplace_back(key, e);
    return found;
  };
  for (const char* trigger : {"iup.Map(d.handle)", "iup.ShowXY(d.handle, 400, 10)"}) {
    SCOPED_TRACE(trigger);
    ASSERT_EQ(
        Run("t = iup.text{value = 'page text'} "
            "D = iup.dialog{iup.vbox{iup.tabs{iup.dialog{t; title = 'page'}}, iup.list{['1'] = 'a', ['2'] = 'b'}}; "
            "title = 'D', rastersize = '300x200'} iup.ShowXY(D.handle, 10, 10) iup.SetFocus(t.handle) "
            "d = iup.dialog{iup.vbox{iup.label{title = 'x'}}; title = 'X'}"),
        "");
    Ihandle* moved = Element("D.handle");
    Ihandle* text = Element("t.handle");
    ASSERT_NE(moved, nullptr);
    const GKWnd* window = moved->native;
    const GKWnd* edit = text->native;
    const auto before = widgetsOf(moved);
    ASSERT_EQ(Run("iup.Append(iup.GetNextChild(d.handle, nil), D.handle)"), "");
    ASSERT_EQ(Run(trigger), "");
    EXPECT_EQ(moved->native, window);
    EXPECT_EQ(text->native, edit);
    const auto after = widgetsOf(moved);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [key, e] : after) EXPECT_TRUE(e->native) << IupGetType(e);
    ASSERT_EQ(Run("iup.Destroy(d.handle) D, d = nil, nil"), "");
  }
}

// A callback that destroys what the toolkit is showing or mapping ends the
// work on it: the dialog VISIBLE shows, the dialog it maps, the control
// list filling its rows, a popup menu taking the focus, the shown dialog a
// new box maps again.
TEST_F(ScriptSafety, ACallbackThatDestroysWhatIsShownEndsTheShowing) {
  const struct {
    const char* what;
    const char* setup;
    const char* trigger;
    const char* gone;  // the element the callback destroyed
  } rows[] = {
      {"a focus callback destroys the dialog VISIBLE shows",
       "b = iup.button{title = 'b', getfocus_cb = function(self) calls = calls + 1 "
       "iup.Destroy(iup.GetDialog(self.handle)) end} "
       "d = iup.dialog{iup.vbox{b}} iup.Map(d.handle)",
       "d.visible = 'YES'", "d"},
      {"a focus callback destroys the dialog VISIBLE shows as its parent's",
       "b = iup.button{title = 'b', getfocus_cb = function(self) calls = calls + 1 "
       "iup.Destroy(iup.GetDialog(self.handle)) end} "
       "d = iup.dialog{iup.vbox{b}} iup.Map(d.handle)",
       "iup.SetAttribute(d.handle, 'VISIBLE', nil)", "d"},
      {"a dialog's map callback destroys it while VISIBLE maps it",
       "d = iup.dialog{iup.vbox{iup.button{title = 'b'}}, map_cb = function(self) calls = calls + 1 "
       "iup.Destroy(self.handle) end}",
       "d.visible = 'YES'", "d"},
      {"a dialog's map callback destroys it while iup.Show maps it",
       "d = iup.dialog{iup.vbox{iup.button{title = 'b'}}, map_cb = function(self) calls = calls + 1 "
       "iup.Destroy(self.handle) end}",
       "iup.Show(d.handle)", "d"},
      {"a row's map callback destroys its control list while the list fills",
       "l = iup.list{control = 'YES'} d = iup.dialog{iup.vbox{l}} iup.Show(d.handle) "
       "row = iup.dialog{iup.label{title = 'row'}, map_cb = function() calls = calls + 1 iup.Destroy(l.handle) end} "
       "iup.Append(l.handle, row.handle)",
       "l['1'] = 'x'", "l"},
      {"a row's map callback destroys the row while the list fills",
       "l = iup.list{control = 'YES'} d = iup.dialog{iup.vbox{l}} iup.Show(d.handle) "
       "row = iup.dialog{iup.label{title = 'row'}, map_cb = function(self) calls = calls + 1 "
       "iup.Destroy(self.handle) end} iup.Append(l.handle, row.handle) "
       "iup.Append(l.handle, iup.dialog{iup.label{title = 'next'}}.handle)",
       "l['1'] = 'x'", "row"},
      {"a row's map callback destroys the row while its dialog maps new children",
       "l = iup.list{control = 'YES'} d = iup.dialog{iup.vbox{l}} iup.Show(d.handle) "
       "row = iup.dialog{iup.label{title = 'row'}, map_cb = function(self) calls = calls + 1 "
       "iup.Destroy(self.handle) end} iup.Append(l.handle, row.handle) "
       "iup.Append(l.handle, iup.dialog{iup.label{title = 'next'}}.handle)",
       "iup.Map(d.handle)", "row"},
      {"a focus callback destroys the menu a popup shows as the focus moves to it",
       "m = iup.menu{iup.item{title = 'item'}} t = iup.text{value = 'text', killfocus_cb = function() "
       "calls = calls + 1 iup.Destroy(m.handle) end} d = iup.dialog{iup.vbox{t}} iup.ShowXY(d.handle, 10, 10) "
       "iup.SetFocus(t.handle)",
       "iup.Popup(m.handle, 10, 10)", "m"},
      {"a parent dialog's map callback destroys the dialog whose mapping maps it",
       "p = iup.dialog{iup.vbox{iup.label{title = 'parent'}}, map_cb = function() calls = calls + 1 "
       "iup.Destroy(d.handle) end} iup.SetHandle('the_parent', p.handle) "
       "d = iup.dialog{iup.vbox{iup.button{title = 'child'}}; parentdialog = 'the_parent'}",
       "iup.Show(d.handle)", "d"},
  };
  // check: an expression that must hold afterwards ("true" for the rows
  // above).
  std::vector<MovedDialogCase> cases;
  for (const auto& row : rows) cases.push_back({row.what, row.setup, row.trigger, row.gone, "true"});
  for (MovedDialogCase& c : MovedDialogCases()) cases.push_back(std::move(c));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run("calls = 0"), "");
    ASSERT_EQ(Run(c.setup), "");
    ASSERT_EQ(Run(c.trigger), "");
    EXPECT_EQ(Get("calls"), "1");
    EXPECT_EQ(Get("iup.IsValid(" + c.gone + ".handle)"), "false");
    EXPECT_EQ(Get(c.check), "true");
    ASSERT_EQ(Run("for _, o in pairs{d, p, D, F} do if iup.IsValid(o.handle) then iup.Destroy(o.handle) end end "
                  "p, D, F = nil, nil, nil"),
              "");
  }
}

}  // namespace
