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

#include <filesystem>
#include <memory>
#include <string>

#include "client/base/luaevents.h"
#include "gk/runcontrol.h"
#include "iup/kodrag.h"
#include "tests/client/programscriptstate.h"
#include "tests/support/buildpaths.h"
#include "tests/support/tempdir.h"
#include "tools/oggwriter.h"

namespace {

class ScriptSafety : public testing::Test {
 protected:
  ScriptSafety() : m_cd(m_dir.path()) {
    std::filesystem::create_directories(m_dir.file("lua/iup"));
    std::filesystem::copy(kestest::SourceTreePath("tools/sampledata/lua/iup"), m_dir.file("lua/iup"),
                          std::filesystem::copy_options::recursive);
    // Music whose headers end with the file: refused when opened.
    oggwriter::SignalOptions signal;
    signal.frames = 4410;
    m_dir.write("music/cut.ogg", oggwriter::SynthesizedOgg(signal, {}).substr(0, 200));
    m_state = std::make_unique<clienttest::ProgramScriptState>();
  }
  ~ScriptSafety() override {
    m_state.reset();
    g_stop_requested.store(0);
  }

  lua_State* L() { return m_state->L(); }

  // Runs the chunk; "" or the error text.
  std::string Run(const std::string& chunk) {
    if (luaL_dostring(L(), chunk.c_str()) == 0) return "";
    std::string error = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "?";
    lua_pop(L(), 1);
    return error;
  }
  // tostring of the expression's value.
  std::string Get(const std::string& expression) {
    const std::string chunk = "return tostring(" + expression + ")";
    if (luaL_dostring(L(), chunk.c_str()) != 0) {
      std::string error = lua_tostring(L(), -1);
      lua_pop(L(), 1);
      return "error: " + error;
    }
    std::string value = lua_tostring(L(), -1);
    lua_pop(L(), 1);
    return value;
  }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_cd;
  std::unique_ptr<clienttest::ProgramScriptState> m_state;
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

}  // namespace
