#pragma once
// The widget of a toolkit "text" or "multiline" element: an engine text
// entry that also keeps whether its text is protected.
#include <cstdint>

#include "gk/widgets/gkedit.h"

class GKiupEdit : public GKEdit {
 public:
  GKiupEdit(CmdTarget* owner, GKWnd* parent) : GKEdit(owner, parent) {}

  // Set by PROTECTED YES; the mapping never clears it.
  uint8_t protectedText = 0;
};
