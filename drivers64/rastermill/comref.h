#pragma once
// One counted reference to a Direct3D or DXGI object, released when the
// holder lets go of it.
#include <utility>

namespace rastermill {

template <class T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      Reset();
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  ~ComRef() { Reset(); }

  // Drops the reference (the object itself may live on elsewhere).
  void Reset() {
    if (T* p = std::exchange(m_p, nullptr)) p->Release();
  }
  // Where a creation call writes the new object; drops the old one first.
  T** Out() {
    Reset();
    return &m_p;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

  // Hands the reference over to the caller.
  T* Detach() { return std::exchange(m_p, nullptr); }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  T* const* Address() const { return &m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

}  // namespace rastermill
