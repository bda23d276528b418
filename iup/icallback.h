#pragma once
// The one callable type of the function registry. Every callback, whatever
// the widget event or control that raises it, is called as
//   int f(element, tagged values)
// so nothing is ever called through a signature that is not its own.
#include <cstdint>
#include <span>

struct Ihandle;

// One argument of a callback, tagged with its kind.
struct Ivalue {
  enum class Kind : uint8_t {
    kInt,
    kFloat,
    kDouble,
    kString,     // null stands for no string
    kElement,    // null stands for no element
    kReference,  // a Lua registry reference
    kOutInt,     // where the callback may store an unsigned integer answer
  };
  Kind kind;
  union {
    int32_t i;
    float f;
    double d;
    const char* s;
    Ihandle* e;
    int32_t ref;
    uint32_t* out;
  };

  static Ivalue Int(int32_t v) {
    Ivalue a{Kind::kInt, {}};
    a.i = v;
    return a;
  }
  static Ivalue Float(float v) {
    Ivalue a{Kind::kFloat, {}};
    a.f = v;
    return a;
  }
  static Ivalue Double(double v) {
    Ivalue a{Kind::kDouble, {}};
    a.d = v;
    return a;
  }
  static Ivalue String(const char* v) {
    Ivalue a{Kind::kString, {}};
    a.s = v;
    return a;
  }
  static Ivalue Element(Ihandle* v) {
    Ivalue a{Kind::kElement, {}};
    a.e = v;
    return a;
  }
  static Ivalue Reference(int32_t v) {
    Ivalue a{Kind::kReference, {}};
    a.ref = v;
    return a;
  }
  static Ivalue OutInt(uint32_t* v) {
    Ivalue a{Kind::kOutInt, {}};
    a.out = v;
    return a;
  }
};

// The callback results the toolkit knows.
constexpr int IUP_IGNORE = -1;
constexpr int IUP_DEFAULT = -2;
constexpr int IUP_CLOSE = -3;
constexpr int IUP_CONTINUE = -4;

using Icallback = int (*)(Ihandle* self, std::span<const Ivalue> args);
