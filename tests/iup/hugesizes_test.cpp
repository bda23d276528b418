// Sizes at the ends of the integer range, on the engine's widgets: size
// texts and percentages that saturate, fonts far past any screen, and a
// default font size of 1e30. Laying out, resizing, showing and reading the
// sizes back must stay inside the integer range (the sanitizers watch the
// arithmetic), and a huge size must never come out negative.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "gk/widgets/gkwnd.h"
#include "iup/iup.h"
#include "iup/kofocus.h"
#include "iup/konative.h"
#include "iup/konativefont.h"
#include "iup/koshow.h"
#include "tests/iup/enginefixture.h"

namespace {

using enginetest::EngineTest;

class HugeSizes : public EngineTest {
 protected:
  void TearDown() override {
    koSetDefaultFontSize(saved);
    EngineTest::TearDown();
  }
  // A shown dialog holding a button, a label, a canvas, a text, a list
  // without a height of its own, a multiline and a control list in a vbox.
  Ihandle* Shown() {
    button = IupButton("b", nullptr);
    label = IupLabel("l");
    canvas = IupCanvas(nullptr);
    text = IupText(nullptr);
    list = IupList(nullptr);
    IupSetAttributes(list, "1=one,2=two");
    multiline = IupMultiLine(nullptr);
    controls = IupList(nullptr);
    IupAppend(controls, IupLabel("row"));
    box = IupVbox(button, label, canvas, text, list, multiline, controls, nullptr);
    dialog = IupDialog(box);
    IupShow(dialog);
    return dialog;
  }
  // The width and height of a size text read back; false when it reads as
  // none.
  static bool ReadBack(Ihandle* e, int64_t* w, int64_t* h) {
    const char* size = IupGetAttribute(e, "RASTERSIZE");
    long long rw = 0, rh = 0;
    if (!size || std::sscanf(size, "%lldx%lld", &rw, &rh) != 2) return false;
    *w = rw;
    *h = rh;
    return true;
  }

  float saved = koDefaultFontSize();
  Ihandle *button = nullptr, *label = nullptr, *canvas = nullptr, *text = nullptr, *list = nullptr,
          *multiline = nullptr, *controls = nullptr, *box = nullptr, *dialog = nullptr;
};

// Every size attribute with every hostile value on each kind of element in
// a shown dialog: the layout, the resize and a second show run clean, and an
// element asked for a huge positive size keeps a size that is not negative.
TEST_F(HugeSizes, SizeTextsAtTheIntegerLimitsLayOutInRange) {
  const char* const names[] = {"RASTERSIZE", "SIZE"};
  const char* const values[] = {"2147483647x2147483647", "99999999999x99999999999",
                                "999999999%x999999999%", "-2147483648x-2147483648",
                                "99999999999",           "x99999999999",
                                "FULLx99999999999"};
  for (int kind = 0; kind < 9; ++kind)
    for (const char* name : names)
      for (const char* value : values) {
        Shown();
        Ihandle* const kinds[] = {button, label, canvas, text, list, multiline, controls, box, dialog};
        Ihandle* e = kinds[kind];
        SCOPED_TRACE(std::string(IupGetType(e)) + " " + name + "=" + value);
        IupStoreAttribute(e, name, value);
        IupRefresh(dialog);
        // The control list lays its rows out again; the element is brought
        // into view as the scripts' ForceControlVisible does.
        IupSetAttribute(controls, "REPOPULATELIST", "YES");
        koScrollIntoView(e, 0, 100);
        IupShow(dialog);
        ASSERT_NE(dialog->native, nullptr);
        int64_t w = 0, h = 0;
        if (ReadBack(e, &w, &h) && value[0] != '-') {
          EXPECT_GE(w, 0);
          EXPECT_GE(h, 0);
        }
        if (value[0] != '-') {
          EXPECT_GT(dialog->native->width, 0.0f);
          EXPECT_GT(dialog->native->height, 0.0f);
        }
        IupDestroy(dialog);
      }
}

// The step of repro/iupmapped-rastersize-overflow.fuzz: a dialog whose
// RASTERSIZE alone saturates its width, shown after the size is set; then
// both sides saturated on the shown dialog.
TEST_F(HugeSizes, ADialogWiderThanTheIntegerRangeStaysPositive) {
  Ihandle* d = IupDialog(IupVbox(IupButton("b", nullptr), nullptr));
  IupSetAttribute(d, "RASTERSIZE", "99999999999");
  IupShow(d);
  ASSERT_NE(d->native, nullptr);
  EXPECT_EQ(d->currentw, std::numeric_limits<int32_t>::max());
  EXPECT_GT(d->native->width, 2.0e9f);
  IupSetAttribute(d, "RASTERSIZE", "99999999999x99999999999");
  EXPECT_GT(d->native->width, 2.0e9f);
  EXPECT_GT(d->native->height, 2.0e9f);
  int64_t w = 0, h = 0;
  ASSERT_TRUE(ReadBack(d, &w, &h));
  EXPECT_GT(w, 2000000000);
  EXPECT_GT(h, 2000000000);
}

// Fonts far past any screen, on one label and for the whole toolkit.
TEST_F(HugeSizes, HugeFontsLayOutInRange) {
  const char* const fonts[] = {"+2147483647:x", "2147483647", "-2147483648", "+2147483647", "99999999999:y"};
  for (const char* font : fonts) {
    SCOPED_TRACE(font);
    Shown();
    IupStoreAttribute(label, "FONT", font);
    IupRefresh(dialog);
    IupStoreAttribute(dialog, "FONT", font);
    IupRefresh(dialog);
    IupShow(dialog);
    int64_t w = 0, h = 0;
    if (ReadBack(dialog, &w, &h)) {
      EXPECT_GE(w, 0);
      EXPECT_GE(h, 0);
    }
    IupDestroy(dialog);
  }
  for (const float size : {1e30f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 3e9f, -3e9f}) {
    SCOPED_TRACE(size);
    koSetDefaultFontSize(size);
    Shown();
    IupRefresh(dialog);
    IupShow(dialog);
    int64_t w = 0, h = 0;
    EXPECT_TRUE(ReadBack(dialog, &w, &h)) << "a shown dialog has a size";
    EXPECT_GE(w, 0);
    EXPECT_GE(h, 0);
    IupDestroy(dialog);
    koSetDefaultFontSize(saved);
  }
}

}  // namespace
