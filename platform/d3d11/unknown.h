#pragma once
// Reference counting and interface look-up shared by every object of the
// layer. An object with several interfaces lists them all; one AddRef,
// Release and QueryInterface serve every one.
#include <atomic>

#include "platform/d3d11/comtypes.h"

namespace kd3d11 {

template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  ULONG RefCount() const { return m_refs.load(std::memory_order_acquire); }

 protected:
  ComObject() = default;
  ~ComObject() override = default;

  // The common tail of QueryInterface: found is the interface pointer for
  // the tag asked for, or null.
  HRESULT Answer(void* found, void** out) {
    if (!out) return E_POINTER;
    *out = found;
    if (!found) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_refs{1};
};

// Hands out a new reference through an out pointer that may be null.
template <class T>
void HandOut(T* object, T** out) {
  if (!out) return;
  if (object) object->AddRef();
  *out = object;
}

}  // namespace kd3d11
