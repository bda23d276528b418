// The octree's pair table against a std::map of the same pairs, over a
// seeded random run of adds, replacements and removals of whole entries.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "objectengine/octree.h"

namespace {

TEST(OctreePairTable, KeepsWhatAnOrderedMapOfThePairsKeeps) {
  const unsigned seed = 4711;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 g(seed);
  constexpr int kEntries = 70;
  std::vector<OctreeEntry> entries(kEntries);
  auto index = [&](const OctreeEntry* e) { return static_cast<int>(e - entries.data()); };
  OctreePairTable table;
  std::map<uint64_t, std::pair<int, int>> reference;
  for (int op = 0; op < 20000; ++op) {
    const int i = static_cast<int>(g() % kEntries);
    if (g() % 8 == 0) {
      size_t expected = 0;
      for (auto it = reference.begin(); it != reference.end();) {
        if (it->second.first == i || it->second.second == i) {
          it = reference.erase(it);
          ++expected;
        } else {
          ++it;
        }
      }
      ASSERT_EQ(table.EraseAllOf(&entries[i]), expected) << "op " << op;
    } else {
      const int j = static_cast<int>(g() % kEntries);
      if (i == j) continue;
      // Keys of a few objects only, so that other entries of the same keys
      // replace pairs now and then.
      const uint64_t key = uint64_t(i % 50) << 32 | uint64_t(j % 50);
      auto found = reference.find(key);
      const bool fresh = found == reference.end();
      reference[key] = {i, j};
      ASSERT_EQ(table.Add(key, {&entries[i], &entries[j]}), fresh) << "op " << op;
      // Keys of pairs that went with the other entry are cleaned up as
      // pairs are added, so that the lists stay within twice what is live.
      for (const OctreeEntry* e : {&entries[i], &entries[j]}) {
        if (!fresh) break;
        EXPECT_LE(e->pairKeys.size(), 2 * static_cast<size_t>(e->livePairs) + 16) << "op " << op;
      }
    }
    if (op % 97 != 0) continue;
    const auto ordered = table.Ordered();
    ASSERT_EQ(ordered.size(), reference.size()) << "op " << op;
    auto want = reference.begin();
    for (const auto& [key, pair] : ordered) {
      ASSERT_EQ(key, want->first);
      EXPECT_EQ(index(pair.first), want->second.first);
      EXPECT_EQ(index(pair.second), want->second.second);
      ++want;
    }
    for (int e = 0; e < kEntries; ++e) {
      std::vector<uint64_t> keys;
      for (const auto& [key, pair] : reference) {
        if (pair.first == e || pair.second == e) keys.push_back(key);
      }
      ASSERT_EQ(table.KeysOf(&entries[e]), keys) << "entry " << e << ", op " << op;
      EXPECT_EQ(entries[e].livePairs, static_cast<int32_t>(keys.size())) << "entry " << e << ", op " << op;
    }
  }
}

}  // namespace
