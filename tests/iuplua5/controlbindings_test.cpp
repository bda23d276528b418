// The Lua side of the game controls after the toolkit's start-up: their
// creators and handlers, the tree's node values, the matrix's cells, the
// placeholder images and the functions that edit the default font.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gk/widgets/gkfont.h"
#include "iup/iup.h"
#include "iuplua5/gkiuptabs.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluacallbacks.h"
#include "lua/scriptlibraries.h"
#include "tests/iuplua5/startupfixture.h"

namespace {

using testing::HasSubstr;

// Each test drives the Lua functions through Run and then checks the same objects from the C++
// side. Run gives back a chunk's results as one text joined by spaces, an empty text when there
// are none, or the error message when the chunk fails. Chunks of one test share the Lua state L,
// so a global set in one Run is there for the next, and Global turns it into the element pointer.
// Control records and the default font are then read directly to confirm what the script did.
class ControlBindings : public startuptest::StartupTest {
 protected:
  // The base set-up comes first because the later calls work on L. Both classes are registered so
  // that scripts can call gvector and quaternion.
  void SetUp() override {
    StartupTest::SetUp();
    RegisterGVectorClass(L);
    RegisterQuaternionClass(L);
    // Drops whatever the registrations left on the stack, so Open starts with an empty one.
    lua_settop(L, 0);
    Open();
  }
  // The element of the global's handle.
  Ihandle* Global(const char* name) {
    // The single pushed value is popped again below, so the stack keeps its depth however often a
    // test calls this.
    lua_getglobal(L, name);
    Ihandle* e = iupluaTestIhandle(L, -1);
    lua_pop(L, 1);
    return e;
  }
};

TEST_F(ControlBindings, CreatorsMakeTheirControls) {
  struct Case {
    const char* call;
    const char* type;
    // Null, as in the radar's row, skips the record checks.
    const char* record;  // the pointer attribute holding its private state
  };
  const Case cases[] = {
      {"iup.Progressbar()", "user", "DATA"},
      {"iup.Modelview()", "user", "DATA"},
      {"iup.Radar()", "user", nullptr},
      {"iup.Joystick()", "user", "DATA"},
      {"iup.Matrix()", "user", "MATRIX_DATA"},
      {"iup.Sbox(iup.Canvas())", "canvas", "sbox_internal_data"},
      {"iup.Cboxv({iup.Label('x')})", "canvas", "__cbox_box"},
      {"iup.Tabsv({iup.Label('p')})", "canvas", "TABS_DATA"},
      {"iup.Tree()", "canvas", "TREE_DATA"},
  };
  for (const Case& c : cases) {
    // Each row overwrites the global "made", so Global and the later chunks see the control of the
    // current row.
    ASSERT_EQ(Run(std::string("made = ") + c.call), "") << c.call;
    Ihandle* e = Global("made");
    ASSERT_NE(e, nullptr) << c.call;
    EXPECT_STREQ(e->type, c.type) << c.call;
    // The attribute holds the Lua state's address cast to a character pointer, so it is compared
    // as an address and not as text.
    EXPECT_EQ(IupGetAttribute(e, "lua5_state_context"), reinterpret_cast<char*>(L)) << c.call;
    if (!c.record) continue;
    // The record is handed out as the pointer it is, never read as text.
    ASSERT_NE(IupGetAttribute(e, c.record), nullptr) << c.call;
    // A script must get the record as userdata; a string here would mean its bytes had been read
    // as characters.
    EXPECT_EQ(Run(std::string("return type(iup.GetAttribute(made, '") + c.record + "'))"), "userdata") << c.call;
    // The full attribute listing shows the record as its address in quotes, so the expected text
    // is built with the same pointer format.
    const std::string all = IupGetAttributes(e);
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(IupGetAttribute(e, c.record)));
    EXPECT_THAT(all, HasSubstr(std::string(c.record) + "=\"" + pointer + "\"")) << c.call;
  }
  EXPECT_THAT(Run("iup.Sbox(5)"), HasSubstr("iup handle expected"));
  // The first item is a valid label and only the second is wrong, so the check has to reach past
  // the start of the list.
  EXPECT_THAT(Run("iup.Tabsv({iup.Label('a'), 7})"), HasSubstr("iup handle expected"));
}

TEST_F(ControlBindings, TabsAndBoxesTakeTheListedChildren) {
  ASSERT_EQ(Run("a = iup.Label('a') b = iup.Label('b') tabs = iup.Tabsv({a, b}) box = iup.Cboxv({})"), "");
  auto* tabs = koControlRecordOf<TabsData>(Global("tabs"));
  ASSERT_NE(tabs, nullptr);
  // Stops the test on a wrong count, because the next lines index both pages.
  ASSERT_EQ(tabs->Pages().size(), 2u);
  EXPECT_EQ(tabs->Pages()[0], Global("a"));
  EXPECT_EQ(tabs->Pages()[1], Global("b"));
  // An empty list still gives a box with its one inner child, which itself has no children and no
  // brother.
  Ihandle* box = Global("box");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->firstchild, nullptr);  // the inner box only
  EXPECT_EQ(box->firstchild->firstchild, nullptr);
  EXPECT_EQ(box->firstchild->brother, nullptr);
}

TEST_F(ControlBindings, TheOpensRegisterTheirHandlers) {
  // Each name must lead to the same function in the toolkit's registry and in the Lua side's own
  // lookup.
  for (const char* name : {"tabs_tabchange_cb", "modelview_drop_cb", "joystick_action", "matrix_click_cb",
                           "progressbar_enterwindow_cb", "cbox_wheel_cb", "cbox_map_cb", "radar_leavewindow_cb",
                           "canvas_resize_cb", "dialog_map_cb", "button_button_cb", "label_dragover_cb"})
    EXPECT_EQ(IupGetFunction(name), iupluaFindHandler(name)) << name;
  // Two nulls would also compare equal above, so one name is checked to be really registered.
  EXPECT_NE(IupGetFunction("joystick_action"), nullptr);
  // The colour handler, not the one of two numbers.
  EXPECT_EQ(IupGetFunction("matrix_bgcolor_cb"), iupluaFindHandler("matrix_bgcolor_cb"));
  EXPECT_EQ(IupGetFunction("matrix_fgcolor_cb"), iupluaFindHandler("matrix_fgcolor_cb"));
  // The raw lookup bypasses metatables, so each function must be a field of the iup table itself.
  for (const char* name : {"ProjectPoint", "SetPosition", "SetOrientation", "MatrixGetCell", "MatrixSetAttribute",
                           "TreeSetUserId", "TreeGetTableId", "LoadImage", "SaveImage", "Radar", "Cboxv"})
    EXPECT_EQ(Run(std::string("return type(rawget(iup, '") + name + "'))"), "function") << name;
}

TEST_F(ControlBindings, AJoystickActionReachesTheCallbackHandler) {
  ASSERT_EQ(Run("stick = iup.Joystick() iup.SetAttribute(stick, 'ACTION', 'joystick_action')"), "");
  Ihandle* stick = Global("stick");
  // ACTION holds a function's name, so the callback is found in two steps: read the name, then
  // look it up in the registry.
  Icallback action = IupGetFunction(IupGetAttribute(stick, "ACTION"));
  ASSERT_NE(action, nullptr);
  // The two numbers must come out in this order at the end of the newest entry in iup.calls.
  const Ivalue args[] = {Ivalue::Int(3), Ivalue::Int(700)};
  EXPECT_EQ(action(stick, std::span<const Ivalue>(args, 2)), IUP_DEFAULT);
  EXPECT_EQ(Run("return iup.calls[#iup.calls]"), "action nil 3 700");
}

TEST_F(ControlBindings, TheModelViewFunctionsWithoutAnObjectDoNothing) {
  // Counting with select tells no result from a nil result: each call must return nothing at all.
  EXPECT_EQ(Run("v = iup.Modelview() return select('#', iup.SetPosition(v, gvector(1, 2, 3))), "
                "select('#', iup.SetOrientation(v, quaternion(1, 0, 0, 0))), select('#', iup.ProjectPoint(v, gvector(0, 0, 0)))"),
            "0 0 0");
  // Arguments are still checked when there is no object, so a wrong type raises an error instead
  // of being ignored.
  EXPECT_THAT(Run("iup.SetPosition(v, {})"), HasSubstr("gvector expected, got table"));
  EXPECT_THAT(Run("iup.SetOrientation(v, gvector(1, 2, 3))"), HasSubstr("quaternion expected"));
  EXPECT_THAT(Run("iup.ProjectPoint(7, gvector(1, 2, 3))"), HasSubstr("iup handle expected"));
}

TEST_F(ControlBindings, TreeNodesHoldLuaValues) {
  // Both values are empty tables, so only identity can tell them apart in the lookups below.
  ASSERT_EQ(Run("tree = iup.Tree() iup.SetAttribute(tree, 'ADDLEAF', 'one') iup.SetAttribute(tree, 'ADDLEAF', 'two') "
                "value = {} other = {}"),
            "");
  // Attaching works in both directions, from value to node id and from id to value, and also
  // enters the value as a key in the reference table.
  EXPECT_EQ(Run("iup.TreeSetUserId(tree, 1, value) return iup.TreeGetId(tree, value), iup.TreeGetUserId(tree, 1) == value, "
                "iup.IUPTREEREFTABLE[value] ~= nil"),
            "1 true true");
  // A value never attached, nil itself, and a node without a value all give nil rather than an
  // error.
  EXPECT_EQ(Run("return iup.TreeGetId(tree, other), iup.TreeGetId(tree, nil), iup.TreeGetUserId(tree, 2)"), "nil nil nil");
  // Setting nil detaches: both lookups and the reference table entry must go together.
  EXPECT_EQ(Run("iup.TreeSetUserId(tree, 1, nil) return iup.TreeGetId(tree, value), iup.TreeGetUserId(tree, 1), "
                "iup.IUPTREEREFTABLE[value]"),
            "nil nil nil");
  // Detaching twice, and a value on an element that is no tree, change
  // nothing.
  EXPECT_EQ(Run("iup.TreeSetUserId(tree, 1, nil) local l = iup.Label('l') iup.TreeSetUserId(l, 0, other) "
                "return iup.IUPTREEREFTABLE[other], iup.TreeGetId(tree, other)"),
            "nil nil");
  EXPECT_EQ(Run("iup.TreeSetAttribute(tree, 'NAME', 1, 'renamed' .. 1) return iup.TreeGetAttribute(tree, 'NAME', 1)"),
            "renamed1");
  EXPECT_THAT(Run("iup.TreeGetUserId('tree', 1)"), HasSubstr("iup handle expected"));
}

TEST_F(ControlBindings, MatrixCellsRoundTrip) {
  // The matrix has 3 lines and 2 columns and is shown in a dialog before its cells are used.
  ASSERT_EQ(Run("m = iup.Matrix() iup.SetAttribute(m, 'NUMLIN', '3') iup.SetAttribute(m, 'NUMCOL', '2') "
                "local box = iup.Vbox() iup.Append(box, m) iup.Show(iup.Dialog(box))"),
            "");
  EXPECT_EQ(Run("iup.MatrixSetCell(m, 2, 1, 'cell' .. 21) return iup.MatrixGetCell(m, 2, 1), iup.MatrixGetCell(m, 1, 1)"),
            "cell21 nil");
  // The attribute functions and the cell functions reach the same text, so one write comes back
  // through both getters.
  EXPECT_EQ(Run("iup.MatrixSetAttribute(m, '', 1, 2, 'by' .. 'name') return iup.MatrixGetAttribute(m, '', 1, 2), "
                "iup.MatrixGetCell(m, 1, 2)"),
            "byname byname");
  // Another element keeps nothing of a script's text.
  EXPECT_EQ(Run("local l = iup.Label('l') iup.MatrixSetCell(l, 1, 1, 'x') return iup.MatrixGetCell(l, 1, 1)"), "nil");
}

TEST_F(ControlBindings, PlaceholderImages) {
  // Entries of the working directory are counted first, so that a file written under any name
  // would show up at the end.
  const auto before = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
  // A file that can't be loaded still gives an image element, 1 by 1, and saving it returns 0.
  EXPECT_EQ(Run("image = iup.LoadImage('no/such/file.png') return iup.GetAttribute(image, 'WIDTH'), "
                "iup.GetAttribute(image, 'HEIGHT'), iup.SaveImage(image, 'out.png', 'PNG')"),
            "1 1 0");
  EXPECT_EQ(Global("image") != nullptr && IupGetAttribute(Global("image"), "lua5_state_context") == reinterpret_cast<char*>(L),
            true);
  EXPECT_FALSE(std::filesystem::exists("out.png"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), before);
  // A missing name, a table, or a boolean as second argument gives nil, while the number 7 is
  // accepted as a name and yields the placeholder of width 1.
  EXPECT_EQ(Run("return iup.LoadImage(), iup.LoadImage({}), iup.LoadImage('a', true), iup.GetAttribute(iup.LoadImage(7), 'WIDTH')"),
            "nil nil nil 1");
  EXPECT_THAT(Run("iup.SaveImage(image, 'x')"), HasSubstr("bad argument #3"));
}

TEST_F(ControlBindings, FontGlyphsSizesAndReloads) {
  GKFont* font = GetDefaultFont();
  ASSERT_EQ(font->m_sizeRecords.size(), 3u);
  EXPECT_EQ(Run("return iup.GetFontGlyphHeights()"), "12 16 24");
  EXPECT_EQ(Run("return iup.GetCurrentFont()"), font->Name());
  // The argument is the texture page and the result is the new glyph's code, which is the same in
  // all three sizes.
  EXPECT_EQ(Run("return iup.AddFontGlyph(3)"), "128");
  for (const FontSizeRecord& size : font->m_sizeRecords) {
    EXPECT_EQ(size.lastCode, 128);
    // Glyph slots are counted from the first code, so a code must have kFontFirstCode subtracted
    // before it is used as an index.
    const FontGlyph& g = size.glyphs[128 - kFontFirstCode];
    EXPECT_EQ(g.page, 3);
    EXPECT_EQ(g.advance, 0);
    EXPECT_EQ(g.u1, 1.0f);
    EXPECT_EQ(g.v1, 1.0f);
  }
  EXPECT_THAT(Run("iup.AddFontGlyph('x')"), HasSubstr("bad argument #1"));

  // This is a copy, not a reference, so the updates below can't change what the 12 high size is
  // compared with.
  const FontSizeRecord before = font->m_sizeRecords[0];
  // The height 16 selects the second size only. The script's keys don't match the fields by name:
  // texid goes to page, tracking to advance, advance to left and totalwidth to width.
  EXPECT_EQ(Run("return select('#', iup.UpdateFontGlyph(128, {{height = 16, texid = 2, tracking = 9, advance = -1, "
                "totalwidth = 300, u0 = 0.25, v0 = 0.5, u1 = 0.75, v1 = 1}}))"),
            "0");
  const FontGlyph& g = font->m_sizeRecords[1].glyphs[128 - kFontFirstCode];
  EXPECT_EQ(g.page, 2);
  EXPECT_EQ(g.advance, 9);
  EXPECT_EQ(g.left, -1);
  EXPECT_EQ(g.width, 44);  // 300 in 8 bits
  EXPECT_EQ(g.u0, 0.25f);
  EXPECT_EQ(g.v1, 1.0f);
  // The 24 high size was not listed in the update, so it keeps page 3 from AddFontGlyph.
  EXPECT_EQ(font->m_sizeRecords[2].glyphs[128 - kFontFirstCode].page, 3);
  // Unmatched heights, codes without slot, a code past a size's end and a
  // second argument that is no table change nothing.
  EXPECT_EQ(Run("return select('#', iup.UpdateFontGlyph(65, {{height = 13, texid = 7}}))"), "0");
  // None of these raises an error. Code 129 is one past the last code, 128, and the final call has
  // a code that is no number.
  EXPECT_EQ(Run("iup.UpdateFontGlyph(20, {{height = 12, texid = 7}}) iup.UpdateFontGlyph(129, {{height = 12, texid = 7}}) "
                "iup.UpdateFontGlyph(65, 'x') iup.UpdateFontGlyph('x', {{height = 12, texid = 7}})"),
            "");
  // Goes through every slot, so a write that landed on a neighbouring code would be noticed too.
  for (int code = kFontFirstCode; code <= kFontMaxCode; ++code) {
    const FontGlyph& now = font->m_sizeRecords[0].glyphs[code - kFontFirstCode];
    const FontGlyph& was = before.glyphs[code - kFontFirstCode];
    EXPECT_EQ(now.page, was.page) << code;
    EXPECT_EQ(now.u0, was.u0) << code;
  }

  const std::string name = font->Name();
  // A failed change returns false and must leave the current font's name and sizes as they were.
  EXPECT_EQ(Run("return iup.ChangeFont({}), iup.ChangeFont('no such font'), iup.ChangeFont()"), "false false false");
  EXPECT_EQ(font->Name(), name);
  EXPECT_EQ(font->m_sizeRecords.size(), 3u);
  // Once a font of this name is installed the change succeeds, and GetCurrentFont follows it.
  InstallTestFont("other");
  EXPECT_EQ(Run("return iup.ChangeFont('other'), iup.GetCurrentFont()"), "true other");
  EXPECT_THAT(Run("iup.AddFontTexture({})"), HasSubstr("bad argument #1"));
  EXPECT_EQ(Run("return type(iup.AddFontTexture('fonts/none.png'))"), "number");
}

}  // namespace
