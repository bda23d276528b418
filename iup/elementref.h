#pragma once
// How one element (or a step of the toolkit that calls out to a script)
// refers to an element it does not own: by the element's serial number,
// looked up in the live table at each use. The element's destruction takes
// it out of that table, so the reference answers null from then on, and an
// element made later at the same address has another number and is never
// taken for it. Copyable and small: kept in widgets, in statics and, as
// text, in an element's attribute table.
#include <cstdint>
#include <vector>

struct Ihandle;

class ElementRef {
 public:
  ElementRef() = default;
  // A reference to the element; an empty one for null or an address that is
  // no live element.
  explicit ElementRef(const Ihandle* element);

  // The element while it lives, null once it is destroyed (or when empty).
  Ihandle* Get() const;
  explicit operator bool() const { return Get() != nullptr; }
  // Whether this names that live element.
  bool Is(const Ihandle* element) const { return element && Get() == element; }

  uint64_t Serial() const { return m_serial; }
  static ElementRef FromSerial(uint64_t serial);

  bool operator==(const ElementRef&) const = default;

 private:
  uint64_t m_serial = 0;
};

// Keeps a reference to the target in the holder's attribute table under the
// name (its serial number as text), or removes the entry for a null target.
void koSetElementRef(Ihandle* holder, const char* name, const Ihandle* target);
// The live element the holder's entry under the name refers to; null when
// there is none, it is no reference, or its element is gone.
Ihandle* koGetElementRef(const Ihandle* holder, const char* name);

// The element's children as they are now, by reference: a walk that calls
// out between one child and the next holds them so, as a callback or a
// mapping may destroy or move any of them, or the element.
std::vector<ElementRef> koChildRefs(const Ihandle* element);
// The child while it and the parent live and it is still the parent's
// child, else null.
Ihandle* koStillChild(const ElementRef& parent, const ElementRef& child);

// Visits the element's children as they are now, each held by reference: a
// child that went or moved before its turn is passed over, and the visit
// ends once the element has gone.
template <class Visit>
void koEachChild(Ihandle* element, Visit&& visit) {
  const ElementRef parent(element);
  for (const ElementRef& child : koChildRefs(element)) {
    if (!parent) return;
    if (Ihandle* c = koStillChild(parent, child)) visit(c);
  }
}
