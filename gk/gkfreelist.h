#pragma once
// Per-thread free lists for the small objects that are made and dropped every
// frame on several threads. Each pooled type has, in every thread, its own
// singly linked list of free nodes, refilled one block of about 4 KB at a time
// and never given back to the heap; taking and returning a node needs no lock
// and no atomic operation. A node returned on another thread joins that
// thread's list.
//
// Built with GK_POOL_PASSTHROUGH, every node comes from the heap and goes back
// to it, so that the memory checkers see each allocation on its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gk/gkmalloc.h"

#if defined(GK_POOL_PASSTHROUGH) && GK_POOL_PASSTHROUGH
inline constexpr bool kGKPoolPassthrough = true;
#else
inline constexpr bool kGKPoolPassthrough = false;
#endif

// The pool of nodes of T's size; T only names the list and fixes the node
// size and alignment.
template <class T>
class GKFreeList {
  static constexpr size_t kAlign = alignof(T) > alignof(void*) ? alignof(T) : alignof(void*);
  static constexpr size_t kMinSize = sizeof(T) > sizeof(void*) ? sizeof(T) : sizeof(void*);

 public:
  // A free node's first pointer-sized word links to the next free node.
  static constexpr size_t kNodeSize = (kMinSize + kAlign - 1) / kAlign * kAlign;
  static constexpr size_t kBlockBytes = 4096;
  static constexpr size_t kNodesPerBlock = kBlockBytes / kNodeSize;
  static constexpr bool kPooled = !kGKPoolPassthrough;
  static_assert(kNodesPerBlock >= 1, "a pooled node fits in a block");
  static_assert(kAlign <= alignof(std::max_align_t), "heap blocks are aligned for every node");

  // Pops the calling thread's list; an empty list takes a new block first.
  // An exhausted heap is fatal code 5, as in gkmalloc.
  static void* Allocate() {
    ++s_inUse;
    if constexpr (!kPooled) return gkmalloc(kNodeSize);
    void* node = s_head;
    if (!node) return Refill();
    s_head = LinkOf(node);
    return node;
  }

  // Pushes the node on the calling thread's list, whichever thread took it.
  static void Release(void* node) {
    if (!node) return;
    --s_inUse;
    if constexpr (!kPooled) {
      std::free(node);
    } else {
      SetLink(node, s_head);
      s_head = node;
    }
  }

  // Nodes taken on the calling thread less nodes returned on it, in either
  // build: a leak shows as a balance that does not come back.
  static int64_t InUseOnThisThread() { return s_inUse; }

 private:
  static void* LinkOf(void* node) {
    void* next;
    std::memcpy(&next, node, sizeof(next));
    return next;
  }
  static void SetLink(void* node, void* next) { std::memcpy(node, &next, sizeof(next)); }

  // Hands back the block's first node and lists the others in address order.
  [[gnu::noinline]] static void* Refill() {
    char* block = static_cast<char*>(gkmalloc(kNodesPerBlock * kNodeSize));
    void* next = s_head;
    for (size_t i = kNodesPerBlock - 1; i >= 1; --i) {
      SetLink(block + i * kNodeSize, next);
      next = block + i * kNodeSize;
    }
    s_head = next;
    return block;
  }

  static inline thread_local void* s_head = nullptr;
  static inline thread_local int64_t s_inUse = 0;
};

// Gives a class its own pool: `class Envelope : public GKPooled<Envelope>`.
// A derived class of another size falls back to the general heap.
template <class T>
struct GKPooled {
  static void* operator new(size_t size) {
    if (size != sizeof(T)) return ::operator new(size);
    return GKFreeList<T>::Allocate();
  }
  static void operator delete(void* node, size_t size) {
    if (size != sizeof(T))
      ::operator delete(node);
    else
      GKFreeList<T>::Release(node);
  }
};
