#pragma once
// The widget of a toolkit "button" element: an engine push button whose
// key handler first offers a pressed key to the element's K_ANY.
#include "gk/widgets/gkbutton.h"

class GKiupButton : public GKButton {
 public:
  GKiupButton(const char* caption, CmdTarget* owner, GKWnd* parent, const char* image);

  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
};
