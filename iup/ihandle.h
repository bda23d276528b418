#pragma once
// The toolkit element: one heap record per dialog, box or control, linked
// into a tree by parent, first child and next brother.
#include <cstdint>

struct Itable;
struct Iclass;
class GKWnd;

struct Ihandle {
  // The item number the menu widget gives an "item" or "submenu"; -1 before.
  int32_t number;
  // One shared constant per type name (iup/itypes.h), compared by pointer.
  const char* type;
  // The element's own attributes, string-keyed.
  Itable* env;
  // The control class that made the element; null for the built-in types.
  Iclass* iclass;
  // The widget that shows the element; null while it is not mapped.
  GKWnd* native;
  // Expand bits of the last layout: 0x40 and 0x80 horizontal, 0x20 and 0x10
  // vertical.
  uint32_t expand;
  int32_t x, y;
  int32_t naturalw, naturalh;
  int32_t currentw, currenth;
  // An "image" element's own copy of its pixel bytes.
  void* data;
  // How many pixel bytes an "image" element's data holds.
  uint64_t datasize;
  Ihandle* brother;
  Ihandle* firstchild;
  Ihandle* parent;
  // How many names of the name table lead to this element, so that its
  // destruction can remove every one of them (iup/inames.cpp).
  int32_t namecount;
  // Given at creation, unique for the process and never given again: what
  // an ElementRef keeps (iup/elementref.h), so an element made later at this
  // one's address is never taken for it.
  uint64_t serial;
  // The loop generation it was made in (gk/widgets/windowdisposal.h): its
  // memory waits for the frames of the loops it may be held by.
  uint64_t born;
};
