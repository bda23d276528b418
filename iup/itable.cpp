#include "iup/itable.h"

#include <cstdlib>
#include <cstring>

#include "gk/gkmalloc.h"
#include "iup/icheck.h"

namespace {

constexpr uint32_t kIterUnset = 0xFFFFFFFFu;
constexpr uint32_t kItemStep = 5;

bool StringKeys(const Itable* it) { return it->keyKind == IUPTABLE_STRINGINDEXED; }

uint32_t KeyHash(const Itable* it, const void* key) {
  if (StringKeys(it)) return iupTableStringHash(static_cast<const char*>(key));
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
}

// Matches the hash and, for strings, the text too: two keys of one hash
// ("Aa" and "BB") stay two items.
bool KeyMatches(const Itable* it, const ItableItem& item, const void* key, uint32_t hash) {
  if (!StringKeys(it)) return item.key == key;
  return item.hash == hash && std::strcmp(static_cast<const char*>(item.key), static_cast<const char*>(key)) == 0;
}

ItableItem* Find(Itable* it, const void* key, uint32_t hash, ItableBucket** bucketOut = nullptr) {
  ItableBucket& bucket = it->entries[hash % it->size];
  if (bucketOut) *bucketOut = &bucket;
  for (uint32_t i = 0; i < bucket.used; ++i)
    if (KeyMatches(it, bucket.items[i], key, hash)) return &bucket.items[i];
  return nullptr;
}

// Room for one more item, growing the array by a fixed step.
void Reserve(ItableBucket& bucket) {
  if (bucket.used < bucket.capacity) return;
  const uint32_t capacity = bucket.capacity + kItemStep;
  auto* items = static_cast<ItableItem*>(gkmalloc(capacity * sizeof(ItableItem)));
  if (bucket.used) std::memcpy(items, bucket.items, bucket.used * sizeof(ItableItem));
  std::free(bucket.items);
  bucket.items = items;
  bucket.capacity = capacity;
}

// A stored text is wiped before it goes: a script's texts include the
// password it puts in a protected field, and freed memory keeps what it held
// (into a dump of the process) until the allocator hands it out again.
void FreeValue(ItableItem& item) {
  if (item.storeKind == IUP_STORE_STRING && item.value) {
    char* text = static_cast<char*>(item.value);
    explicit_bzero(text, std::strlen(text));
    std::free(text);
  }
  item.value = nullptr;
}

void FreeKey(const Itable* it, ItableItem& item) {
  if (StringKeys(it)) std::free(const_cast<void*>(item.key));
  item.key = nullptr;
}

// Moves every item, as it is, into the buckets of the next ladder size.
void Grow(Itable* it) {
  const int32_t sizeIndex = it->sizeIndex + 1;
  const uint32_t size = kItableSizes[sizeIndex];
  auto* entries = new ItableBucket[size]();
  for (uint32_t b = 0; b < it->size; ++b) {
    ItableBucket& old = it->entries[b];
    for (uint32_t i = 0; i < old.used; ++i) {
      ItableItem item = old.items[i];
      item.hash = KeyHash(it, item.key);
      ItableBucket& bucket = entries[item.hash % size];
      Reserve(bucket);
      bucket.items[bucket.used++] = item;
    }
    std::free(old.items);
  }
  delete[] it->entries;
  it->entries = entries;
  it->size = size;
  it->sizeIndex = sizeIndex;
  it->iterEntry = kIterUnset;
  it->iterItem = -1;
}

void SetValue(ItableItem& item, void* value, int32_t storeKind) {
  item.value = storeKind == IUP_STORE_STRING ? gkstrdup(static_cast<const char*>(value)) : value;
  item.storeKind = storeKind == IUP_STORE_STRING ? IUP_STORE_STRING : IUP_STORE_POINTER;
}

// The first item at or after (entry, item), walking the buckets in order.
const void* SeekFrom(Itable* it, uint32_t entry, int32_t item) {
  for (; entry < it->size; ++entry, item = 0) {
    if (static_cast<uint32_t>(item) < it->entries[entry].used) {
      it->iterEntry = entry;
      it->iterItem = item;
      return it->entries[entry].items[item].key;
    }
  }
  it->iterEntry = kIterUnset;
  it->iterItem = -1;
  return nullptr;
}

}  // namespace

uint32_t iupTableStringHash(const char* key) {
  uint32_t h = 0;
  for (const char* p = key; *p; ++p)
    h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  return h;
}

Itable* iupTableCreate(int32_t keyKind, int32_t sizeIndex) {
  if (sizeIndex < 0) sizeIndex = 0;
  if (sizeIndex > kItableLastSizeIndex) sizeIndex = kItableLastSizeIndex;
  auto* it = new Itable{};
  it->sizeIndex = sizeIndex;
  it->size = kItableSizes[sizeIndex];
  it->keyKind = keyKind == IUPTABLE_POINTERINDEXED ? IUPTABLE_POINTERINDEXED : IUPTABLE_STRINGINDEXED;
  it->entries = new ItableBucket[it->size]();
  it->iterEntry = kIterUnset;
  it->iterItem = -1;
  return it;
}

void iupTableDestroy(Itable* it) {
  if (!it) return;
  for (uint32_t b = 0; b < it->size; ++b) {
    ItableBucket& bucket = it->entries[b];
    for (uint32_t i = 0; i < bucket.used; ++i) {
      FreeKey(it, bucket.items[i]);
      FreeValue(bucket.items[i]);
    }
    std::free(bucket.items);
  }
  delete[] it->entries;
  delete it;
}

void iupTableSet(Itable* it, const void* key, void* value, int32_t storeKind) {
  if (!IUP_CHECK("itable", it && key)) return;
  if (!value) return;
  const uint32_t hash = KeyHash(it, key);
  if (ItableItem* item = Find(it, key, hash)) {
    // The held value itself handed back stays as it is, whatever the kind:
    // turning the table's own copy into a caller's pointer would free it.
    if (item->value == value) return;
    if (storeKind == IUP_STORE_STRING && item->storeKind == IUP_STORE_STRING &&
        std::strcmp(static_cast<const char*>(item->value), static_cast<const char*>(value)) == 0)
      return;
    ItableItem replaced = *item;
    SetValue(*item, value, storeKind);
    FreeValue(replaced);
    return;
  }
  // Grows while the items after this insert would exceed half the buckets.
  if (it->count > 0 && it->sizeIndex < kItableLastSizeIndex && it->size / (static_cast<uint32_t>(it->count) + 1) < 2)
    Grow(it);
  ItableBucket& bucket = it->entries[hash % it->size];
  Reserve(bucket);
  ItableItem& item = bucket.items[bucket.used];
  item.hash = hash;
  item.key = StringKeys(it) ? gkstrdup(static_cast<const char*>(key)) : key;
  SetValue(item, value, storeKind);
  ++bucket.used;
  ++it->count;
}

void iupTableRemove(Itable* it, const void* key) {
  if (!IUP_CHECK("itable", it && key)) return;
  ItableBucket* bucket = nullptr;
  ItableItem* item = Find(it, key, KeyHash(it, key), &bucket);
  if (!item) return;
  FreeKey(it, *item);
  FreeValue(*item);
  const size_t index = static_cast<size_t>(item - bucket->items);
  std::memmove(item, item + 1, (bucket->used - index - 1) * sizeof(ItableItem));
  --bucket->used;
  --it->count;
}

void* iupTableGet(Itable* it, const void* key) {
  if (!IUP_CHECK("itable", it && key)) return nullptr;
  ItableItem* item = Find(it, key, KeyHash(it, key));
  return item ? item->value : nullptr;
}

const void* iupTableFirst(Itable* it) {
  if (!IUP_CHECK("itable", it)) return nullptr;
  return SeekFrom(it, 0, 0);
}

const void* iupTableNext(Itable* it) {
  if (!IUP_CHECK("itable", it)) return nullptr;
  if (it->iterEntry == kIterUnset || it->iterEntry >= it->size) return nullptr;
  return SeekFrom(it, it->iterEntry, it->iterItem + 1);
}

void* iupTableGetCurr(Itable* it) {
  if (!it || it->iterEntry == kIterUnset || it->iterEntry >= it->size) return nullptr;
  const ItableBucket& bucket = it->entries[it->iterEntry];
  if (it->iterItem < 0 || static_cast<uint32_t>(it->iterItem) >= bucket.used) return nullptr;
  return bucket.items[it->iterItem].value;
}
