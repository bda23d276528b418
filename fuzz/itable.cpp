// Operation sequences on the toolkit's hash table, checked step by step
// against a std::map: sets of both store kinds (and of null values),
// removes, lookups and whole iterations, on string or pointer keys, from a
// small starting size up the ladder. Keys that share a hash ("Aa", "BB",
// ...) and pointers that share their low 32 bits are in every key space.
#include "iup/itable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <variant>

#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr const char* kCollidingKeys[] = {"Aa", "BB", "AaAa", "AaBB", "BBAa", "BBBB", "", "FONT"};
char g_values[16];

// A stored value as the model sees it: the caller's pointer or a text.
using Stored = std::variant<void*, std::string>;

[[noreturn]] void Fail(const char* what, int step) { kesfuzz::Fault("%s at step %d", what, step); }

const void* PointerKey(uint8_t b) {
  // Keys that differ only above bit 31 share a bucket.
  const uintptr_t low = 0x1000u + (b & 0x0F);
  if (sizeof(uintptr_t) < 8) return reinterpret_cast<const void*>(low);
  return reinterpret_cast<const void*>((static_cast<uintptr_t>(b >> 4) << 32) | low);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: a byte choosing the key kind (bit 0: pointer keys) and the starting
// size (the rest), then operations: an operation byte, a key byte
// (string tables: values below 8 pick a colliding key, others take that
// many bytes as the key text) and, for sets, a value byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t head = in.U8();
  const bool pointers = head & 1;
  // Small sizes, which grow through the ladder (a table at the last size,
  // 64007 buckets, costs more to make and walk than all its operations).
  const int32_t sizeIndex = (head >> 1) % 3;
  Itable* t = iupTableCreate(pointers ? IUPTABLE_POINTERINDEXED : IUPTABLE_STRINGINDEXED, sizeIndex);
  std::map<std::string, Stored> strings;
  std::map<const void*, Stored> pointerModel;
  int step = 0;
  // Whole iterations walk every bucket: a few per input keep the run on the
  // operations.
  int iterations = 0;
  while (!in.Empty() && step < 4096) {
    ++step;
    const uint8_t op = in.U8();
    const uint8_t keyByte = in.U8();
    std::string text;
    const void* key;
    if (pointers) {
      key = PointerKey(keyByte);
    } else {
      if (keyByte < 8) {
        text = kCollidingKeys[keyByte];
      } else {
        const std::string_view raw = in.Take(keyByte % 24);
        text = std::string(raw.substr(0, raw.find('\0')));
      }
      key = text.c_str();
    }
    auto find = [&]() -> Stored* {
      if (pointers) {
        auto it = pointerModel.find(key);
        return it == pointerModel.end() ? nullptr : &it->second;
      }
      auto it = strings.find(text);
      return it == strings.end() ? nullptr : &it->second;
    };
    auto put = [&](Stored v) {
      if (pointers)
        pointerModel[key] = std::move(v);
      else
        strings[text] = std::move(v);
    };
    switch (op % 6) {
      case 0: {  // a private copy
        const std::string value = "v" + std::to_string(in.U8() % 5);
        Stored* before = find();
        void* held = before ? iupTableGet(t, key) : nullptr;
        iupTableSet(t, key, const_cast<char*>(value.c_str()), IUP_STORE_STRING);
        // The same text over a copy keeps the copy.
        if (before && std::holds_alternative<std::string>(*before) && std::get<std::string>(*before) == value &&
            iupTableGet(t, key) != held)
          Fail("an equal copy was replaced", step);
        put(value);
        break;
      }
      case 1: {  // the caller's pointer
        void* value = &g_values[in.U8() % sizeof g_values];
        iupTableSet(t, key, value, IUP_STORE_POINTER);
        put(value);
        break;
      }
      case 2:
        iupTableRemove(t, key);
        if (pointers)
          pointerModel.erase(key);
        else
          strings.erase(text);
        break;
      case 3:
        iupTableSet(t, key, nullptr, IUP_STORE_STRING);
        break;
      case 4: {
        if (++iterations > 8) break;
        size_t seen = 0;
        std::set<std::string> texts;
        std::set<const void*> keys;
        for (const void* k = iupTableFirst(t); k; k = iupTableNext(t)) {
          ++seen;
          const bool fresh = pointers ? keys.insert(k).second : texts.insert(static_cast<const char*>(k)).second;
          if (!fresh) Fail("iteration yielded a key twice", step);
        }
        if (seen != (pointers ? pointerModel.size() : strings.size())) Fail("iteration missed keys", step);
        break;
      }
      default:
        break;
    }
    // Every lookup agrees with the model.
    Stored* want = find();
    void* got = iupTableGet(t, key);
    if (!want != !got) Fail("presence differs from the model", step);
    if (want) {
      if (std::holds_alternative<void*>(*want) ? got != std::get<void*>(*want)
                                               : std::get<std::string>(*want) != static_cast<const char*>(got))
        Fail("value differs from the model", step);
    }
    if (static_cast<size_t>(t->count) != (pointers ? pointerModel.size() : strings.size()))
      Fail("count differs from the model", step);
    // The iterator may be left anywhere by the changes: stepping stays safe.
    iupTableNext(t);
    iupTableGetCurr(t);
  }
  iupTableDestroy(t);
  return 0;
}
