// The toolkit's hash table: the ladder of bucket counts and when a table
// moves up it, the two store kinds, iteration, and random operation
// sequences checked against a std::map.
#include "iup/itable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/iup/iupfixture.h"

namespace {

std::string Key(int i) { return "key" + std::to_string(i); }

// Every key the iteration yields, in its order.
std::vector<std::string> Keys(Itable* t) {
  std::vector<std::string> keys;
  // The position of the walk is kept in the table itself, since `iupTableNext` takes nothing else,
  // so a second walk of the same table must not start inside this loop. A null key pointer ends
  // the walk, while an empty string is still a key.
  for (const void* k = iupTableFirst(t); k; k = iupTableNext(t)) keys.emplace_back(static_cast<const char*>(k));
  return keys;
}

TEST(Itable, BucketCountsFollowTheLadder) {
  const struct {
    int32_t sizeIndex;
    // An index outside the ladder is clamped to its nearest end: 20 gives the 64007 buckets of
    // index 8, and -3 gives the 31 of index 0.
    uint32_t buckets;
  } cases[] = {{0, 31}, {1, 101}, {2, 401}, {8, 64007}, {20, 64007}, {-3, 31}};
  for (const auto& c : cases) {
    Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, c.sizeIndex);
    EXPECT_EQ(t->size, c.buckets) << c.sizeIndex;
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(iupTableFirst(t), nullptr);
    iupTableDestroy(t);
  }
}

TEST(Itable, TheFiftyFirstKeyMovesA101TableTo401) {
  Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, 1);
  int values[60];
  // Each `Key(i)` is a temporary that dies with its statement, so the lookups below can only
  // succeed if the table keeps its own copy of the key text.
  for (int i = 0; i < 50; ++i) iupTableSet(t, Key(i).c_str(), &values[i], IUP_STORE_POINTER);
  EXPECT_EQ(t->size, 101u);
  EXPECT_EQ(t->count, 50);
  // Replacing a value is no insert: no growth.
  iupTableSet(t, Key(3).c_str(), &values[59], IUP_STORE_POINTER);
  EXPECT_EQ(t->size, 101u);
  // Half of 101 buckets is 50.5, so fifty keys still fit and the fifty-first moves the table one
  // step up the ladder.
  iupTableSet(t, Key(50).c_str(), &values[50], IUP_STORE_POINTER);
  EXPECT_EQ(t->size, 401u);
  EXPECT_EQ(t->sizeIndex, 2);
  EXPECT_EQ(t->count, 51);
  // Everything moved along.
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(iupTableGet(t, Key(i).c_str()), i == 3 ? &values[59] : &values[i]) << i;
  iupTableDestroy(t);
}

TEST(Itable, TheLastSizeNeverGrows) {
  Itable* t = iupTableCreate(IUPTABLE_POINTERINDEXED, 8);
  // In a pointer-indexed table the address is the key, so this array supplies 40000 distinct keys
  // whose bytes are never read. That is more than half of 64007, a load at which a smaller table
  // would have grown.
  static char base[40000];
  for (int i = 0; i < 40000; ++i) iupTableSet(t, &base[i], &base[i], IUP_STORE_POINTER);
  EXPECT_EQ(t->size, 64007u);
  EXPECT_EQ(t->count, 40000);
  EXPECT_EQ(iupTableGet(t, &base[39999]), &base[39999]);
  iupTableDestroy(t);
}

TEST(Itable, StoreKindsCopyOrKeepTheCallersPointer) {
  Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, 1);
  // Equal text at two addresses lets the checks below tell the table's copy from the caller's
  // pointer.
  char first[] = "value";
  char second[] = "value";
  iupTableSet(t, "K", first, IUP_STORE_STRING);
  void* copy = iupTableGet(t, "K");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, first);
  EXPECT_STREQ(static_cast<char*>(copy), "value");
  // The same text again keeps the first copy.
  iupTableSet(t, "K", second, IUP_STORE_STRING);
  EXPECT_EQ(iupTableGet(t, "K"), copy);
  // The table's own copy handed back as a pointer stays the copy.
  iupTableSet(t, "K", copy, IUP_STORE_POINTER);
  // Freeing the old value before looking at the new one would leave a dangling pointer here,
  // because both are the same block.
  EXPECT_EQ(iupTableGet(t, "K"), copy);
  // A pointer replaces (and frees) the copy.
  iupTableSet(t, "K", second, IUP_STORE_POINTER);
  EXPECT_EQ(iupTableGet(t, "K"), second);
  // A copy replaces a pointer; other text replaces a copy.
  iupTableSet(t, "K", first, IUP_STORE_STRING);
  EXPECT_STREQ(static_cast<char*>(iupTableGet(t, "K")), "value");
  iupTableSet(t, "K", const_cast<char*>("other"), IUP_STORE_STRING);
  EXPECT_STREQ(static_cast<char*>(iupTableGet(t, "K")), "other");
  // A null value leaves the entry.
  iupTableSet(t, "K", nullptr, IUP_STORE_POINTER);
  EXPECT_STREQ(static_cast<char*>(iupTableGet(t, "K")), "other");
  EXPECT_EQ(t->count, 1);
  iupTableRemove(t, "K");
  EXPECT_EQ(iupTableGet(t, "K"), nullptr);
  EXPECT_EQ(t->count, 0);
  iupTableDestroy(t);
}

TEST(Itable, KeysOfOneHashStaySeparate) {
  ASSERT_EQ(iupTableStringHash("Aa"), iupTableStringHash("BB"));
  // With a multiplier of 31, "Aa" gives 65 * 31 + 97 = 2112 and "BB" gives 66 * 31 + 66 = 2112.
  // The rest of the test relies on this collision, hence the assertions.
  ASSERT_EQ(iupTableStringHash("Aa"), 2112u);
  Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, 1);
  int a = 0, b = 0;
  iupTableSet(t, "Aa", &a, IUP_STORE_POINTER);
  iupTableSet(t, "BB", &b, IUP_STORE_POINTER);
  EXPECT_EQ(t->count, 2);
  EXPECT_EQ(iupTableGet(t, "Aa"), &a);
  EXPECT_EQ(iupTableGet(t, "BB"), &b);
  // Removing one of two colliding keys must unlink that entry alone and leave the other reachable.
  iupTableRemove(t, "Aa");
  EXPECT_EQ(iupTableGet(t, "Aa"), nullptr);
  EXPECT_EQ(iupTableGet(t, "BB"), &b);
  iupTableDestroy(t);

  // Pointers alike in their low 32 bits share a bucket and stay two keys.
  if (sizeof(void*) == 8) {
    Itable* p = iupTableCreate(IUPTABLE_POINTERINDEXED, 1);
    const void* low = reinterpret_cast<const void*>(uintptr_t{0x1000});
    // Bit 40 lies above the low 32 bits, so both addresses end in 0x1000. They serve only as keys
    // and are never dereferenced.
    const void* high = reinterpret_cast<const void*>((uintptr_t{1} << 40) | 0x1000);
    iupTableSet(p, low, &a, IUP_STORE_POINTER);
    iupTableSet(p, high, &b, IUP_STORE_POINTER);
    EXPECT_EQ(p->count, 2);
    EXPECT_EQ(iupTableGet(p, low), &a);
    EXPECT_EQ(iupTableGet(p, high), &b);
    iupTableDestroy(p);
  }
}

TEST(Itable, IterationYieldsEveryKeyOnceThenNull) {
  // Starting with 31 buckets makes 200 inserts outgrow the table, so the walk also covers entries
  // that were moved.
  Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, 0);
  std::set<std::string> stored;
  for (int i = 0; i < 200; ++i) {
    iupTableSet(t, Key(i * 7).c_str(), const_cast<char*>("v"), IUP_STORE_STRING);
    stored.insert(Key(i * 7));
  }
  const std::vector<std::string> keys = Keys(t);
  // The set comparison below would hide a key yielded twice; the vector's size does not.
  EXPECT_EQ(keys.size(), stored.size());
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), stored);
  EXPECT_EQ(iupTableNext(t), nullptr);
  EXPECT_EQ(iupTableGetCurr(t), nullptr);
  iupTableDestroy(t);
}

TEST(Itable, NullTableOrKeyIsReportedAndChangesNothing) {
  // The capture must exist before the first bad call, since the reports are compared as one list
  // in call order.
  iuptest::CapturedChecks checks;
  Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, 1);
  int v = 0;
  iupTableSet(nullptr, "a", &v, IUP_STORE_POINTER);
  iupTableSet(t, nullptr, &v, IUP_STORE_POINTER);
  EXPECT_EQ(iupTableGet(t, nullptr), nullptr);
  iupTableRemove(nullptr, "a");
  EXPECT_EQ(iupTableFirst(nullptr), nullptr);
  EXPECT_EQ(iupTableNext(nullptr), nullptr);
  EXPECT_EQ(checks.Take(), (std::vector<std::string>{"itable: it && key", "itable: it && key", "itable: it && key",
                                                     "itable: it && key", "itable: it", "itable: it"}));
  EXPECT_EQ(t->count, 0);
  iupTableDestroy(t);
}

// Random sets (both kinds, null values), removes, gets and iterations over
// a small key space with colliding keys, against a std::map of the texts.
TEST(Itable, RandomOperationsMatchAMapModel) {
  const uint32_t seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // "AaAa", "BBBB", "AaBB" and "BBAa" collide as well, being built from pairs of equal hash. The
  // empty string is a valid key, and "FONT" and "font" are two different ones.
  const std::vector<std::string> space = {"Aa", "BB", "AaAa", "BBBB", "AaBB", "BBAa", "", "x", "FONT", "font"};
  Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, 0);
  std::map<std::string, std::string> model;
  std::vector<std::string> texts = {"one", "two", "three", ""};
  for (int step = 0; step < 20000; ++step) {
    // About two draws in three hit the ten special keys, so replacing and removing happen often;
    // the others spread over 300 keys and make the table grow.
    std::string key = rng() % 3 ? space[rng() % space.size()] : Key(static_cast<int>(rng() % 300));
    const std::string& text = texts[rng() % texts.size()];
    switch (rng() % 5) {
      case 0:
      case 1:
        iupTableSet(t, key.c_str(), const_cast<char*>(text.c_str()), IUP_STORE_STRING);
        model[key] = text;
        break;
      case 2:
        // The model is left alone because a null value neither changes an existing entry nor
        // creates a new one; the count check after the switch would notice an added entry.
        iupTableSet(t, key.c_str(), nullptr, IUP_STORE_STRING);
        break;
      case 3:
        iupTableRemove(t, key.c_str());
        model.erase(key);
        break;
      default: {
        const char* got = static_cast<const char*>(iupTableGet(t, key.c_str()));
        auto want = model.find(key);
        // An empty text is stored as a non-null pointer to "", so null here means only that the
        // key is absent.
        ASSERT_EQ(got != nullptr, want != model.end()) << key << " at step " << step;
        if (got) {
          ASSERT_EQ(std::string(got), want->second) << key;
        }
      }
    }
    ASSERT_EQ(static_cast<size_t>(t->count), model.size()) << "step " << step;
  }
  std::map<std::string, std::string> seen;
  // `iupTableGetCurr` returns the value of the key just yielded, and `emplace` reports false for a
  // key already seen, so a repeated key fails the test.
  for (const void* k = iupTableFirst(t); k; k = iupTableNext(t))
    EXPECT_TRUE(seen.emplace(static_cast<const char*>(k), static_cast<const char*>(iupTableGetCurr(t))).second);
  EXPECT_EQ(seen, model);
  iupTableDestroy(t);
}

}  // namespace
