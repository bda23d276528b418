#pragma once
// The octree's candidate pairs, kept so that adding or erasing one costs the
// same however many there are: an open-addressing hash table from the pair's
// key to its two entries, and on each entry the keys of the pairs it is in,
// so that an object leaving the tree finds its pairs without a search. The
// collision pass wants them in key order, with their entries: it is handed
// a copy of every pair sorted by key, kept from one pass to the next, so
// that its walk reads memory in sequence instead of a slot of the table
// from anywhere for every pair.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct OctreeEntry;

// A candidate pair; the first object is the one the category table puts
// first.
struct OctreePair {
  OctreeEntry* first = nullptr;
  OctreeEntry* second = nullptr;
};

// The key of a pair: the two objects' keys in the engine's order (serial,
// then owner), the first object's in the high half.
uint64_t OctreePairKey(const OctreeEntry* first, const OctreeEntry* second);

class OctreePairTable {
 public:
  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }

  // The pair of this key, or null. (Inline, as are Home and Lookup: the
  // collision pass looks up every pair three times as it walks them.)
  const OctreePair* Find(uint64_t key) const {
    const Slot* slot = const_cast<OctreePairTable*>(this)->Lookup(key);
    return slot ? &slot->pair : nullptr;
  }
  // Asks for the memory where the key's pair would be, ahead of a Find: a
  // walk in key order meets the table's slots in no order at all.
  void Prefetch(uint64_t key) const {
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[Home(key)]);
  }
  // Adds the pair; true when the key was new. A pair of the same key with
  // other entries (another object of the same keys left one behind) is
  // replaced.
  bool Add(uint64_t key, const OctreePair& pair);
  // Erases every pair the entry is in; the number erased.
  size_t EraseAllOf(OctreeEntry* entry);

  // For an entry that is listed again (it moved): its pairs appended to out
  // (a pair that went and came back may come twice); then the entry is made to know none, while the pairs
  // stay in the table. Each is afterwards either kept, which the entry
  // knows again, or dropped from the table.
  void TakePairsOf(OctreeEntry* entry, std::vector<std::pair<uint64_t, OctreePair>>& out);
  void Keep(OctreeEntry* entry, uint64_t key) { Note(entry, key); }
  // Erases the pair of this key if it is still this one; its entry other
  // than forgotten is told.
  void Drop(uint64_t key, const OctreePair& pair, const OctreeEntry* forgotten);
  // The pairs in key order.
  using KeyedPair = std::pair<uint64_t, OctreePair>;
  std::vector<KeyedPair> Ordered() const;
  // Appends them to out.
  void AppendOrdered(std::vector<KeyedPair>& out) const;
  // The keys of the pairs the entry is in, each once.
  std::vector<uint64_t> KeysOf(const OctreeEntry* entry) const;
  void Clear();

  // While set, the keys of pairs that are new are appended here, so that a
  // walk in key order can take in pairs added behind its back.
  std::vector<uint64_t>* m_AddedKeys = nullptr;
  // While set, the keys of pairs that were erased or given other entries
  // are appended here: the copy of such a pair in a walk's order no longer
  // tells, and the walk asks Find instead.
  std::vector<uint64_t>* m_ChangedKeys = nullptr;

  // A walk over every pair in key order, once per collision pass: the pairs
  // it walked are kept for the next, so that a walk sorts only the pairs
  // changed since and merges them in, not every pair. TakeOrder fills order
  // with every pair as it stands, in key order; KeepOrder takes back the
  // pairs the walk found, in order, as it found them. A walk that never
  // gives its pairs back (it was left by an exception) leaves the next to
  // sort every pair.
  void TakeOrder(std::vector<KeyedPair>& order);
  void KeepOrder(std::vector<KeyedPair>& walked);

 private:
  struct Slot {
    uint64_t key = 0;
    OctreePair pair;  // first null: empty
  };
  size_t Home(uint64_t key) const {
    // Fibonacci hashing: the keys of neighbours differ in their low bits.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> m_shift);
  }
  Slot* Lookup(uint64_t key) {
    if (m_slots.empty()) return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t at = Home(key);; at = (at + 1) & mask) {
      Slot& slot = m_slots[at];
      if (!slot.pair.first) return nullptr;
      if (slot.key == key) return &slot;
    }
  }
  void Grow();
  void EraseSlot(size_t at);
  void Note(OctreeEntry* entry, uint64_t key);
  void Forget(OctreeEntry* entry);
  bool InPair(const OctreeEntry* entry, uint64_t key) const;

  void ForgetOrder();
  // A pair of this key was added, erased or given other entries.
  void Touched(uint64_t key);

  std::vector<Slot> m_slots;
  size_t m_count = 0;
  int m_shift = 64;
  // The pairs of the last walk, sorted, and the keys of the pairs added,
  // erased or changed since, as they came.
  std::vector<KeyedPair> m_walked;
  std::vector<uint64_t> m_touchedSince;
  std::vector<KeyedPair> m_fresh;
  bool m_walkedValid = false;
  bool m_tracking = false;
};
