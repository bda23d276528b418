// The navmap control from the scripts' side: its size, the attributes that
// load maps, mark and colour items and lock the map, the callbacks the map's
// commands become, iup.LoadNavmap and iup.SetNavmapPath; and dialogs of
// every game control opened and closed through ResetIup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/session/sessionscript.h"
#include "gk/fx/fxinfo.h"
#include "gk/widgets/gk2dline.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/lastinput.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/icpi.h"
#include "iup/iup.h"
#include "iuplua5/gkiupnavmap.h"
#include "iuplua5/iuplua.h"
#include "lua/base/luapcall.h"
#include "lua/scriptlibraries.h"
#include "tests/iuplua5/startupfixture.h"
#include "tests/support/testdata.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Scripts run against a navmap inside a shown dialog, and the tests compare what the scripts did
// with the state of the map widget, reached through the element's link record. Setup copies the
// map files to a maps directory, points the global LuaState at the test's state, and only then
// builds the dialog and fetches the element from the script global nm. Run gives back the script's
// result or error as text, so an empty string means that a script without a result succeeded.
// Callback notices gather in the script table iup.calls, which Calls reads and empties.
class Navmap : public startuptest::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    RegisterGVectorClass(L);
    lua_settop(L, 0);
    m_oldState = LuaState;
    LuaState = L;
    std::filesystem::create_directories("maps");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before a script loads them.
    for (const char* name : {"universe.lua", "sector.lua"})
      std::ofstream(std::string("maps/") + name) << kestest::TestData(std::string("maps/") + name);
    Open();
    ASSERT_EQ(Run("nm = iup.Navmap() local box = iup.Vbox() iup.Append(box, nm) dialog = iup.Dialog(box) "
                  "iup.Show(dialog)"),
              "");
    lua_getglobal(L, "nm");
    element = iupluaTestIhandle(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(element, nullptr);
    link = koControlRecordOf<NavmapLink>(element);
    ASSERT_NE(link, nullptr);
  }
  void TearDown() override {
    // The global is restored before the base teardown, so it no longer refers to the test's state
    // while that runs.
    LuaState = m_oldState;
    StartupTest::TearDown();
  }
  GKMapControl& Map() { return link->widget->Map(); }
  // The calls the callbacks made since the last look, without the focus
  // and pointer notices of the dialog itself.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    // The script joins the notices with bars and the loop below splits them again, so a notice
    // must not contain a bar itself. Emptying the table makes each call report only what is new.
    const std::string text = Run("local t = {} for _, c in ipairs(iup.calls) do "
                                 "if c:find('item') or c:find('click') or c:find('mouseover') then t[#t + 1] = c end end "
                                 "iup.calls = {} return table.concat(t, '|')");
    size_t at = 0;
    // Empty text gives an empty list, not a list with one empty string. For "a|b" the pieces start
    // at 0 and 2, and the next start, 4, ends the loop.
    while (at < text.size()) {
      size_t end = text.find('|', at);
      if (end == std::string::npos) end = text.size();
      calls.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return calls;
  }

  Ihandle* element = nullptr;
  NavmapLink* link = nullptr;

 private:
  lua_State* m_oldState = nullptr;
};

TEST_F(Navmap, WithoutSizeItIs512Square) {
  // The result is 3 while neither side is given and 2 once RASTERSIZE fixes the width. The zero in
  // "100x0" leaves the height at its default of 512.
  EXPECT_EQ(iupCpiSetNaturalSize(element), 3);
  EXPECT_EQ(element->naturalw, 512);
  EXPECT_EQ(element->naturalh, 512);
  IupSetAttribute(element, "RASTERSIZE", "100x0");
  EXPECT_EQ(iupCpiSetNaturalSize(element), 2);
  EXPECT_EQ(element->naturalw, 100);
  EXPECT_EQ(element->naturalh, 512);
  EXPECT_STREQ(element->type, "canvas");
  // The map widget follows the element's place.
  EXPECT_EQ(Map().width, link->widget->width);
  EXPECT_EQ(Map().x, element->native->x);
}

TEST_F(Navmap, AttributesLoadMarkAndColour) {
  ASSERT_EQ(Run("iup.SetAttribute(nm, 'SECTORMAP', 'maps/sector.lua')"), "");
  EXPECT_EQ(Map().mapKind, kMapSector);
  EXPECT_EQ(Map().ItemCount(), 4u);
  ASSERT_EQ(Run("iup.LoadNavmap(nm, 2, 'maps/sector.lua', 1)"), "");
  ASSERT_NE(Map().ItemButton(300), nullptr);
  // The item id is part of the attribute name. A nil CLICKEDID is ignored, so 261 stays.
  ASSERT_EQ(Run("iup.SetAttribute(nm, 'COLOR300', '255 0 0') iup.SetAttribute(nm, 'CURRENTID', '256') "
                "iup.SetAttribute(nm, 'CLICKEDID', '261') iup.SetAttribute(nm, 'CLICKEDID', nil)"),
            "");
  const MapItem* item = Map().FindItem(300);
  // One colour attribute sets both colours of the item: 255 becomes 1, and the alphas are 0.6 for
  // the normal colour and 0.25 for the highlight.
  EXPECT_THAT(std::vector<float>(item->colour, item->colour + 4), ElementsAre(1, 0, 0, 0.6f));
  EXPECT_THAT(std::vector<float>(item->highlight, item->highlight + 4), ElementsAre(1, 0, 0, 0.25f));
  EXPECT_EQ(Map().currentId, 256);
  EXPECT_EQ(Map().clickedId, 261);
  // UNIMAP with nil loads nothing, so the universe map comes from UNIMAPX: a name that merely
  // begins with UNIMAP is enough.
  ASSERT_EQ(Run("iup.SetAttribute(nm, 'UNIMAP', nil) iup.SetAttribute(nm, 'UNIMAPX', 'maps/universe.lua')"), "");
  EXPECT_EQ(Map().mapKind, kMapUniverse);
  EXPECT_THAT(Run("iup.LoadNavmap('x', 1, 'maps/universe.lua', 0)"), HasSubstr("iup handle expected"));
  // A label is a valid handle but no navmap, so the call returns nothing and raises no error,
  // unlike the string above.
  EXPECT_EQ(Run("return select('#', iup.LoadNavmap(iup.Label('l'), 1, 'maps/universe.lua', 0))"), "0");
}

TEST_F(Navmap, ALockStopsTheMouseNotTheKeys) {
  ASSERT_EQ(Run("iup.LoadNavmap(nm, 2, 'maps/sector.lua', 1) iup.SetAttribute(nm, 'LOCK', 'YES')"), "");
  GKMapControl& map = Map();
  const float zoom = map.zoom;
  // The lock is itself a value of dragMode, so a right press that began a drag would overwrite it.
  // Wheel, press and move must leave both zoom and mode alone.
  map.HandleMouseButton(MOUSE_WHEELUP, 0, 0, 0);
  map.HandleMouseButton(MOUSE_RIGHT | MOUSE_PRESSED, 10, 10, 0);
  map.HandleMouseMove(400, 400, 0);
  EXPECT_EQ(map.zoom, zoom);
  EXPECT_EQ(map.dragMode, GKMapControl::kLocked);
  map.selected = 256;
  // The arrow key still moves the selection from 256 to 261 while the map is locked.
  map.HandleKey(KEY_RIGHT, 1, 0);
  EXPECT_EQ(map.selected, 261);
  ASSERT_EQ(Run("iup.SetAttribute(nm, 'LOCK', 'no')"), "");
  EXPECT_EQ(map.dragMode, GKMapControl::kIdle);
}

TEST_F(Navmap, MapCommandsBecomeCallbacks) {
  ASSERT_EQ(Run("iup.LoadNavmap(nm, 2, 'maps/sector.lua', 1) "
                "for _, name in ipairs({'CLICK_CB', 'MOUSEOVER_CB', 'ENTERITEM_CB', 'LEAVEITEM_CB'}) do "
                "iup.SetAttribute(nm, name, 'navmap_' .. name:lower()) end"),
            "");
  // Discards the notices made by setup and loading, so that the list below starts with the first
  // enter.
  Calls();
  g_last_input = {};
  GKButton* field = Map().ItemButton(300);
  ASSERT_NE(field, nullptr);
  // Entering the field gives two notices, mouseover and enteritem; leaving it gives one.
  field->OnMouseEnter();
  field->OnMouseLeave();
  CmdData pad;
  pad.words[0] = KEY_PAD_A;
  // The pad click and the long press both arrive as click_cb for item 300 and differ only in the
  // status text, J for the one and L for the other. The long press comes without command data.
  Map().HandleCommand(field->id, WNDCMD_CLICK, &pad);
  Map().HandleCommand(field->id, WNDCMD_LONGPRESS, nullptr);
  Map().mouseOver = 1;
  // When the pointer leaves the map itself, leaveitem carries -1 and 0 in place of an item's
  // values.
  Map().OnMouseLeave();
  EXPECT_THAT(Calls(), ElementsAre("mouseover_cb nil 300 'field'", "enteritem_cb nil 12 18", "leaveitem_cb nil 12 18",
                                   "click_cb nil 300 '                J'", "click_cb nil 300 '               L '",
                                   "leaveitem_cb nil -1 0"));
}

// A window that only counts the keys given to it, as a dialog's hotkey.
class KeyCounter : public GKWnd {
 public:
  KeyCounter() : GKWnd(nullptr, nullptr, WNDKIND_WINDOW, WNDFLAG_SHOWN) {}
  int HandleKey(int32_t key, int32_t pressed, int32_t) override {
    keys.push_back(std::to_string(key) + (pressed ? " down" : " up"));
    // A result of 1 marks the key as taken, so it travels no further.
    return 1;
  }
  std::vector<std::string> keys;
};

TEST_F(Navmap, TheConfirmKeysGoToTheMapOnce) {
  ASSERT_EQ(Run("iup.LoadNavmap(nm, 2, 'maps/sector.lua', 1)"), "");
  // The map's own hotkeys see what the navmap hands down.
  KeyCounter mapKeys;
  Map().hotkeys.emplace(KEY_PAD_A, &mapKeys);
  Map().hotkeys.emplace(KEY_PAD_ENTER, &mapKeys);
  EXPECT_EQ(link->widget->HandleKey(KEY_PAD_A, 1, 0), 1);
  EXPECT_EQ(link->widget->HandleKey(KEY_PAD_ENTER, 1, 0), 1);
  // A release takes the widget's default way, not the map's.
  link->widget->HandleKey(KEY_PAD_A, 0, 0);
  EXPECT_THAT(mapKeys.keys, ElementsAre(std::to_string(KEY_PAD_A) + " down", std::to_string(KEY_PAD_ENTER) + " down"));
  // The counter lives on the stack, so its hotkeys must go before it does. Removing them also
  // leaves the map without a taker for the next press.
  Map().RemoveHotkeysOf(&mapKeys);

  // A key the map does not take goes back up past the navmap to the
  // toolkit dialog, once; it does not come down to the map again.
  GDialog* dialog = nullptr;
  // Climbs the parents to the nearest dialog, whose hotkeys are the last to see an untaken key
  // here.
  for (GKWnd* w = link->widget->parent; w && !dialog; w = w->parent) dialog = dynamic_cast<GDialog*>(w);
  ASSERT_NE(dialog, nullptr);
  KeyCounter dialogKeys;
  dialog->hotkeys.emplace(KEY_PAD_A, &dialogKeys);
  EXPECT_EQ(link->widget->HandleKey(KEY_PAD_A, 1, 0), 1);
  EXPECT_THAT(dialogKeys.keys, ElementsAre(std::to_string(KEY_PAD_A) + " down"));
  EXPECT_TRUE(mapKeys.keys.size() == 2u);
  dialog->RemoveHotkeysOf(&dialogKeys);
}

TEST_F(Navmap, FocusChangesCallTheRegisteredHandlers) {
  Run("iup.calls = {}");
  link->widget->SetFocus();
  EXPECT_EQ(FocusTarget, link->widget);
  FocusTarget->KillFocus();
  // Filters the notices itself, because Calls drops the focus ones. The joined text also fixes
  // their order.
  EXPECT_EQ(Run("local t = {} for _, c in ipairs(iup.calls) do if c:find('focus') then t[#t + 1] = c end end "
                "return table.concat(t, '|')"),
            "getfocus_cb nil|killfocus_cb nil nil");
}

TEST_F(Navmap, AMapScriptMayDestroyItsNavmap) {
  // The script runs inside LoadNavmap, so the navmap is destroyed in the middle of its own load
  // and the load must cope with the table returned afterwards. No window may still await disposal
  // once the call is over.
  std::ofstream("maps/destroy.lua") << "iup.Destroy(nm) return {{{}}}";
  EXPECT_EQ(Run("iup.LoadNavmap(nm, 1, 'maps/destroy.lua', 0) return iup.IsValid(nm)"), "false");
  EXPECT_EQ(PendingWindowDisposals(), 0u);
}

TEST_F(Navmap, RoutesFromTheScripts) {
  // The third stop repeats the second as a string; the four entries give five route elements.
  ASSERT_EQ(Run("iup.LoadNavmap(nm, 2, 'maps/sector.lua', 1) iup.SetNavmapPath(nm, {256, 261, '261', 300})"), "");
  EXPECT_EQ(Map().RouteElementCount(), 5u);
  ASSERT_EQ(Run("iup.SetNavmapPath(nm, {})"), "");
  EXPECT_EQ(Map().RouteElementCount(), 0u);
  // A route is set first, so the zero shows that a value that is not a table clears it, just as an
  // empty table does.
  ASSERT_EQ(Run("iup.SetNavmapPath(nm, {256, 261}) iup.SetNavmapPath(nm, 'none')"), "");
  EXPECT_EQ(Map().RouteElementCount(), 0u);
  ASSERT_EQ(Run("iup.LoadNavmap(nm, 1, 'maps/universe.lua', 0) iup.SetNavmapPath(nm, {1, 257, 1025, 513})"), "");
  // The first link line lies on the route and turns full green; the second does not.
  EXPECT_EQ(Map().LinkLines()[0]->colour[1], 1.0f);
  EXPECT_NE(Map().LinkLines()[1]->colour[1], 1.0f);
}

TEST_F(Navmap, DialogsOfEveryGameControlOpenAndCloseThroughResetIup) {
  lua_register(L, "ResetIup", LuaResetIup);
  const std::string build =
      "local tree = iup.Tree() "
      "local page = iup.Vbox() iup.Append(page, tree) "
      "local tabs = iup.Tabsv({page, iup.Label('second')}) "
      "local matrix = iup.Matrix() iup.SetAttribute(matrix, 'NUMLIN', '2') iup.SetAttribute(matrix, 'NUMCOL', '2') "
      "local nav = iup.Navmap() iup.SetAttribute(nav, 'UNIMAP', 'maps/universe.lua') "
      "local box = iup.Vbox() "
      "for _, e in ipairs({tabs, matrix, iup.Progressbar(), iup.Radar(), nav, iup.Cboxv({iup.Label('c')}), "
      "iup.Sbox(iup.Canvas()), iup.Joystick(), iup.Modelview()}) do iup.Append(box, e) end "
      "games = iup.Dialog(box) iup.Show(games) "
      "iup.MatrixSetCell(matrix, 1, 1, 'x') iup.TreeSetUserId(tree, 0, {})";
  // Every round builds the same dialog from nothing, so the later rounds show that a reset leaves
  // the toolkit and the Lua state usable.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Run(build), "") << round;
    ASSERT_EQ(Run("return iup.IsValid(games)"), "true");
    EXPECT_EQ(Run("return select('#', ResetIup())"), "0");
    EXPECT_EQ(Run("return iup.IsValid(games)"), "false");
  }
}

}  // namespace
