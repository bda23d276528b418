#pragma once
// A table of world objects by key: one list of all objects in insertion
// order (its count is the table's size) and 256 bucket lists over the same
// nodes, chosen by (serial XOR owner) AND 0xFF. Lookup walks one bucket in
// insertion order; a bucket keeps its keys side by side, so the walk reads
// few cache lines even when thousands of objects share the 256 buckets. The table holds no reference itself: the engine
// counts the one reference it keeps for each object in a table.
//
// Callers walk all objects with First() and the nodes' next links, which end
// in null.
#include <cstdint>
#include <vector>

#include "objectengine/objectkey.h"

class Object;

struct ObjectNode {
  Object* value = nullptr;
  ObjectNode* next = nullptr;  // all objects, insertion order
  ObjectNode* prev = nullptr;
  ObjectKey key = 0;  // the key the object was filed under
};

class GKLogRepeats;

class ObjectHashTable {
 public:
  static constexpr int kBuckets = 256;
  static constexpr int BucketOf(ObjectKey key) { return (KeySerial(key) ^ KeyOwner(key)) & 0xFF; }

  ObjectHashTable() = default;
  ~ObjectHashTable();
  ObjectHashTable(const ObjectHashTable&) = delete;
  ObjectHashTable& operator=(const ObjectHashTable&) = delete;

  // The object's node, or null.
  ObjectNode* Find(ObjectKey key) const;
  // Files the object under its key at the end of both lists.
  void Insert(Object* object);
  // Unlinks the object filed under key and returns it; logs "unable to
  // remove object %d/%d\n" (owner, serial) at level 1 (through lines, when
  // given: a packet's book) and returns null when there is none.
  Object* Remove(ObjectKey key, GKLogRepeats* lines = nullptr);

  ObjectNode* First() const { return m_head; }
  ObjectNode* Last() const { return m_tail; }
  // The nodes of one bucket, in insertion order.
  const std::vector<ObjectNode*>& BucketNodes(int bucket) const { return m_buckets[bucket & 0xFF].nodes; }
  uint32_t Size() const { return m_count; }

 private:
  struct Bucket {
    std::vector<ObjectKey> keys;
    std::vector<ObjectNode*> nodes;  // nodes[i] is filed under keys[i]
  };
  // The index of key in its bucket, or -1.
  static int IndexIn(const Bucket& bucket, ObjectKey key);
  ObjectNode* m_head = nullptr;
  ObjectNode* m_tail = nullptr;
  uint32_t m_count = 0;
  Bucket m_buckets[kBuckets];
};
