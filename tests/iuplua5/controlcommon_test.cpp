// What the game controls share: natural sizes from the size texts, the
// placement of their widgets in dialogs and inside other controls, their
// classes' registration and layout-file formats.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "iup/giupdialog.h"
#include "iup/icpi.h"
#include "iup/iup.h"
#include "iup/kofocus.h"
#include "iup/koshow.h"
#include "iuplua5/gkiuptabs.h"
#include "tests/iuplua5/controlfixture.h"

namespace {

// These tests build controls through the toolkit's C interface, without Lua, and check the results
// in the element and widget fields. Sizes are read from the element after a natural size or layout
// pass, and positions from the native widget once the dialog is mapped. The fixture has already
// opened the tree, tabs, sbox and cbox classes, so a test opens others, such as the matrix,
// itself.
class ControlCommon : public controltest::ControlTest {};

TEST_F(ControlCommon, TreeNaturalSizeDefaultsOnlyTheZeroParts) {
  struct Case {
    const char* name;
    const char* value;
    int width, height;
  };
  // The default is 200 by 100, and each part is judged alone. "30" has no height, so it gives 30
  // by 100; "x7" has no width, so it gives 200 by 7; "junk" gives both defaults. The -5 stays,
  // because only zero is replaced.
  const Case cases[] = {
      {nullptr, nullptr, 200, 100},  {"SIZE", "0x50", 200, 50},  {"RASTERSIZE", "-5x20", -5, 20},
      {"RASTERSIZE", "30", 30, 100}, {"SIZE", "junk", 200, 100}, {"RASTERSIZE", "x7", 200, 7},
  };
  for (const Case& c : cases) {
    Ihandle* tree = IupCreate("tree", nullptr);
    if (c.name) IupSetAttribute(tree, c.name, c.value);
    // Computes the size directly on an element that was never mapped, so no dialog takes part in
    // the result.
    iupCpiSetNaturalSize(tree);
    EXPECT_EQ(tree->naturalw, c.width) << (c.value ? c.value : "none");
    EXPECT_EQ(tree->naturalh, c.height) << (c.value ? c.value : "none");
    IupDestroy(tree);
  }
}

TEST_F(ControlCommon, AControlSitsInsideTheDialogsDecorationAndNotInsideACanvas) {
  Ihandle* tree = IupCreate("tree", nullptr);
  Ihandle* dialog = IupDialog(IupVbox(tree, nullptr));
  IupSetAttribute(dialog, "TITLE", "titled");
  IupMap(dialog);
  auto* window = dynamic_cast<GiupDialog*>(dialog->native);
  ASSERT_NE(window, nullptr);
  // Title and border must have a real extent, or the offsets below would hold even if the
  // decoration were ignored.
  ASSERT_GT(window->TitleHeight(), 0.0f);
  ASSERT_GT(window->BorderThickness(), 0.0f);
  // Across, only the border is added; down, the border and the title bar.
  EXPECT_EQ(tree->native->x, window->x + window->BorderThickness());
  EXPECT_EQ(tree->native->y, window->y + window->BorderThickness() + window->TitleHeight());

  // Inside the tabs' own canvas only the page's place counts.
  Ihandle* inner = IupCreate("tree", nullptr);
  Ihandle* tabs = IupCreate("tabs", inner, nullptr);
  MapInDialog(tabs);
  // The page's widget is a child of the tabs' widget, yet its position is in the same coordinates
  // as the tabs' own, hence the sums with the tabs' x and y.
  EXPECT_EQ(inner->native->parent, tabs->native);
  EXPECT_EQ(inner->native->x, tabs->native->x + 2);
  EXPECT_EQ(inner->native->y, tabs->native->y + 34);
}

// Each game control that lays out children or columns, in a shown dialog,
// given sizes and a font at the ends of the integer range, laid out again
// and brought into view: the arithmetic stays in range (the sanitizers
// watch it) and a huge positive size never comes out negative.
TEST_F(ControlCommon, ControlsWithSizesAtTheIntegerLimitsLayOutInRange) {
  // The fixture doesn't open the matrix class, and the last row creates one.
  IupMatrixOpen();
  const struct {
    const char* what;
    // A function rather than an element, because each round destroys its dialog and needs a fresh
    // control for the next size.
    std::function<Ihandle*()> make;
  } controls[] = {
      {"tabs along the top", [] { return IupCreate("tabs", IupLabel("one"), IupLabel("two"), nullptr); }},
      {"tabs down the left",
       [] {
         Ihandle* t = IupCreate("tabs", IupLabel("one"), IupLabel("two"), nullptr);
         IupSetAttribute(t, "TABTYPE", "LEFT");
         return t;
       }},
      {"a split box to the east",
       [] {
         Ihandle* b = IupCreate("sbox", IupLabel("inside"), nullptr);
         IupSetAttribute(b, "DIRECTION", "EAST");
         return b;
       }},
      {"a split box to the south",
       [] {
         Ihandle* b = IupCreate("sbox", IupLabel("inside"), nullptr);
         IupSetAttribute(b, "DIRECTION", "SOUTH");
         return b;
       }},
      {"a matrix of huge columns",
       [] {
         Ihandle* m = IupCreate("matrix", nullptr);
         // The width is beyond a 32-bit integer, and with two columns the sum of the widths is put
         // to the test as well.
         IupSetAttributes(m, "NUMCOL=2, NUMLIN=2, WIDTHDEF=99999999999");
         return m;
       }},
  };
  // The first text lies beyond the range of a 32-bit integer; the others are its largest and
  // smallest values.
  const char* const sizes[] = {"99999999999x99999999999", "2147483647x2147483647", "-2147483648x-2147483648"};
  for (const auto& c : controls)
    for (const char* size : sizes) {
      SCOPED_TRACE(std::string(c.what) + " " + size);
      Ihandle* control = c.make();
      Ihandle* dialog = IupDialog(IupVbox(control, nullptr));
      IupShow(dialog);
      IupStoreAttribute(control, "RASTERSIZE", size);
      IupStoreAttribute(control, "FONT", "99999999999");
      // Laid out first with only the control oversized, then again with the dialog given the same
      // size.
      IupRefresh(dialog);
      IupStoreAttribute(dialog, "RASTERSIZE", size);
      IupRefresh(dialog);
      koScrollIntoView(control, 0, 100);
      // Negative sizes only have to get through the layout; nothing is expected of the sign of
      // their results.
      if (size[0] != '-') {
        EXPECT_GE(control->naturalw, 0);
        EXPECT_GE(control->naturalh, 0);
        EXPECT_GE(control->currentw, 0);
        EXPECT_GE(control->currenth, 0);
      }
      IupDestroy(dialog);
    }
}

TEST_F(ControlCommon, OpensRegisterEachClassOnceWithItsFormat) {
  struct Case {
    const char* name;
    const char* format;
  };
  const Case cases[] = {{"tree", nullptr}, {"tabs", "C"}, {"sbox", "C"}, {"cbox", "C"}};
  for (const Case& c : cases) {
    Iclass* iclass = iupCpiGetClass(c.name);
    ASSERT_NE(iclass, nullptr) << c.name;
    // The layout-file reader's lookup must find the very same class object as the registry.
    EXPECT_EQ(iupLexGetClass(c.name), iclass) << c.name;
    if (c.format)
      EXPECT_STREQ(iclass->format, c.format);
    else
      EXPECT_EQ(iclass->format, nullptr);
  }
  // The fixture has opened these classes once already. Opening them again must keep the first
  // class object, so the pointer is compared before and after.
  Iclass* tree = iupCpiGetClass("tree");
  IupTreeOpen();
  IupTabsOpen();
  IupSboxOpen();
  IupCboxOpen();
  EXPECT_EQ(iupCpiGetClass("tree"), tree);
  EXPECT_NE(IupGetFunction("iupsbox_button_cb"), nullptr);
  EXPECT_NE(IupGetFunction("iupsbox_motion_cb"), nullptr);
  EXPECT_NE(IupGetFunction("iupsbox_killfocus_cb"), nullptr);
}

TEST_F(ControlCommon, ALayoutFileMakesTabsOfItsChildren) {
  // A writable array is needed, since mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/kes-controls-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/tabs.led";
  // The unnamed stream is closed at the end of this statement, so the file is complete before it
  // is loaded.
  std::ofstream(path) << "t = tabs(label(\"a\"), label(\"b\"))\n"
                         "s = sbox(canvas(c))\n"
                         "b = cbox(label(\"x\"), label(\"y\"))\n";
  // Null means the file was read without an error message.
  EXPECT_EQ(IupLoad(path.c_str()), nullptr);
  // The elements exist by now, so the checks below no longer need the file.
  std::filesystem::remove_all(dir);
  // The names left of the equals signs in the file become the handles' names.
  Ihandle* tabs = IupGetHandle("t");
  ASSERT_NE(tabs, nullptr);
  EXPECT_STREQ(IupGetType(tabs), "tabs");
  TabsData* record = koControlRecordOf<TabsData>(tabs);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Pages().size(), 2u);
  EXPECT_STREQ(IupGetAttribute(record->Pages()[1], "TITLE"), "b");
  EXPECT_STREQ(IupGetType(IupGetHandle("s")), "sbox");
  Ihandle* cbox = IupGetHandle("b");
  ASSERT_NE(cbox, nullptr);
  ASSERT_NE(cbox->firstchild, nullptr);
  // The labels sit one level down: the cbox's first child is its inner box, whose first child is
  // "x" and the brother of that is "y".
  EXPECT_STREQ(IupGetAttribute(cbox->firstchild->firstchild->brother, "TITLE"), "y");
}

}  // namespace
