#pragma once
// A standard allocator over the per-thread free lists, for node containers
// that are walked in order: the nodes a container takes one after the other
// lie side by side in the list's blocks, where the general heap puts them
// among everything else allocated meanwhile, and a walk in the order they
// were made reads memory in sequence.
#include <cstddef>
#include <memory>

#include "gk/gkfreelist.h"

template <class T>
struct GKPoolAllocator {
  using value_type = T;

  GKPoolAllocator() noexcept = default;
  template <class U>
  GKPoolAllocator(const GKPoolAllocator<U>&) noexcept {}

  // Single nodes come from the pool; arrays (which a node container does
  // not ask for) from the heap.
  T* allocate(size_t n) {
    if (n == 1) return static_cast<T*>(GKFreeList<T>::Allocate());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n == 1) {
      GKFreeList<T>::Release(p);
    } else {
      std::allocator<T>().deallocate(p, n);
    }
  }

  template <class U>
  bool operator==(const GKPoolAllocator<U>&) const noexcept {
    return true;
  }
};
