#pragma once
// The widget of a toolkit control list: an engine list box whose rows are
// the widgets of the list element's children. A pressed key goes to the
// element's K_ANY first.
#include "gk/widgets/gklistbox.h"

class GKiupList : public GKListBox {
 public:
  GKiupList(CmdTarget* owner, GKWnd* parent) : GKListBox(owner, parent) {}

  // K_ANY answering -1 leaves the key unhandled (0), -4 lets the list box
  // have it (the scrolling keys, else hotkeys and the parent), anything else
  // is the key's result.
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;

 protected:
  // A row is one child's widget: the row goes with it.
  void LoseCell(GKWnd* window) override;
};
