// The default native table's measurements on the tests' bitmap font (records
// 12, 16 and 24 with advances 9, 12 and 18) over the recording driver: the
// size-record choice, FONT sizes, natural sizes, dialog decoration, the
// global answers, and the colour and rectangle texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gk/colorconv.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/virtualscreen.h"
#include "gk/widgets/wndtypes.h"
#include "include/supermaterial.h"
#include "iup/ilayout.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iup/kocolor.h"
#include "iup/konative.h"
#include "iup/konativefont.h"
#include "tests/gk/widgets/fonttestsupport.h"

namespace {

class NativeSizes : public widgettest::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    InstallTestFont(kPreferredFontName);
    koCreateMaps();
    koInstallNative(nullptr);
    IupOpen();
  }
  void TearDown() override {
    // The elements go first, while the library and the maps are still there.
    for (Ihandle* e : made) IupDestroy(e);
    IupClose();
    koDestroyMaps();
    // These are process-wide settings, and a value left over would change the numbers of the next
    // test.
    koSetDefaultFontSize(16);
    g_ui_size_index = 0;
    g_vr_mode = false;
    SetLinearLighting(false);
    FontTest::TearDown();
  }
  // Returns its argument so that it can wrap a creation call. Pass only the root of a tree,
  // because IupDestroy takes the children along and a kept child would be destroyed twice.
  Ihandle* Keep(Ihandle* e) {
    made.push_back(e);
    return e;
  }
  static std::pair<int, int> CharSize(Ihandle* e) {
    // No size is negative, so a -1 in the result shows an output that was not written.
    int w = -1, h = -1;
    koGetCharSize(e, &w, &h);
    return {w, h};
  }
  std::vector<Ihandle*> made;
};

TEST_F(NativeSizes, DefaultFontSizeSnapsToTheNearestRecord) {
  // 14 is as far from 12 as from 16, and the tie goes to the larger record. The size in use
  // becomes 16 with an advance of 12, while the requested size stays 14.
  koSetDefaultFontSize(14);
  EXPECT_EQ(koDefaultFontSize(), 16.0f);
  EXPECT_EQ(koDefaultCharWidth(), 12.0f);
  EXPECT_EQ(koRequestedFontSize(), 14.0f);
  // With no element to take a FONT from, the default size answers.
  EXPECT_EQ(CharSize(nullptr), std::make_pair(12, 16));

  // Outside 5..17 the record is scaled to the size: 30 takes 24 at 1.25.
  koSetDefaultFontSize(30);
  EXPECT_EQ(koDefaultFontSize(), 30.0f);
  // 30 / 24 = 1.25, and the advance is scaled by the same factor: 18 * 1.25 = 22.5.
  EXPECT_EQ(koDefaultCharWidth(), 18.0f * 1.25f);
  // 25 lies within a tenth of 24: drawn unscaled.
  koSetDefaultFontSize(25);
  // 25 / 24 is about 1.04, close enough to 1 to keep the record's own size.
  EXPECT_EQ(koDefaultFontSize(), 24.0f);
}

TEST_F(NativeSizes, FontSizesAreRelativeWhenSigned) {
  koSetDefaultFontSize(16);
  Ihandle* box = Keep(IupVbox(IupLabel("a"), nullptr));
  Ihandle* label = box->firstchild;
  struct Case {
    const char* font;
    int w, h;
  };
  // +2: 18 from record 16 at 1.125; 20: record 24 (the distance to 16 and
  // 24 is the same, so the step goes on) at 5/6; -4: 12 unscaled.
  const Case cases[] = {{"+2", 13, 18}, {"20", 15, 20}, {"-4", 9, 12}, {"12:Play-Bold", 9, 12}, {"big", 12, 16}};
  for (const Case& c : cases) {
    IupSetAttribute(box, "FONT", c.font);  // inherited by the label
    EXPECT_EQ(CharSize(label), std::make_pair(c.w, c.h)) << c.font;
  }
}

TEST_F(NativeSizes, ButtonHeightFollowsTheScreenHeight) {
  Ihandle* button = Keep(IupButton("Ok", nullptr));
  int w = 0, h = 0;
  koNaturalSizeButton(button, &w, &h);
  // Two characters of 12 and the default border of 4 characters.
  EXPECT_EQ(w, 24 + 4 * 12);
  EXPECT_EQ(h, 16 + 8);
  g_ui_size_index = 1;
  // Both go back to 0 so that the next result cannot be a value left from the call before.
  w = h = 0;
  koNaturalSizeButton(button, &w, &h);
  EXPECT_EQ(h, 16 + 16);
  // A raster size leaves only what it does not give.
  IupSetAttribute(button, "RASTERSIZE", "100x");
  koNaturalSizeButton(button, &w, &h);
  // "100x" gives a width and no height, so 100 replaces the 72 measured from the title while the
  // height stays 16 + 16 = 32.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(100, 32));
}

TEST_F(NativeSizes, VRModeWidensShortButtonsOnItsSmallScreen) {
  g_vr_mode = true;
  g_ui_size_index = 1;  // the VR screen wins over the large setting
  Ihandle* shortTitle = Keep(IupButton("Ok", nullptr));
  Ihandle* longTitle = Keep(IupButton("Disconnect", nullptr));
  int w = 0, h = 0;
  koNaturalSizeButton(shortTitle, &w, &h);
  // 2 x 12 + 4 x 12 = 72 is under the 8 characters of 12; the 500 lines
  // of the VR screen give the small padding.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(8 * 12, 16 + 8));
  w = h = 0;
  koNaturalSizeButton(longTitle, &w, &h);
  // Ten characters give 120 + 48 = 168, already past the minimum of 96, so the title's own width
  // stands.
  EXPECT_EQ(w, 10 * 12 + 4 * 12);
  // The screen size reported to scripts follows VR mode too, although the size index still asks
  // for the large setting.
  EXPECT_STREQ(IupGetGlobal("SCREENSIZE"), "800x500");
  EXPECT_EQ(koGetVirtualScreenHeight(), 500);
}

TEST_F(NativeSizes, LabelAndToggleSizes) {
  // The doubled backslash puts a backslash and an n into the text, not a newline character. The
  // label reads that pair as a line break, hence two lines of 16.
  Ihandle* label = Keep(IupLabel("two\\nlines"));
  int w = 0, h = 0;
  koNaturalSizeLabel(label, &w, &h);
  EXPECT_EQ(h, 2 * 16);

  // Wrapped to a given width, a narrower label is taller.
  Ihandle* words = Keep(IupLabel("aaa bbb ccc ddd"));
  int wide = 0, narrow = 0;
  // The 15 characters take 15 * 12 = 180, which fits into 400 on one line. At 50 there is room for
  // four characters, so one word of 36 fits but two words with their space, 84, do not, and the
  // text wraps.
  IupSetAttribute(words, "RASTERSIZE", "400x");
  w = 0;
  koNaturalSizeLabel(words, &w, &wide);
  IupSetAttribute(words, "RASTERSIZE", "50x");
  w = 0;
  koNaturalSizeLabel(words, &w, &narrow);
  EXPECT_EQ(wide, 16);
  EXPECT_GT(narrow, wide);

  Ihandle* toggle = Keep(IupToggle("ab", nullptr));
  w = h = 0;
  koNaturalSizeToggle(toggle, &w, &h);
  // The two characters take 24 and the toggle adds 13 to the width, giving 37. It adds nothing to
  // the height of one line.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(24 + 12 + 1, 16));
}

TEST_F(NativeSizes, ImageLabelTakesTheTextureSizeAndGivesItsReferenceBack) {
  InstallPage("pics/icon.png", 8, 4);
  // Another holder keeps the texture alive, so its count shows.
  SuperTexture* held = supervisor->GetTexture("pics/icon.png", static_cast<int32_t>(0xe8000110u));
  ASSERT_TRUE(held);
  // Measuring has to load the texture to learn its size. The count is noted here and must be the
  // same afterwards, or each measurement would keep the texture alive for one holder more.
  const int32_t references = held->references;
  Ihandle* label = Keep(IupLabel(nullptr));
  IupSetAttribute(label, "IMAGE", "pics/icon.png");
  int w = 0, h = 0;
  koNaturalSizeLabel(label, &w, &h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(8, 4));
  EXPECT_EQ(held->references, references);
  IupSetAttribute(label, "IMAGE", "pics/none.png");
  w = h = 0;
  koNaturalSizeLabel(label, &w, &h);
  // A picture that cannot be found measures as nothing, and does not keep the size of the one
  // before it.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(0, 0));
  // Gives back the reference this test took itself, once all counts have been compared.
  supervisor->ReleaseTexture(held);
}

// A frame widget that keeps a minimum size of its own.
class MinimumWindow : public GKWnd {
 public:
  MinimumWindow() : GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0) {}
  // Raises anything below 30 by 20, so the size read back can differ from the size asked for. This
  // is how the test tells that a frame's measurement goes through its widget.
  void SetSize(float w, float h) override { GKWnd::SetSize(std::max(w, 30.0f), std::max(h, 20.0f)); }
};

// Without a widget the raster size is the answer as it stands. With one, 10 by 50 comes back as 30
// by 50, because the widget raises the width to its minimum and accepts the height. Afterwards the
// widget must still measure 40 by 40, so measuring may not leave the tried size on it.
TEST_F(NativeSizes, MappedFrameAsksItsWidget) {
  Ihandle* frame = Keep(IupCreate("frame", nullptr));
  IupSetAttribute(frame, "RASTERSIZE", "10x50");
  int w = 0, h = 0;
  koNaturalSizeFrame(frame, &w, &h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(10, 50));
  MinimumWindow widget;
  widget.SetSize(40, 40);
  frame->native = &widget;
  koNaturalSizeFrame(frame, &w, &h);
  // The widget lives on the stack and ends with this test, while the frame is destroyed later in
  // TearDown, so the link has to be cut here.
  frame->native = nullptr;
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(30, 50));
  EXPECT_EQ(std::make_pair(widget.width, widget.height), std::make_pair(40.0f, 40.0f));
}

TEST_F(NativeSizes, TextCanvasAndListSizes) {
  Ihandle* text = Keep(IupText(nullptr));
  IupSetAttribute(text, "BORDER", "YES");
  IupSetAttribute(text, "MARGINY", "3");
  int w = 0, h = 0;
  koNaturalSizeText(text, &w, &h);
  // The width is 6 * 12 + 2 = 74. The height is one line of 16, the same 2 for the border, and the
  // vertical margin of 3 counted twice: 24.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(6 * 12 + 2, 16 + 2 + 6));

  Ihandle* canvas = Keep(IupCanvas(nullptr));
  IupSetAttribute(canvas, "SCROLLBAR", "VERTICAL");
  IupSetAttribute(canvas, "SCROLLBARSIZE", "20");
  w = h = 0;
  koNaturalSizeCanvas(canvas, &w, &h);
  // The scrollbar is vertical, so its size of 20 shows in the width, with 2 more, and not in the
  // height.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(22, 4));

  Ihandle* list = Keep(IupList(nullptr));
  IupSetAttribute(list, "1", "abc");
  IupSetAttribute(list, "2", "abcdef");
  // Items count from 1, so this text under "0" must not be measured although it is the longest.
  // The width comes from "abcdef": 72 + 36 = 108, with two rows of 16 below each other.
  IupSetAttribute(list, "0", "abcdefghij");
  w = h = 0;
  koNaturalSizeList(list, &w, &h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(6 * 12 + 3 * 12, 2 * 16));
}

TEST_F(NativeSizes, DialogDecoration) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> attributes;
    int w, h;
  };
  // The parts add up: a resizable frame takes 8 and a fixed one 4 in both directions, the caption
  // adds 16 to the height and a menu 20 more, so the menu case is 8 + 16 + 20 = 44 high. A title
  // alone brings back the fixed frame and the caption even when everything else is switched off.
  // Full screen has no decoration at all.
  const Case cases[] = {
      {{}, 8, 8 + 16},
      {{{"RESIZE", "NO"}}, 4, 4 + 16},
      {{{"RESIZE", "NO"}, {"MENUBOX", "NO"}}, 4, 4},
      {{{"RESIZE", "NO"}, {"MENUBOX", "NO"}, {"BORDER", "NO"}}, 0, 0},
      {{{"RESIZE", "NO"}, {"MENUBOX", "NO"}, {"BORDER", "NO"}, {"TITLE", "t"}}, 4, 4 + 16},
      {{{"MENU", "m"}}, 8, 8 + 16 + 20},
      {{{"FULLSCREEN", "yes"}}, 0, 0},
  };
  for (const Case& c : cases) {
    Ihandle* dialog = IupDialog(nullptr);
    for (const auto& [name, value] : c.attributes) IupSetAttribute(dialog, name, value);
    EXPECT_EQ(koGetDialogBorderWidth(dialog), c.w);
    EXPECT_EQ(koGetDialogBorderHeight(dialog), c.h);
    IupDestroy(dialog);
  }
  Ihandle* label = Keep(IupLabel("x"));
  // An element that is not a dialog has no decoration and raises no assert, unlike the null
  // element below.
  EXPECT_EQ(koGetDialogBorderWidth(label), 0);
  // Cleared before the call so that the list holds just what the null element raises, and again
  // afterwards so that the expected assert does not stay recorded.
  asserts.clear();
  EXPECT_EQ(koGetDialogBorderWidth(nullptr), 0);
  EXPECT_EQ(asserts, (std::vector<std::string>{"konative:n"}));
  asserts.clear();

  Ihandle* full = Keep(IupDialog(nullptr));
  IupSetAttribute(full, "FULLSCREEN", "YES");
  int w = 0, h = 0;
  EXPECT_EQ(koNaturalSizeDialog(full, &w, &h), 3);
  // A full screen dialog measures as the whole screen, which at size index 0 is the 1920 by 1080
  // that SCREENSIZE reports.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(1920, 1080));
}

TEST_F(NativeSizes, GlobalAnswers) {
  EXPECT_STREQ(IupGetGlobal("SCREENSIZE"), "1920x1080");
  g_ui_size_index = 1;
  EXPECT_STREQ(IupGetGlobal("SCREENSIZE"), "3840x2160");
  // The native layer matches names with their case, so the lower case spelling is unknown to it.
  // VERSION is not one of its names either, and null tells the caller so.
  EXPECT_EQ(koGetGlobal("screensize"), nullptr);
  EXPECT_EQ(koGetGlobal("VERSION"), nullptr);
  EXPECT_STREQ(IupGetGlobal("SCREENDEPTH"), "0");

  const char* const noImages[] = {nullptr};
  GMouse mouse(noImages, nullptr);
  GMouse* before = g_mouse_cursor;
  g_mouse_cursor = &mouse;
  mouse.SetCursorPosition(12.7f, 34.0f);
  // The position is cut to whole pixels, so 12.7 becomes 12, not 13. The second read below checks
  // that the text is made anew from the cursor on each call.
  EXPECT_STREQ(IupGetGlobal("CURSORPOS"), "12x34");
  mouse.SetCursorPosition(5, 6);
  EXPECT_STREQ(IupGetGlobal("CURSORPOS"), "5x6");
  // The mouse object is a local, so the global must stop pointing at it before the test returns.
  g_mouse_cursor = before;
}

// The sRGB curve, written out here as the reference.
float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

TEST_F(NativeSizes, ColourTexts) {
  struct Case {
    const char* text;
    float r, g, b, a;
  };
  // Components are divided by 255, so 51 becomes 0.2 and 102 becomes 0.4. A missing alpha counts
  // as 1. With fewer than three numbers the ones that are there are dropped as well: "1 2" is
  // opaque black, the same as null or a word.
  const Case cases[] = {{"255 0 0", 1, 0, 0, 1},
                        {"0 51 102 51", 0, 0.2f, 0.4f, 0.2f},
                        {"1 2", 0, 0, 0, 1},
                        {nullptr, 0, 0, 0, 1},
                        {"red", 0, 0, 0, 1}};
  for (const Case& c : cases) {
    // The parser must write all four components in every case, and a -1 left over shows one that
    // it skipped.
    float out[4] = {-1, -1, -1, -1};
    koParseColor(out, c.text);
    EXPECT_FLOAT_EQ(out[0], c.r);
    EXPECT_FLOAT_EQ(out[1], c.g);
    EXPECT_FLOAT_EQ(out[2], c.b);
    EXPECT_FLOAT_EQ(out[3], c.a) << (c.text ? c.text : "null");
  }
  SetLinearLighting(true);
  float out[4];
  koParseColor(out, "255 128 64 128");
  EXPECT_NEAR(out[0], 1.0f, 1e-5f);
  // With linear lighting on, the colour components go through the curve: 128 / 255 is about 0.502
  // and comes out near 0.216. Alpha is a coverage, not a light value, and stays at 0.502.
  EXPECT_NEAR(out[1], Linear(128 / 255.0f), 1e-5f);
  EXPECT_NEAR(out[2], Linear(64 / 255.0f), 1e-5f);
  EXPECT_FLOAT_EQ(out[3], 128 / 255.0f);

  float uv[4] = {9, 9, 9, 9};
  EXPECT_EQ(koParseUV("0.5 0 1 0.25", uv), 1);
  EXPECT_EQ(uv[0], 0.5f);
  EXPECT_EQ(uv[3], 0.25f);
  // Four numbers are needed. With three the parser answers 0 and leaves the array alone, so the
  // values of the good text before are still there.
  EXPECT_EQ(koParseUV("1 2 3", uv), 0);
  EXPECT_EQ(uv[0], 0.5f);
  EXPECT_EQ(koParseUV(nullptr, uv), 0);
}

// A window that keeps the colours and the blend mode it is given.
class BlendWindow : public GKWnd {
 public:
  BlendWindow() : GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0) {}
  // Keeps the values here and passes nothing on to GKWnd. A colour must arrive as a pointer to
  // four floats, since 16 bytes are copied from it.
  void SetProperty(int32_t property, const void* value) override {
    if (property == WNDPROP_BLENDMODE) blend = *static_cast<const int32_t*>(value);
    if (property == WNDPROP_FGCOLOR) std::memcpy(fg, value, sizeof fg);
    if (property == WNDPROP_BGCOLOR) std::memcpy(bg, value, sizeof bg);
  }
  int32_t GetProperty(int32_t property, void* out) override {
    if (property != WNDPROP_FGCOLOR && property != WNDPROP_BGCOLOR) return GKWnd::GetProperty(property, out);
    // As the widgets answer colours: into the floats the pointer at out points at.
    float* block = *static_cast<float**>(out);
    // A null block means that the caller asks only for the number of floats, which is returned
    // either way.
    if (block) std::memcpy(block, property == WNDPROP_FGCOLOR ? fg : bg, sizeof fg);
    return 4;
  }
  // -1 stands for a blend mode that was never set, which the cases need in order to tell it from
  // the explicit 0.
  int32_t blend = -1;
  float fg[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  float bg[4] = {0.5f, 0.5f, 0.5f, 0.5f};
};

int32_t ReadColour(GKWnd& w, int32_t property, float rgba[4]) {
  // The property wants the address of a pointer to the floats, so the array needs a pointer
  // variable of its own here.
  float* block = rgba;
  return w.GetProperty(property, &block);
}

TEST_F(NativeSizes, ColourSettersAndBlendSuffix) {
  struct Case {
    const char* text;
    int32_t blend;
    float alpha;
  };
  // The sign after the numbers picks the blend mode: an unknown sign sets 0, and no sign leaves
  // the mode untouched at -1. The same text without its fourth number gives an alpha of 1.
  const Case cases[] = {{"20 50 50 128 +", 3, 128 / 255.0f},
                        {"20 50 50 128 *", 33, 128 / 255.0f},
                        {"20 50 50 128 &", 8193, 128 / 255.0f},
                        {"20 50 50 128 ?", 0, 128 / 255.0f},
                        {"20 50 50", -1, 1}};
  for (const Case& c : cases) {
    BlendWindow w;
    koSetBackgroundColor(&w, c.text);
    float rgba[4] = {};
    ASSERT_EQ(ReadColour(w, WNDPROP_BGCOLOR, rgba), 4);
    EXPECT_FLOAT_EQ(rgba[0], 20 / 255.0f);
    EXPECT_FLOAT_EQ(rgba[3], c.alpha);
    EXPECT_EQ(w.blend, c.blend) << c.text;
  }
  BlendWindow w;
  float before[4] = {};
  ReadColour(w, WNDPROP_FGCOLOR, before);
  koSetForegroundColor(&w, "1 2");
  // Two numbers make no colour, and then the sign is ignored as well: the blend mode stays at -1
  // instead of becoming 3. Unlike koParseColor, which answers black for such a text, the setters
  // change nothing.
  koSetBackgroundColor(&w, "1 2 +");
  float after[4] = {};
  ReadColour(w, WNDPROP_FGCOLOR, after);
  EXPECT_EQ(std::vector<float>(after, after + 4), std::vector<float>(before, before + 4));
  EXPECT_EQ(w.blend, -1);
  koSetForegroundColor(&w, "255 0 0");
  ReadColour(w, WNDPROP_FGCOLOR, after);
  EXPECT_EQ(std::vector<float>(after, after + 4), (std::vector<float>{1, 0, 0, 1}));
  // Changes the alpha of the stored colour. 999 is past 255 and is held at 1, and 51 / 255 gives
  // 0.2.
  koSetColorAlpha(&w, WNDPROP_FGCOLOR, "999");
  ReadColour(w, WNDPROP_FGCOLOR, after);
  EXPECT_EQ(after[3], 1.0f);
  koSetColorAlpha(&w, WNDPROP_FGCOLOR, "51");
  ReadColour(w, WNDPROP_FGCOLOR, after);
  EXPECT_FLOAT_EQ(after[3], 0.2f);
}

}  // namespace
