// The sample tree's toolkit binding after a script set a locale whose case
// table keeps "I" and "i" apart (Turkish): the fields of a constructor table
// and of an element's object name the toolkit's attributes and callbacks in
// capitals, as under "C". A button made as the sample makes one runs its
// action when pressed through the input dispatch, and takes "active".
#include <gtest/gtest.h>

#include <string>

#include "client/input/inputdispatch.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/virtualscreen.h"
#include "gk/widgets/wndtypes.h"
#include "iup/ihandle.h"
#include "tests/client/samplescripttest.h"
#include "tests/support/namedlocale.h"

namespace {

class SampleBindingLocale : public clienttest::SampleScriptTest {
 protected:
  void SetUp() override {
    if (kestest::TurkishLocaleName().empty()) GTEST_SKIP() << kestest::kNoTurkishLocale;
    // As the script sets it for itself.
    ASSERT_EQ(Run("assert(os.setlocale('" + kestest::TurkishLocaleName() + "'))"), "");
    ASSERT_EQ(Get("string.upper('i')"), "i");  // the script's own text follows it
    // Pointer positions are virtual-screen positions here.
    g_ui_size_index = 0;
    g_ui_scale_factors[0] = g_ui_scale_factors[1] = UIScaleFactors{};
  }

  // A press and a release of the left button in the middle of the
  // element's widget, as the window hands them over.
  void Click(const std::string& element) {
    Ihandle* e = Element(element + ".handle");
    ASSERT_TRUE(e && e->native) << element;
    const GKWnd* w = e->native;
    const float x = w->x + w->width / 2, y = w->y + w->height / 2;
    SessionMotionCallback(x, y, 0, 0, 0, nullptr);
    SessionMouseCallback(MOUSE_LEFT | MOUSE_PRESSED, x, y, 0, 0, 0, nullptr);
    SessionMouseCallback(MOUSE_LEFT, x, y, 0, 0, 0, nullptr);
  }

  kestest::ProcessLocale m_restore;
};

TEST_F(SampleBindingLocale, AButtonsFieldsNameItsAttributesAndItsActionRunsWhenPressed) {
  ASSERT_EQ(Run("pressed = 0 "
                "b = iup.button{title = 'Fire', tip = 'first', rastersize = '300x80', "
                "  action = function() pressed = pressed + 1 end} "
                "d = iup.dialog{iup.vbox{b}; title = 'Login', rastersize = '500x300', minbox = 'NO'} "
                "iup.ShowXY(d.handle, 200, 200)"),
            "");
  // Each field is the attribute of its name in capitals, set and read.
  const struct {
    const char* attribute;
    const char* value;
  } attributes[] = {{"ACTION", "button_action"}, {"TITLE", "Fire"}, {"TIP", "first"}, {"RASTERSIZE", "300x80"}};
  for (const auto& a : attributes)
    EXPECT_EQ(Get("iup.GetAttribute(b.handle, '" + std::string(a.attribute) + "')"), a.value);
  EXPECT_EQ(Get("iup.GetAttribute(d.handle, 'MINBOX')"), "NO");
  EXPECT_EQ(Get("iup.GetAttribute(b.handle, 'ACTiON')"), "nil");
  ASSERT_EQ(Run("b.tip = 'second'"), "");
  EXPECT_EQ(Get("iup.GetAttribute(b.handle, 'TIP')"), "second");
  EXPECT_EQ(Get("b.title"), "Fire");

  Click("b");
  EXPECT_EQ(Get("pressed"), "1");

  // Taken off, it is pressed in vain.
  ASSERT_EQ(Run("b.active = 'NO'"), "");
  EXPECT_EQ(Get("iup.GetAttribute(b.handle, 'ACTIVE')"), "NO");
  EXPECT_EQ(Get("b.active"), "NO");
  Click("b");
  EXPECT_EQ(Get("pressed"), "1");
  ASSERT_EQ(Run("iup.Destroy(d.handle)"), "");
}

// The progress bar's part colours are the script's when its table names
// them, in any case, and the bar's own otherwise.
TEST_F(SampleBindingLocale, AProgressBarKeepsThePartColoursItsTableNames) {
  ASSERT_EQ(Run("p = iup.progressbar{lowercolor = '1 2 3', uPPercolor = '4 5 6'} q = iup.progressbar{}"), "");
  EXPECT_EQ(Get("iup.GetAttribute(p.handle, 'LOWERCOLOR')"), "1 2 3");
  EXPECT_EQ(Get("iup.GetAttribute(p.handle, 'UPPERCOLOR')"), "4 5 6");
  EXPECT_EQ(Get("iup.GetAttribute(q.handle, 'LOWERCOLOR')"), "232 160 48");
  EXPECT_EQ(Get("iup.GetAttribute(q.handle, 'UPPERCOLOR')"), "36 48 64");
  ASSERT_EQ(Run("iup.Destroy(p.handle) iup.Destroy(q.handle)"), "");
}

}  // namespace
