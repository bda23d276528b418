#include "objectengine/octreepairs.h"

#include <algorithm>
#include <iterator>

#include "objectengine/octree.h"
#include "objects/object.h"

uint64_t OctreePairKey(const OctreeEntry* first, const OctreeEntry* second) {
  return uint64_t{KeyOrder(first->object->id)} << 32 | KeyOrder(second->object->id);
}

void OctreePairTable::Grow() {
  std::vector<Slot> old = std::move(m_slots);
  const size_t capacity = old.empty() ? 64 : old.size() * 2;
  m_slots.assign(capacity, Slot{});
  m_shift = 64;
  for (size_t c = capacity; c > 1; c >>= 1) --m_shift;
  const size_t mask = capacity - 1;
  for (const Slot& slot : old) {
    if (!slot.pair.first) continue;
    size_t at = Home(slot.key);
    while (m_slots[at].pair.first) at = (at + 1) & mask;
    m_slots[at] = slot;
  }
}

bool OctreePairTable::InPair(const OctreeEntry* entry, uint64_t key) const {
  const OctreePair* pair = Find(key);
  return pair && (pair->first == entry || pair->second == entry);
}

void OctreePairTable::Note(OctreeEntry* entry, uint64_t key) {
  ++entry->livePairs;
  std::vector<uint64_t>& keys = entry->pairKeys;
  keys.push_back(key);
  // Keys of pairs that went with the other object stay behind until the
  // list is twice what is live: the clean-up is paid for by the adds.
  if (keys.size() < 2 * static_cast<size_t>(entry->livePairs) + 16) return;
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  keys.erase(std::remove_if(keys.begin(), keys.end(), [&](uint64_t k) { return !InPair(entry, k); }), keys.end());
}

void OctreePairTable::Forget(OctreeEntry* entry) {
  if (entry->livePairs > 0) --entry->livePairs;
}

void OctreePairTable::Touched(uint64_t key) {
  if (m_ChangedKeys) m_ChangedKeys->push_back(key);
  if (!m_tracking) return;
  m_touchedSince.push_back(key);
  // Tables rebuilt between walks are sorted afresh rather than kept twice.
  if (m_touchedSince.size() > m_count + 4096) ForgetOrder();
}

bool OctreePairTable::Add(uint64_t key, const OctreePair& pair) {
  if (Slot* slot = Lookup(key)) {
    if (slot->pair.first == pair.first && slot->pair.second == pair.second) return false;
    Forget(slot->pair.first);
    Forget(slot->pair.second);
    slot->pair = pair;
    Note(pair.first, key);
    Note(pair.second, key);
    Touched(key);
    return false;
  }
  if (2 * (m_count + 1) > m_slots.size()) Grow();
  const size_t mask = m_slots.size() - 1;
  size_t at = Home(key);
  while (m_slots[at].pair.first) at = (at + 1) & mask;
  m_slots[at] = {key, pair};
  ++m_count;
  Note(pair.first, key);
  Note(pair.second, key);
  if (m_AddedKeys) m_AddedKeys->push_back(key);
  if (m_tracking) {
    m_touchedSince.push_back(key);
    if (m_touchedSince.size() > m_count + 4096) ForgetOrder();
  }
  return true;
}

void OctreePairTable::ForgetOrder() {
  m_walkedValid = false;
  m_tracking = false;
  m_walked.clear();
  m_touchedSince.clear();
}

void OctreePairTable::TakeOrder(std::vector<KeyedPair>& order) {
  order.clear();
  if (m_walkedValid) {
    // The pairs touched since the last walk as they stand now (those gone
    // are left out), then the last walk's others merged in.
    std::sort(m_touchedSince.begin(), m_touchedSince.end());
    m_touchedSince.erase(std::unique(m_touchedSince.begin(), m_touchedSince.end()), m_touchedSince.end());
    constexpr size_t kAhead = 16;
    const size_t touched = m_touchedSince.size();
    m_fresh.clear();
    for (size_t i = 0; i < touched; ++i) {
      if (i + kAhead < touched) Prefetch(m_touchedSince[i + kAhead]);
      if (const OctreePair* pair = Find(m_touchedSince[i])) m_fresh.emplace_back(m_touchedSince[i], *pair);
    }
    order.reserve(m_walked.size() + m_fresh.size());
    auto fresh = m_fresh.begin();
    auto gone = m_touchedSince.begin();
    for (const KeyedPair& was : m_walked) {
      while (fresh != m_fresh.end() && fresh->first < was.first) order.push_back(*fresh++);
      while (gone != m_touchedSince.end() && *gone < was.first) ++gone;
      if (gone != m_touchedSince.end() && *gone == was.first) continue;
      order.push_back(was);
    }
    order.insert(order.end(), fresh, m_fresh.end());
  } else {
    AppendOrdered(order);
  }
  // From here on the pairs touched go to the next walk's order.
  m_walkedValid = false;
  m_tracking = true;
  m_walked.clear();
  m_touchedSince.clear();
}

void OctreePairTable::KeepOrder(std::vector<KeyedPair>& walked) {
  m_walked.swap(walked);
  walked.clear();
  // The pairs touched during the walk are in m_touchedSince, unless there
  // were so many that the next walk sorts every pair anyway.
  m_walkedValid = m_tracking;
}

void OctreePairTable::EraseSlot(size_t at) {
  // Backward shift: later slots of the probe run move up, so no marker of
  // an erased slot is ever needed.
  const size_t mask = m_slots.size() - 1;
  size_t hole = at;
  for (size_t next = (at + 1) & mask; m_slots[next].pair.first; next = (next + 1) & mask) {
    const size_t home = Home(m_slots[next].key);
    // Moves when its home is not in the cyclic range (hole, next].
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      m_slots[hole] = m_slots[next];
      hole = next;
    }
  }
  m_slots[hole] = Slot{};
  --m_count;
}

size_t OctreePairTable::EraseAllOf(OctreeEntry* entry) {
  size_t erased = 0;
  std::vector<uint64_t> keys = std::move(entry->pairKeys);
  entry->pairKeys.clear();
  entry->livePairs = 0;
  if (m_slots.empty()) return 0;
  const size_t mask = m_slots.size() - 1;
  for (uint64_t key : keys) {
    for (size_t at = Home(key);; at = (at + 1) & mask) {
      Slot& slot = m_slots[at];
      if (!slot.pair.first) break;
      if (slot.key != key) continue;
      if (slot.pair.first == entry || slot.pair.second == entry) {
        Forget(slot.pair.first == entry ? slot.pair.second : slot.pair.first);
        EraseSlot(at);
        Touched(key);
        ++erased;
      }
      break;
    }
  }
  // The list's memory is kept for the entry's next pairs.
  keys.clear();
  entry->pairKeys = std::move(keys);
  return erased;
}

void OctreePairTable::TakePairsOf(OctreeEntry* entry, std::vector<std::pair<uint64_t, OctreePair>>& out) {
  // The keys' slots lie anywhere in the table: all are asked for first.
  for (uint64_t key : entry->pairKeys) Prefetch(key);
  for (uint64_t key : entry->pairKeys) {
    const Slot* slot = Lookup(key);
    if (slot && (slot->pair.first == entry || slot->pair.second == entry)) out.emplace_back(key, slot->pair);
  }
  entry->pairKeys.clear();
  entry->livePairs = 0;
}

void OctreePairTable::Drop(uint64_t key, const OctreePair& pair, const OctreeEntry* forgotten) {
  if (m_slots.empty()) return;
  const size_t mask = m_slots.size() - 1;
  for (size_t at = Home(key);; at = (at + 1) & mask) {
    Slot& slot = m_slots[at];
    if (!slot.pair.first) return;
    if (slot.key != key) continue;
    if (slot.pair.first != pair.first || slot.pair.second != pair.second) return;
    if (slot.pair.first != forgotten) Forget(slot.pair.first);
    if (slot.pair.second != forgotten) Forget(slot.pair.second);
    EraseSlot(at);
    Touched(key);
    return;
  }
}

void OctreePairTable::AppendOrdered(std::vector<KeyedPair>& out) const {
  const size_t from = out.size();
  out.reserve(from + m_count);
  for (const Slot& slot : m_slots) {
    if (slot.pair.first) out.emplace_back(slot.key, slot.pair);
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
            [](const KeyedPair& a, const KeyedPair& b) { return a.first < b.first; });
}

std::vector<OctreePairTable::KeyedPair> OctreePairTable::Ordered() const {
  std::vector<KeyedPair> out;
  AppendOrdered(out);
  return out;
}

std::vector<uint64_t> OctreePairTable::KeysOf(const OctreeEntry* entry) const {
  std::vector<uint64_t> keys;
  for (uint64_t key : entry->pairKeys) {
    if (InPair(entry, key)) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

void OctreePairTable::Clear() {
  for (Slot& slot : m_slots) {
    if (!slot.pair.first) continue;
    if (m_ChangedKeys) m_ChangedKeys->push_back(slot.key);
    slot.pair.first->pairKeys.clear();
    slot.pair.first->livePairs = 0;
    slot.pair.second->pairKeys.clear();
    slot.pair.second->livePairs = 0;
  }
  m_slots.clear();
  m_count = 0;
  m_shift = 64;
  ForgetOrder();
}
