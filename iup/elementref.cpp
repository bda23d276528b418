/*
 * Refers to elements by serial number instead of by address, and stores such a number as decimal
 * text in an attribute table. Each use looks the number up again through koFindSerial, so a
 * reference holds no pointer that could go stale. Serial 0 is the empty reference.
 */
#include "iup/elementref.h"

#include <charconv>
#include <cstring>
#include <string>

#include "iup/ihandle.h"
#include "iup/itable.h"
#include "iup/komaps.h"

ElementRef::ElementRef(const Ihandle* element) : m_serial(element && koIsLiveHandle(element) ? element->serial : 0) {}

Ihandle* ElementRef::Get() const { return koFindSerial(m_serial); }

ElementRef ElementRef::FromSerial(uint64_t serial) {
  ElementRef ref;
  ref.m_serial = serial;
  return ref;
}

void koSetElementRef(Ihandle* holder, const char* name, const Ihandle* target) {
  if (!holder || !name) return;
  const ElementRef ref(target);
  // A target that is no longer live counts as null here, so an older entry under the name goes
  // too.
  if (!ref) {
    iupTableRemove(holder->env, name);
    return;
  }
  const std::string text = std::to_string(ref.Serial());
  iupTableSet(holder->env, name, const_cast<char*>(text.c_str()), IUP_STORE_STRING);
}

Ihandle* koGetElementRef(const Ihandle* holder, const char* name) {
  if (!holder || !name) return nullptr;
  const auto* text = static_cast<const char*>(iupTableGet(holder->env, name));
  if (!text) return nullptr;
  uint64_t serial = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, serial);
  // The whole text must be a number: "12x" stops at the x and "" is an error, so both answer null.
  if (error != std::errc() || stop != end) return nullptr;
  return ElementRef::FromSerial(serial).Get();
}

std::vector<ElementRef> koChildRefs(const Ihandle* element) {
  std::vector<ElementRef> children;
  if (element)
    for (const Ihandle* c = element->firstchild; c; c = c->brother) children.emplace_back(c);
  return children;
}

Ihandle* koStillChild(const ElementRef& parent, const ElementRef& child) {
  Ihandle* p = parent.Get();
  Ihandle* c = child.Get();
  return p && c && c->parent == p ? c : nullptr;
}
