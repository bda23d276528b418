// The toolkit's start and close: the registries, the language, the global
// attributes, the default font size; open, close and open again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/idlglist.h"
#include "iup/iregistries.h"
#include "iup/itable.h"
#include "gk/widgets/gkscrollbar.h"
#include "iup/iup.h"
#include "tests/iup/iupfixture.h"

namespace {

using Strings = std::vector<std::string>;

// Opens and closes the toolkit against state that is global to the process: the registries, the
// handle maps, the language and the installed native layer. The fixture makes the maps and
// installs a recording layer but leaves IupOpen to each test, so a test can act before the first
// open. Teardown closes first, while maps and layer still exist, and resets the language last so
// that it does not reach the next test.
class Open : public testing::Test {
 protected:
  Open() {
    koCreateMaps();
    koInstallNative(&native);
  }
  ~Open() override {
    IupClose();
    koInstallNative(nullptr);
    koDestroyMaps();
    IupSetLanguage("");
  }
  iuptest::RecordingNative native;
};

int Callback(Ihandle*, std::span<const Ivalue>) { return 0; }

TEST_F(Open, OpenMakesTheRegistriesGlobalsLanguageAndFontSize) {
  IupSetLanguage("");
  EXPECT_EQ(IupOpen(), 0);
  EXPECT_STREQ(IupGetGlobal("VERSION"), "2.4.0");
  EXPECT_STREQ(IupGetGlobal("DRIVER"), "Kessaran");
  ASSERT_NE(IupGetGlobal("COPYRIGHT"), nullptr);
  EXPECT_NE(std::string(IupGetGlobal("COPYRIGHT")).find("Kessaran"), std::string::npos);
  EXPECT_STREQ(IupGetLanguage(), "ENGLISH");
  // The recorder holds every native call since it was installed, so this also shows that opening
  // makes no other one.
  EXPECT_EQ(native.Take(), Strings{"font size 16.000000"});
  const IupRegistries& r = g_iupRegistries;
  for (Itable* t : {r.names, r.elements, r.functions, r.ledClasses, r.classes, r.globals}) EXPECT_NE(t, nullptr);
}

TEST_F(Open, WithoutANativeLayerTheFontSizeSetsTheScrollBarWidth) {
  koInstallNative(nullptr);
  // A width unlike the default, so that the 16 below can only have been written by IupOpen.
  g_default_scrollbar_width = 3;
  EXPECT_EQ(IupOpen(), 0);
  EXPECT_EQ(g_default_scrollbar_width, 16.0f);
  koSetDefaultFontSize(20);
  EXPECT_EQ(g_default_scrollbar_width, 20.0f);
  g_default_scrollbar_width = 16;
}

TEST_F(Open, ALanguageSetBeforeTheOpenStays) {
  IupSetLanguage("PORTUGUESE");
  IupOpen();
  EXPECT_STREQ(IupGetLanguage(), "PORTUGUESE");
}

TEST_F(Open, CloseDestroysTheDialogsAndFreesTheRegistriesAndOpenStartsAfresh) {
  IupOpen();
  Ihandle* d1 = IupDialog(IupVbox(IupLabel("a"), nullptr));
  // Childless and unnamed, so close has to find it without a name or a child.
  IupDialog(nullptr);
  Ihandle* loose = IupLabel("not in a dialog");
  IupSetHandle("first", d1);
  IupSetFunction("cb", Callback);
  iupCpiCreateNewClass("control", nullptr);
  IupStoreGlobal("MINE", "1");

  IupClose();
  EXPECT_EQ(iupDlgListCount(), 0);
  // Label "a" went with its dialog; only the loose label, which no dialog owns, outlives the
  // close.
  EXPECT_EQ(s_livehandles->size(), 1u);
  EXPECT_TRUE(koIsLiveHandle(loose));
  // A reference to the global, so the loop reads the pointers as they are after the close.
  const IupRegistries& r = g_iupRegistries;
  for (Itable* t : {r.names, r.elements, r.functions, r.ledClasses, r.classes, r.globals}) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(IupGetHandle("first"), nullptr);
  EXPECT_EQ(IupGetFunction("cb"), nullptr);
  IupSetHandle("late", loose);  // nothing to bind into: ignored
  IupClose();                   // a second close finds nothing

  IupOpen();
  EXPECT_EQ(IupGetHandle("first"), nullptr);
  EXPECT_EQ(IupGetFunction("cb"), nullptr);
  EXPECT_EQ(iupCpiGetClass("control"), nullptr);
  // A non-null result shows that the class name is free again after reopening.
  EXPECT_NE(iupCpiCreateNewClass("control", nullptr), nullptr);
  EXPECT_EQ(IupGetGlobal("MINE"), nullptr);
  EXPECT_STREQ(IupGetGlobal("VERSION"), "2.4.0");
  IupDestroy(loose);
}

TEST_F(Open, ASecondOpenKeepsWhatIsRegistered) {
  IupOpen();
  IupSetFunction("cb", Callback);
  Ihandle* e = IupLabel("x");
  IupSetHandle("x", e);
  IupOpen();
  EXPECT_EQ(IupGetFunction("cb"), Callback);
  EXPECT_EQ(IupGetHandle("x"), e);
  IupDestroy(e);
}

TEST_F(Open, TheMapsAreMadeOnceAndFreedTogether) {
  Ihandle* e = IupLabel("x");
  // Keeping the old pointer shows that a second koCreateMaps neither replaces the map nor forgets
  // the elements in it.
  const auto* lookup = s_wndlookup;
  koCreateMaps();
  EXPECT_EQ(s_wndlookup, lookup);
  EXPECT_TRUE(koIsLiveHandle(e));
  IupDestroy(e);
  koDestroyMaps();
  EXPECT_EQ(s_wndlookup, nullptr);
  EXPECT_EQ(s_livehandles, nullptr);
  EXPECT_EQ(s_animations, nullptr);
  EXPECT_EQ(koFindElement(nullptr), nullptr);
  EXPECT_EQ(koForgetHandle(nullptr), 0u);
  EXPECT_FALSE(koIsLiveHandle(nullptr));
  // Elements made without the maps are simply not tracked.
  Ihandle* untracked = IupLabel("y");
  EXPECT_FALSE(koIsLiveHandle(untracked));
  IupDestroy(untracked);
  // Teardown then starts from the state the constructor left.
  koCreateMaps();
}

}  // namespace
