#pragma once
// The widget of a toolkit control list: an engine list box whose rows are
// the widgets of the list element's children.
#include "gk/widgets/gklistbox.h"

class GKiupList : public GKListBox {
 public:
  GKiupList(CmdTarget* owner, GKWnd* parent) : GKListBox(owner, parent) {}
};
