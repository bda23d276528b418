#include "tests/iup/iupfixture.h"

#include <vector>

#include "iup/idlglist.h"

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
  native.Take();
}

IupTest::~IupTest() {
  // Roots first; their subtrees go with them.
  for (int round = 0; round < 100 && s_livehandles && !s_livehandles->empty(); ++round) {
    std::vector<Ihandle*> roots;
    for (Ihandle* e : *s_livehandles)
      if (!e->parent) roots.push_back(e);
    if (roots.empty()) break;
    for (Ihandle* e : roots)
      if (koIsLiveHandle(e)) IupDestroy(e);
  }
  IupClose();
  koInstallNative(nullptr);
  koDestroyMaps();
  IupSetLanguage("");
}

}  // namespace iuptest
