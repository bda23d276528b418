#pragma once
// A point where two shapes meet and the direction that pushes them apart,
// and the growable list the collision tests fill.
#include <cstddef>
#include <vector>

#include "gk/gkvector.h"

struct Contact {
  Float3 point;
  Float3 normal;
};

class ContactList {
 public:
  // The contact is copied before the array may move, so appending one of the
  // list's own entries is safe.
  void Append(const Contact& contact) {
    Contact copy = contact;
    m_items.push_back(copy);
  }
  void Clear() { m_items.clear(); }
  // Drops the first `count` entries, keeping the order of the rest.
  void DropFront(size_t count) { m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(count)); }
  size_t Size() const { return m_items.size(); }
  bool Empty() const { return m_items.empty(); }
  const Contact& operator[](size_t i) const { return m_items[i]; }
  Contact& operator[](size_t i) { return m_items[i]; }
  const Contact* begin() const { return m_items.data(); }
  const Contact* end() const { return m_items.data() + m_items.size(); }

 private:
  std::vector<Contact> m_items;
};
