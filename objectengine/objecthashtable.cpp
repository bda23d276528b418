#include "objectengine/objecthashtable.h"

#include "gk/gamelog.h"
#include "objects/object.h"

ObjectHashTable::~ObjectHashTable() {
  for (ObjectNode* node = m_head; node;) {
    ObjectNode* next = node->next;
    delete node;
    node = next;
  }
}

ObjectNode* ObjectHashTable::Find(ObjectKey key) const {
  for (ObjectNode* node = m_buckets[BucketOf(key)].head; node; node = node->bucketNext) {
    if (node->key == key) return node;
  }
  return nullptr;
}

void ObjectHashTable::Insert(Object* object) {
  auto* node = new ObjectNode;
  node->value = object;
  node->key = object->id;
  node->prev = m_tail;
  (m_tail ? m_tail->next : m_head) = node;
  m_tail = node;
  Bucket& bucket = m_buckets[BucketOf(node->key)];
  node->bucketPrev = bucket.tail;
  (bucket.tail ? bucket.tail->bucketNext : bucket.head) = node;
  bucket.tail = node;
  ++m_count;
}

Object* ObjectHashTable::Remove(ObjectKey key) {
  ObjectNode* node = Find(key);
  if (!node) {
    LogPrintfLevel(g_game_log, 1, "unable to remove object %d/%d\n", KeyOwner(key), KeySerial(key));
    return nullptr;
  }
  (node->prev ? node->prev->next : m_head) = node->next;
  (node->next ? node->next->prev : m_tail) = node->prev;
  Bucket& bucket = m_buckets[BucketOf(key)];
  (node->bucketPrev ? node->bucketPrev->bucketNext : bucket.head) = node->bucketNext;
  (node->bucketNext ? node->bucketNext->bucketPrev : bucket.tail) = node->bucketPrev;
  --m_count;
  Object* object = node->value;
  delete node;
  return object;
}
