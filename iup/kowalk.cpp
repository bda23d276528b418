#include "iup/kowalk.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "iup/elementref.h"
#include "iup/ihandle.h"
#include "iup/iup.h"

namespace {

// One value of a held call: numbers as they are, a text copied, an element
// by reference.
struct HeldValue {
  Ivalue::Kind kind;
  Ivalue number;
  std::string text;
  bool hasText = false;
  ElementRef element;
};

struct HeldCall {
  ElementRef element;
  std::string name;  // the callback's attribute, empty for a function
  Icallback function = nullptr;
  std::vector<HeldValue> values;
  KoHeldDone done = nullptr;
};

struct Walks {
  int depth = 0;
  std::vector<HeldCall> held;  // in the order they were raised
};

Walks& State() {
  static Walks walks;
  return walks;
}

bool Keep(std::span<const Ivalue> values, std::vector<HeldValue>* kept) {
  for (const Ivalue& v : values) {
    HeldValue h{v.kind, v, {}, false, {}};
    switch (v.kind) {
      case Ivalue::Kind::kInt:
      case Ivalue::Kind::kFloat:
      case Ivalue::Kind::kDouble:
        break;
      case Ivalue::Kind::kString:
        h.hasText = v.s != nullptr;
        if (v.s) h.text = v.s;
        break;
      case Ivalue::Kind::kElement:
        h.element = ElementRef(v.e);
        break;
      case Ivalue::Kind::kReference:
      case Ivalue::Kind::kOutInt:
        return false;
    }
    kept->push_back(std::move(h));
  }
  return true;
}

void Run(const HeldCall& call) {
  Ihandle* e = call.element.Get();
  if (!e) return;
  Icallback cb = call.function;
  if (!cb) {
    const char* function = IupGetAttribute(e, call.name.c_str());
    cb = function ? IupGetFunction(function) : nullptr;
  }
  int result = IUP_DEFAULT;
  if (cb) {
    std::vector<Ivalue> values;
    values.reserve(call.values.size());
    for (const HeldValue& h : call.values) {
      if (h.kind == Ivalue::Kind::kString)
        values.push_back(Ivalue::String(h.hasText ? h.text.c_str() : nullptr));
      else if (h.kind == Ivalue::Kind::kElement)
        values.push_back(Ivalue::Element(h.element.Get()));
      else
        values.push_back(h.number);
    }
    result = cb(e, values);
  }
  if (call.done)
    if (Ihandle* still = call.element.Get()) call.done(still, result);
}

bool Hold(HeldCall call, Ihandle* e, std::span<const Ivalue> values) {
  call.element = ElementRef(e);
  if (!call.element || !Keep(values, &call.values)) return false;
  State().held.push_back(std::move(call));
  return true;
}

}  // namespace

KoWalk::KoWalk() : m_exceptions(std::uncaught_exceptions()) { ++State().depth; }

KoWalk::~KoWalk() noexcept(false) {
  Walks& w = State();
  if (--w.depth > 0) return;
  std::vector<HeldCall> held;
  held.swap(w.held);
  // A walk left by an exception ends no callback: the state it would see is
  // the one the exception broke off.
  if (std::uncaught_exceptions() > m_exceptions) return;
  // A call may start walks of its own, whose ends run what they raise.
  for (const HeldCall& call : held) Run(call);
}

bool koWalking() { return State().depth > 0; }

bool koHoldCallback(Ihandle* e, const char* name, std::span<const Ivalue> values, KoHeldDone done) {
  if (!e || !name) return false;
  if (!koWalking()) return false;
  HeldCall call;
  call.name = name;
  call.done = done;
  return Hold(std::move(call), e, values);
}

bool koHoldFunction(Icallback function, Ihandle* e, std::span<const Ivalue> values) {
  if (!function || !e) return false;
  if (!koWalking()) return false;
  HeldCall call;
  call.function = function;
  return Hold(std::move(call), e, values);
}
