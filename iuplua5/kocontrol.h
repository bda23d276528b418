#pragma once
// What the game's control classes share: their private record (kept in the
// element's `data` and, for scripts and tools, as a pointer attribute), the
// natural size from the size text with per-control defaults, the canvas
// widget a control gets of its own, the placement of a widget after a
// layout, passing scroll, pan and focus notices on to the owner, and raising
// callbacks. Game thread only.
#include <cstdint>
#include <initializer_list>

#include "iup/icallback.h"
#include "iup/iup.h"
#include "iup/ihandle.h"
#include "iup/itypes.h"

class GKWnd;
struct CmdData;

// The first member of every control's private record. The kind tells the
// records apart: a record is found only through an element of its own kind.
struct KoControlRecord {
  const char* kind;
};

// Stores the record in the element's `data` and, by pointer, as its own
// attribute of that name.
void koControlAttach(Ihandle* element, const char* name, KoControlRecord* record);
// Clears both.
void koControlDetach(Ihandle* element, const char* name);
// A script that writes the record's attribute name changes nothing: the
// pointer is put back. True when the name was the record's.
bool koControlKeepRecordName(Ihandle* element, const char* attribute, const char* name);

// The element's record when it is one of kind T (T::kKind), else null. Image
// elements keep their pixels in `data` and never hold a record.
template <class T>
T* koControlRecordOf(Ihandle* element) {
  if (!element || element->type == IMAGE_ || !element->data) return nullptr;
  auto* record = static_cast<KoControlRecord*>(element->data);
  return record->kind == T::kKind ? static_cast<T*>(record) : nullptr;
}

// naturalw and naturalh from the own RASTERSIZE, else SIZE; a part that is
// missing or parses as 0 takes the default (a negative part stays).
void koControlNaturalSize(Ihandle* element, int defaultWidth, int defaultHeight);

// The element's own canvas widget, made with its own "BORDER" at "NO" (kept
// afterwards when keepBorder is set, else removed). Null when the native
// layer made none.
GKWnd* koControlMakeCanvas(Ihandle* element, bool keepBorder);

// A control on a widget of its own: the widget becomes the last child of
// the parent element's widget, which owns it, and the element's native.
// Without a parent widget it stays alone and unowned.
void koControlAttachWidget(Ihandle* element, Ihandle* parent, GKWnd* widget);

// Moves the element's widget to its laid-out rectangle, (x, y) from the
// origin of the client area of the window it lies in.
void koControlPlace(Ihandle* element, GKWnd* widget, int x, int y);

// The methods of a control on one widget (its native): the current size is
// stored as given; the element takes the position and its widget is placed.
int koControlStoreCurrentSize(Ihandle* element, int width, int height);
void koControlPlaceNative(Ihandle* element, int x, int y);

// Drag-scroll, pan and the focus notice (139 to 144, 169) go on unchanged to
// the owner of the control's widget, with that widget's id as sender. True
// when the code was one of them.
bool koControlPassOn(GKWnd* widget, int32_t code, const CmdData* data);

// A control's widget whose element is going. A callback the widget raised
// may be what destroys the element, with the widget's own code still
// running below it: the widget leaves sight at once and is deleted when the
// outermost dispatch scope closes (at once outside any), as every window
// is. The widget must have let go of its record first (its Detach), since
// the record goes with the element; the code that raised the callback
// finds its record pointer cleared and ends its work there.
void koControlDisposeWidget(GKWnd* widget);

// Raises the callback named by the element's own attribute: nothing when the
// attribute is missing or names no function, or when the element is no
// longer alive (IUP_DEFAULT then), else the callback's result.
int koControlRaise(Ihandle* element, const char* name, std::initializer_list<Ivalue> args);
// The same with the callback found as IupGetAttribute finds it.
int koControlRaiseFound(Ihandle* element, const char* name, std::initializer_list<Ivalue> args);

// The decimal index after an attribute's name: -1 (the current one) when
// nothing follows, else read as strtol reads it (0 when no digits lead),
// clamped to 32 bits.
int32_t koControlIndexSuffix(const char* rest);
// A decimal number as strtol reads it, clamped to 32 bits; 0 for null.
int32_t koControlNumber(const char* text);

// The class methods of a control on one widget of its own, linked both ways
// with its record (Link: kKind, kRecordName, element, widget; Widget made
// from the link, with a Detach that lets go of it): CREATE makes an element
// of type "user" with both, DESTROY frees the record, disposes of the widget
// and clears the record's attribute and native, MAP attaches the widget.
template <class Link, class Widget>
Ihandle* koLinkedCreate(Iclass*, Ihandle**) {
  Ihandle* e = IupCreate(USER_, nullptr);
  if (!e) return nullptr;
  auto* link = new Link;
  link->kind = Link::kKind;
  link->element = e;
  link->widget = new Widget(link);
  koControlAttach(e, Link::kRecordName, link);
  return e;
}

template <class Link>
void koLinkedDestroy(Ihandle* e) {
  Link* link = koControlRecordOf<Link>(e);
  if (!link) return;
  link->widget->Detach();
  koControlDisposeWidget(link->widget);
  delete link;
  koControlDetach(e, Link::kRecordName);
  e->native = nullptr;
}

template <class Link>
int koLinkedMap(Ihandle* e, Ihandle* parent) {
  if (Link* link = koControlRecordOf<Link>(e)) koControlAttachWidget(e, parent, link->widget);
  return 0;
}
