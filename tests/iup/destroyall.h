#pragma once
// Destroys every element that is left, roots first (their subtrees go with
// them), as the toolkit fixtures do before the toolkit closes.
#include <vector>

#include "iup/iup.h"
#include "iup/komaps.h"

namespace iuptest {

inline void DestroyAllElements() {
  for (int round = 0; round < 100 && s_livehandles && !s_livehandles->empty(); ++round) {
    std::vector<Ihandle*> roots;
    for (Ihandle* e : *s_livehandles)
      if (!e->parent) roots.push_back(e);
    if (roots.empty()) break;
    for (Ihandle* e : roots)
      if (koIsLiveHandle(e)) IupDestroy(e);
  }
}

}  // namespace iuptest
