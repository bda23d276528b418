#pragma once
// The copies of the objects dealt to the physics workers in one pass, in
// blocks that never move once made, so that a worker may read a copy while
// the game thread adds the next. The blocks are kept from pass to pass: a
// warm pass allocates nothing.
#include <cstddef>
#include <memory>
#include <vector>

#include "objectengine/collisionrecord.h"

class DealtObjectStore {
 public:
  void Clear() { m_used = 0; }
  size_t Size() const { return m_used; }
  // A new copy, at index Size() - 1 afterwards.
  DealtObject& Add() {
    if (m_used == m_blocks.size() * kBlock) m_blocks.push_back(std::make_unique<DealtObject[]>(kBlock));
    DealtObject& dealt = m_blocks[m_used / kBlock][m_used % kBlock];
    ++m_used;
    return dealt;
  }
  DealtObject& operator[](size_t i) { return m_blocks[i / kBlock][i % kBlock]; }

 private:
  static constexpr size_t kBlock = 256;
  std::vector<std::unique_ptr<DealtObject[]>> m_blocks;
  size_t m_used = 0;
};
