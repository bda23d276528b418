#pragma once
// The toolkit's one associative container: string or pointer keys, values
// that are either the caller's pointers or private copies of strings. Buckets
// come from a fixed ladder of prime counts and the table moves to the next
// one when it holds more items than about half its buckets.
#include <cstdint>

// Key kinds.
constexpr int32_t IUPTABLE_POINTERINDEXED = 10;
constexpr int32_t IUPTABLE_STRINGINDEXED = 11;

// Store kinds: the value is the caller's pointer, or a private string copy.
constexpr int32_t IUP_STORE_POINTER = 0;
constexpr int32_t IUP_STORE_STRING = 1;

// The bucket counts, indexed by sizeIndex; the last one never grows.
constexpr uint32_t kItableSizes[] = {31, 101, 401, 1601, 4001, 8009, 16001, 32003, 64007};
constexpr int32_t kItableLastSizeIndex = 8;

struct ItableItem {
  int32_t storeKind;
  uint32_t hash;
  // A private copy of the key text in a string table; the key itself in a
  // pointer table.
  const void* key;
  void* value;
};

struct ItableBucket {
  uint32_t used;
  uint32_t capacity;
  ItableItem* items;
};

struct Itable {
  uint32_t size;
  int32_t count;
  int32_t sizeIndex;
  int32_t keyKind;
  ItableBucket* entries;
  // The iterator: bucket and item of the current key, unset as 0xFFFFFFFF / -1.
  uint32_t iterEntry;
  int32_t iterItem;
};

// A new empty table of the ladder's entry min(sizeIndex, 8).
Itable* iupTableCreate(int32_t keyKind, int32_t sizeIndex);
// Frees the table with its key copies and string-copy values; null is ignored.
void iupTableDestroy(Itable* it);

// Stores or replaces the key's value; a null value stores nothing.
void iupTableSet(Itable* it, const void* key, void* value, int32_t storeKind);
// Deletes the key's item when present.
void iupTableRemove(Itable* it, const void* key);
// The key's value, null when absent.
void* iupTableGet(Itable* it, const void* key);

// The first key (buckets in index order, items in bucket order), null for an
// empty table; sets the iterator there.
const void* iupTableFirst(Itable* it);
// The key after the iterator, null when it is unset or at the end.
const void* iupTableNext(Itable* it);
// The value of the item under the iterator, null when it is unset.
void* iupTableGetCurr(Itable* it);

// The hash of a string key: h = h * 31 + c over its bytes as signed chars.
uint32_t iupTableStringHash(const char* key);
