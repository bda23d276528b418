#pragma once
// An ordered set of objects (the engine's step sets and send queue) that
// counts the removals made from it, so that a walk over it can tell whether
// the member in hand may have gone while it stepped: as long as nothing
// left, the member's successor is the next to step, and no search by key is
// needed. Members leave through this class's own operations, never through
// the base class or a free function such as std::erase_if, which would not
// count.
//
// The nodes come from the pool: the engine's sets are filled mostly in the
// order they are walked in (serials grow), so that a walk over thousands of
// objects reads its nodes in sequence instead of each from anywhere.
#include <cstdint>
#include <set>
#include <utility>

#include "gk/gkpoolallocator.h"

class Object;

// Objects by serial, then owner; also looked up by a KeyOrder value.
struct ObjectOrder {
  using is_transparent = void;
  bool operator()(const Object* a, const Object* b) const;
  bool operator()(const Object* a, uint32_t order) const;
  bool operator()(uint32_t order, const Object* b) const;
};

class ObjectSet : public std::set<Object*, ObjectOrder, GKPoolAllocator<Object*>> {
  using Base = std::set<Object*, ObjectOrder, GKPoolAllocator<Object*>>;

 public:
  ObjectSet() = default;
  ObjectSet(const ObjectSet& other) : Base(other), m_removals(other.m_removals) {}
  ObjectSet(ObjectSet&& other) noexcept : Base(std::move(static_cast<Base&>(other))), m_removals(other.m_removals) {
    ++other.m_removals;
  }
  ObjectSet& operator=(const ObjectSet& other) {
    Base::operator=(other);
    ++m_removals;
    return *this;
  }
  ObjectSet& operator=(ObjectSet&& other) noexcept {
    Base::operator=(std::move(static_cast<Base&>(other)));
    ++m_removals;
    ++other.m_removals;
    return *this;
  }

  // Insertions leave every iterator valid; what takes members out is
  // counted.
  template <class... Args>
  auto erase(Args&&... args) {
    ++m_removals;
    return Base::erase(std::forward<Args>(args)...);
  }
  template <class... Args>
  auto extract(Args&&... args) {
    ++m_removals;
    return Base::extract(std::forward<Args>(args)...);
  }
  void clear() noexcept {
    ++m_removals;
    Base::clear();
  }
  void swap(ObjectSet& other) noexcept {
    Base::swap(other);
    ++m_removals;
    ++other.m_removals;
  }

  uint64_t Removals() const { return m_removals; }

 private:
  uint64_t m_removals = 0;
};
