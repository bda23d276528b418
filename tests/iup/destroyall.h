#pragma once
// Destroys every element that is left, roots first (their subtrees go with
// them), as the toolkit fixtures do before the toolkit closes.
#include "iup/itree.h"

namespace iuptest {

inline void DestroyAllElements() { iupDestroyRootElements(); }

}  // namespace iuptest
