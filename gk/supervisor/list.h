#pragma once
// The render core's growable array of pointers: a short, index-addressed
// sequence of records (mesh levels, parts, materials). The list owns its
// pointer array only, never the objects the entries point to.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gk/gkassert.h"
#include "gk/gkmalloc.h"

// The report texts are spelled out rather than stringified so that they stay
// the same whatever the formatter does to the expressions.
#define GKLIST_CHECK(cond, text) ((cond) ? true : (GKAssertReport(__FILE__, __LINE__, text), false))

template <class T>
class GKList {
 public:
  GKList() = default;
  ~GKList() { std::free(element); }
  GKList(const GKList&) = delete;
  GKList& operator=(const GKList&) = delete;

  // Appends in insertion order, doubling the capacity (16 at first) when full.
  void Add(T* pointer) {
    // A count beyond the capacity means the caller broke the list; storing
    // would write past the array.
    if (!GKLIST_CHECK(num <= array_size, "num<=array_size")) return;
    if (num == array_size) {
      const int64_t grown = array_size == 0 ? 16 : int64_t{array_size} * 2;
      SetSize(grown > INT32_MAX ? INT32_MAX : static_cast<int32_t>(grown));
      if (num == array_size) return;
    }
    element[num++] = pointer;
  }

  // Makes the capacity exactly s entries, keeping the entries in order.
  void SetSize(int32_t s);

  // Entry i. An index outside the list is reported; the caller then gets a
  // slot holding null instead of memory outside the array.
  T*& At(int32_t i) {
    if (!GKLIST_CHECK(i >= 0 && i < num, "i>=0 && i<num")) {
      static thread_local T* outside;
      outside = nullptr;
      return outside;
    }
    return element[i];
  }
  T*& operator[](int32_t i) { return At(i); }

  T** element = nullptr;
  int32_t num = 0;
  int32_t array_size = 0;
};

template <class T>
void GKList<T>::SetSize(int32_t s) {
  // A capacity that cannot hold the entries would lose or overrun them.
  if (!GKLIST_CHECK(s > 0, "s>0")) return;
  if (!GKLIST_CHECK(s >= num, "s>=num")) return;
  if (s == array_size) return;
  T** grown = static_cast<T**>(gkmalloc(sizeof(T*) * static_cast<size_t>(s)));
  if (!GKLIST_CHECK(grown != nullptr, "element")) return;
  array_size = s;
  if (num > 0) std::memcpy(grown, element, sizeof(T*) * static_cast<size_t>(num));
  std::free(element);
  element = grown;
}

#undef GKLIST_CHECK
