#pragma once
// A reference-counted handle: a pointer to a small pooled node holding the
// object pointer and the count. Copying adds a reference; the last release
// deletes the object through its virtual destructor and puts the node on the
// releasing thread's free list. Counts are plain integers: a handled object
// is used by one thread at a time, although its last release may happen on
// another.
#include <cstdint>
#include <new>
#include <type_traits>

#include "gk/gkfreelist.h"

// The layout every handle node shares, whatever it points to; all handles
// draw their nodes from this one pooled type.
struct GKHandleNodeStorage {
  void* object;
  int32_t count;
};

template <class T>
class GKHandle {
  static_assert(!std::is_polymorphic_v<T> || std::has_virtual_destructor_v<T>,
                "a handled class is deleted through its virtual destructor");

 public:
  struct Node {
    T* object;
    int32_t count;
  };
  static_assert(sizeof(Node) == sizeof(GKHandleNodeStorage) && alignof(Node) == alignof(GKHandleNodeStorage));

  GKHandle() noexcept = default;
  // A new handle holding the object with one reference.
  explicit GKHandle(T* object) : m_node(AllocNode()) { m_node->object = object; }
  GKHandle(const GKHandle& other) { Assign(*this, other); }
  GKHandle(GKHandle&& other) noexcept : m_node(other.m_node) { other.m_node = nullptr; }
  GKHandle& operator=(const GKHandle& other) {
    Assign(*this, other);
    return *this;
  }
  GKHandle& operator=(GKHandle&& other) noexcept {
    if (this != &other) {
      Release();
      m_node = other.m_node;
      other.m_node = nullptr;
    }
    return *this;
  }
  ~GKHandle() { Release(); }

  // A node from the calling thread's list: no object, count 1.
  static Node* AllocNode() { return ::new (GKFreeList<GKHandleNodeStorage>::Allocate()) Node{nullptr, 1}; }

  // The count is raised before the old node goes, so a handle assigned to
  // itself keeps its object.
  static void Assign(GKHandle& target, const GKHandle& source) {
    Node* node = source.m_node;
    if (node) ++node->count;
    target.Release();
    target.m_node = node;
  }

  // Drops this handle's reference and leaves it empty; the last reference
  // deletes the object and frees the node.
  void Release() {
    Node* node = m_node;
    if (!node) return;
    m_node = nullptr;
    if (--node->count > 0) return;
    delete node->object;
    node->~Node();
    GKFreeList<GKHandleNodeStorage>::Release(node);
  }
  void Reset() { Release(); }
  // Releases, then holds the new object with one reference.
  void Reset(T* object) {
    Release();
    m_node = AllocNode();
    m_node->object = object;
  }

  T* Get() const { return m_node ? m_node->object : nullptr; }
  T* operator->() const { return m_node->object; }
  T& operator*() const { return *m_node->object; }
  explicit operator bool() const { return m_node != nullptr; }
  int32_t Count() const { return m_node ? m_node->count : 0; }
  bool operator==(const GKHandle& other) const { return m_node == other.m_node; }

 private:
  Node* m_node = nullptr;
};
