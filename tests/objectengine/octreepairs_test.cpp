// The octree's pair table against a std::map of the same pairs, over a
// seeded random run of adds, replacements and removals of whole entries.
#include <gtest/gtest.h>

#include <iterator>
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

// The walks of the collision pass: each takes the pairs in order and gives
// back those it walked; pairs come, go and change entries between walks and
// during them, and a walk now and then is left without giving its pairs
// back. Every walk must be handed each pair of the table once, in key
// order, with the entries it has then, against a std::map of the pairs.
TEST(OctreePairTable, EveryWalkTakesEachPairOnceInKeyOrder) {
  const unsigned seed = 1312;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 g(seed);
  constexpr int kEntries = 60;
  std::vector<OctreeEntry> entries(kEntries);
  OctreePairTable table;
  std::map<uint64_t, std::pair<int, int>> reference;
  auto change = [&](int count) {
    for (int n = 0; n < count; ++n) {
      const int i = static_cast<int>(g() % kEntries);
      if (g() % 2000 == 0) {
        table.Clear();
        reference.clear();
        continue;
      }
      if (g() % 6 == 0) {
        table.EraseAllOf(&entries[i]);
        for (auto it = reference.begin(); it != reference.end();) {
          it = it->second.first == i || it->second.second == i ? reference.erase(it) : std::next(it);
        }
        continue;
      }
      const int j = static_cast<int>(g() % kEntries);
      if (i == j) continue;
      const uint64_t key = uint64_t(i % 40) << 32 | uint64_t(j % 40);
      table.Add(key, {&entries[i], &entries[j]});
      reference[key] = {i, j};
    }
  };
  auto index = [&](const OctreeEntry* e) { return static_cast<int>(e - entries.data()); };
  std::vector<OctreePairTable::KeyedPair> order, walked;
  for (int walk = 0; walk < 300; ++walk) {
    change(static_cast<int>(g() % 200));
    table.TakeOrder(order);
    std::map<uint64_t, std::pair<int, int>> seen;
    std::vector<uint64_t> seenKeys, wantKeys;
    walked.clear();
    for (const auto& [key, pair] : order) {
      seenKeys.push_back(key);
      seen[key] = {index(pair.first), index(pair.second)};
      walked.emplace_back(key, pair);
    }
    for (const auto& kv : reference) wantKeys.push_back(kv.first);
    ASSERT_EQ(seenKeys, wantKeys) << "walk " << walk;
    ASSERT_EQ(seen, reference) << "walk " << walk;
    // Pairs that come and go while the walk runs belong to the next one.
    change(static_cast<int>(g() % 30));
    if (g() % 10 == 0) continue;  // left by an exception
    table.KeepOrder(walked);
  }
}

}  // namespace
