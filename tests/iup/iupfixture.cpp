/*
 * Opens the toolkit before a test and tears it down in reverse order afterwards.
 */
#include "tests/iup/iupfixture.h"

#include <vector>

#include "iup/idlglist.h"
#include "tests/iup/destroyall.h"

namespace iuptest {

bool RecordingNative::Listed(const Ihandle* e) {
  for (const IdlgNode* node = iupDlgListHead(); node; node = node->next)
    if (node->dialog == e) return true;
  return false;
}

IupTest::IupTest() {
  koCreateMaps();
  koInstallNative(&native);
  IupOpen();
  // Drops what opening recorded, so a test sees only its own calls.
  native.Take();
}

IupTest::~IupTest() {
  DestroyAllElements();
  IupClose();
  koInstallNative(nullptr);
  koDestroyMaps();
  IupSetLanguage("");
}

}  // namespace iuptest
