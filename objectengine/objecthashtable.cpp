/*
 * Files each object in a node that sits in two structures at once, the list over the whole table
 * and the parallel key and node vectors of one bucket. Insert and Remove must change both
 * together. Nodes belong to the table and die with it; the objects stay untouched.
 */
#include "objectengine/objecthashtable.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objects/object.h"

ObjectHashTable::~ObjectHashTable() {
  for (ObjectNode* node = m_head; node;) {
    ObjectNode* next = node->next;
    delete node;
    node = next;
  }
}

int ObjectHashTable::IndexIn(const Bucket& bucket, ObjectKey key) {
  const size_t count = bucket.keys.size();
  const ObjectKey* keys = bucket.keys.data();
  size_t i = 0;
#ifdef __SSE2__
  // Four keys per compare; the first match in order wins.
  const __m128i wanted = _mm_set1_epi32(static_cast<int>(key));
  for (; i + 4 <= count; i += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + i));
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)));
    // With keys 5, 9, 7, 9 and 9 wanted, lanes 1 and 3 match, the mask is binary 1010 and its
    // lowest set bit gives i + 1.
    if (mask) return static_cast<int>(i) + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; i < count; ++i) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  return -1;
}

ObjectNode* ObjectHashTable::Find(ObjectKey key) const {
  const Bucket& bucket = m_buckets[BucketOf(key)];
  const int index = IndexIn(bucket, key);
  return index < 0 ? nullptr : bucket.nodes[static_cast<size_t>(index)];
}

void ObjectHashTable::Insert(Object* object) {
  auto* node = new ObjectNode;
  node->value = object;
  node->key = object->id;
  Bucket& bucket = m_buckets[BucketOf(node->key)];
  try {
    bucket.keys.push_back(node->key);
    bucket.nodes.push_back(node);
  } catch (...) {
    // If the second push_back throws, keys is one longer than nodes and must shrink again, or
    // later indexes would name the wrong node.
    if (bucket.keys.size() > bucket.nodes.size()) bucket.keys.pop_back();
    delete node;
    throw;
  }
  node->prev = m_tail;
  (m_tail ? m_tail->next : m_head) = node;
  m_tail = node;
  ++m_count;
}

Object* ObjectHashTable::Remove(ObjectKey key, GKLogRepeats* lines) {
  Bucket& bucket = m_buckets[BucketOf(key)];
  const int index = IndexIn(bucket, key);
  if (index < 0) {
    static constexpr const char* kUnable = "unable to remove object %d/%d\n";
    if (g_log_verbosity >= 1) LogPrintfHeld(lines, g_game_log, kUnable, kUnable, KeyOwner(key), KeySerial(key));
    return nullptr;
  }
  ObjectNode* node = bucket.nodes[static_cast<size_t>(index)];
  // Erasing shifts the later entries down and so keeps insertion order; swapping in the last one
  // would not.
  bucket.keys.erase(bucket.keys.begin() + index);
  bucket.nodes.erase(bucket.nodes.begin() + index);
  (node->prev ? node->prev->next : m_head) = node->next;
  (node->next ? node->next->prev : m_tail) = node->prev;
  --m_count;
  Object* object = node->value;
  delete node;
  return object;
}
