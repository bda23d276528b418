#pragma once
// The toolkit on engine widgets: the tests' bitmap font on the recording
// driver, the native maps, the engine's native table and the toolkit open;
// callbacks that record what they were called with; the software cursor at
// a point.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "gk/widgets/dialoglists.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "tests/iup/destroyall.h"
#include "tests/gk/widgets/fonttestsupport.h"
#include "tests/gk/widgets/softwarecursor.h"

namespace enginetest {

// What the recording callbacks saw, one line per call.
inline std::vector<std::string> g_calls;

inline int Record(Ihandle*, std::span<const Ivalue> args) {
  std::string line = "cb";
  for (const Ivalue& a : args) {
    if (a.kind == Ivalue::Kind::kInt) line += " " + std::to_string(a.i);
    if (a.kind == Ivalue::Kind::kFloat) line += " " + std::to_string(static_cast<int>(a.f));
  }
  g_calls.push_back(line);
  return IUP_DEFAULT;
}

using widgettest::SoftwareCursor;

class EngineTest : public widgettest::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    InstallTestFont(kPreferredFontName);
    CreateDialogLists();
    koCreateMaps();
    koInstallNative(&koEngineNative());
    IupOpen();
    IupSetFunction("record", Record);
    g_calls.clear();
  }
  void TearDown() override {
    iuptest::DestroyAllElements();
    IupClose();
    koInstallNative(nullptr);
    koDestroyMaps();
    DestroyDialogLists();
    FontTest::TearDown();
  }
  // Maps the element alone in a fresh dialog.
  static Ihandle* MapInDialog(Ihandle* e) {
    Ihandle* dialog = IupDialog(IupVbox(e, nullptr));
    IupMap(dialog);
    return dialog;
  }
};

}  // namespace enginetest
