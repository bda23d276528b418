#include "objectengine/octree.h"

#include <array>
#include <cmath>

#include "gk/gamelog.h"
#include "objectengine/objectmanager.h"
#include "objectengine/oe.h"
#include "objects/object.h"

namespace {

constexpr float kFarLimit = 10000000.0f;
constexpr uint32_t kCellBits = 29;
constexpr uint32_t kCellMax = (1u << kCellBits) - 1;

// Which categories may form a candidate pair, the first object's category
// by row.
constexpr int kPairCategories = 12;
constexpr uint8_t kPairTable[kPairCategories][kPairCategories] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0},
    {1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0}, {0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

bool PairCategory(int32_t c) { return c >= 0 && c < kPairCategories; }
static_assert(kPairCategories == kOctreeNoPairs);

// The categories an object of category c may pair with, either way round,
// as bits.
constexpr uint32_t Mates(int c) {
  uint32_t mates = 0;
  for (int d = 0; d < kPairCategories; ++d) {
    if (kPairTable[c][d] || kPairTable[d][c]) mates |= 1u << d;
  }
  return mates;
}
constexpr std::array<uint32_t, kPairCategories> kMates = [] {
  std::array<uint32_t, kPairCategories> m{};
  for (int c = 0; c < kPairCategories; ++c) m[c] = Mates(c);
  return m;
}();

const float& Axis(const Float3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }
float& Axis(Float3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

}  // namespace

octree::octree() : root(new OctreeNode) {}

octree::~octree() {
  FreeSubtree(root);
  delete root;
}

void octree::FreeSubtree(OctreeNode* node) {
  for (OctreeNode*& child : node->children) {
    if (!child) continue;
    FreeSubtree(child);
    delete child;
    child = nullptr;
  }
  // Entries still listed keep pointing here only while the tree lives.
  node->links.clear();
  node->holes = 0;
  node->childCount = 0;
}

int32_t octree::NextStamp() {
  // Wraps instead of overflowing.
  stamp = static_cast<int32_t>(static_cast<uint32_t>(stamp) + 1);
  return stamp;
}

octree::Cell octree::CellOf(const Float3& point) const {
  Cell cell;
  for (int k = 0; k < 3; ++k) {
    constexpr float kCells = static_cast<float>(1u << kCellBits);
    const float scaled = (Axis(point, k) - origin) / size * kCells;
    // Outside the cube, below it included, is the last cell.
    // (2^29 - 1 is no float: the test is against 2^29 itself.)
    cell.index[k] = scaled >= 0 && scaled < kCells ? static_cast<uint32_t>(scaled) : kCellMax;
  }
  return cell;
}

void octree::Grow(const Float3& p) {
  if (p.x < -kFarLimit || std::fabs(p.y) > kFarLimit || std::fabs(p.z) > kFarLimit) return;
  auto grow = [this](bool downward) {
    if (root->childCount > 0) {
      OctreeNode* above = new OctreeNode;
      above->children[downward ? 7 : 0] = root;
      above->childCount = 1;
      root->parent = above;
      root = above;
      ++nodeCount;
    }
    if (downward) origin -= size;
    size *= 2;
    LogPrintfLevel(g_game_log, 2, "octree::scale = %f\n", size);
  };
  for (int k = 0; k < 3; ++k) {
    while (origin > Axis(p, k)) grow(true);
  }
  for (int k = 0; k < 3; ++k) {
    while (Axis(p, k) > origin + size) grow(false);
  }
}

void octree::AddPair(OctreeEntry* first, OctreeEntry* second) {
  if (m_moving) {
    m_newPairs.push_back({{first, second}});
    return;
  }
  // Another object of the same keys may have left an entry behind: the
  // newer one takes its place.
  if (pairs.Add(OctreePairKey(first, second), {first, second})) {
    ++pairsAdded;
  } else {
    ++pairsPresent;
  }
  ++m_pairEdits;
}

void octree::PairWithNode(OctreeEntry* entry, OctreeNode* node) {
  if (node->pairStamp == stamp) return;
  node->pairStamp = stamp;
  Object* a = entry->object;
  if (!PairCategory(a->category) || !(node->categories & kMates[a->category])) return;
  const uint32_t mates = kMates[a->category];
  // The entries lie apart in memory: all are asked for before the first is
  // looked at. (The parent the test below reads shares the entry's line in
  // its object.)
  for (const OctreeLink& link : node->links) {
    if (link.entry && (mates >> link.category & 1)) __builtin_prefetch(link.entry);
  }
  for (const OctreeLink& link : node->links) {
    OctreeEntry* other = link.entry;
    // An object's category comes with its class and stays while it is
    // listed: one that cannot pair is passed by without reading it, and
    // the others' categories are read from the list.
    if (!other || other == entry || !(mates >> link.category & 1)) continue;
    if (other->pairedStamp == stamp) {
      // Listed in several of the cells passed, it was paired already in
      // this insert: the pair is present.
      ++pairsPresent;
      ++m_pairEdits;
      continue;
    }
    Object* b = other->object;
    if (b == a->parent || a == b->parent || (a->parent && a->parent == b->parent)) continue;
    const int32_t category = link.category;
    if (kPairTable[a->category][category]) {
      AddPair(entry, other);
    } else if (kPairTable[category][a->category]) {
      AddPair(other, entry);
    } else {
      continue;
    }
    other->pairedStamp = stamp;
  }
}

void octree::PairWithSubtree(OctreeEntry* entry, OctreeNode* node) {
  // The children lie apart: all are asked for before the first is read.
  for (const OctreeNode* child : node->children) {
    if (child) __builtin_prefetch(&child->links);
  }
  for (OctreeNode* child : node->children) {
    if (!child || child->pairStamp == stamp) continue;
    PairWithNode(entry, child);
    if (child->childCount > 0) PairWithSubtree(entry, child);
  }
}

int octree::ChildIndex(const Cell& cell, int depth) {
  const uint32_t bit = kCellBits - 1 - depth;
  return static_cast<int>((cell.index[0] >> bit & 1) | (cell.index[1] >> bit & 1) << 1 |
                          (cell.index[2] >> bit & 1) << 2);
}

bool octree::DescentEnds(float depthSize, float half, int depth) const {
  // The depth is bounded by the cell address too: 2^29 cells per axis.
  return depthSize >= half || half <= minCellSize || depth >= static_cast<int>(kCellBits);
}

OctreeNode* octree::Descend(const Float3& point, float depthSize, bool record, OctreeEntry* entry) {
  const Cell cell = CellOf(point);
  OctreeNode* node = root;
  float edge = size;
  int depth = 0;
  for (;;) {
    if (!node->Empty()) PairWithNode(entry, node);
    const float half = edge / 2;
    if (DescentEnds(depthSize, half, depth)) break;
    OctreeNode*& child = node->children[ChildIndex(cell, depth)];
    if (!child) {
      child = new OctreeNode;
      child->parent = node;
      ++node->childCount;
      ++nodeCount;
    }
    node = child;
    edge = half;
    ++depth;
  }
  if (record) {
    entry->cellSize = edge;
    for (int k = 0; k < 3; ++k)
      Axis(entry->cellMin, k) = static_cast<float>(cell.index[k] >> (kCellBits - depth)) * edge + origin;
  }
  if (node->childCount > 0) PairWithSubtree(entry, node);
  return node;
}

void octree::PrefetchPaths(const Float3* points, int count, float depthSize) const {
  // Descend's ways down through the nodes that exist, reading only, all of
  // them a level at a time: a way's next node is known only once its node
  // is read, so one way after the other would wait on a node per level and
  // way, where a level's nodes of all the ways can come in together.
  constexpr int kMaxWays = 8;
  Cell cells[kMaxWays];
  const OctreeNode* nodes[kMaxWays];
  count = count < kMaxWays ? count : kMaxWays;
  for (int i = 0; i < count; ++i) {
    cells[i] = CellOf(points[i]);
    nodes[i] = root;
  }
  float edge = size;
  for (int depth = 0;; ++depth) {
    for (int i = 0; i < count; ++i) {
      const OctreeNode* node = nodes[i];
      // The ways share their upper nodes: each node's list is asked for once.
      if (!node || (i > 0 && node == nodes[i - 1])) continue;
      // Every line of the list: a crowded cell's list spans several.
      const char* list = reinterpret_cast<const char*>(node->links.data());
      const char* end = reinterpret_cast<const char*>(node->links.data() + node->links.size());
      for (; list < end; list += 64) __builtin_prefetch(list);
    }
    const float half = edge / 2;
    if (DescentEnds(depthSize, half, depth)) return;
    bool any = false;
    for (int i = 0; i < count; ++i) {
      if (!nodes[i]) continue;
      nodes[i] = nodes[i]->children[ChildIndex(cells[i], depth)];
      if (nodes[i]) {
        __builtin_prefetch(&nodes[i]->links);
        __builtin_prefetch(&nodes[i]->children[7]);
        any = true;
      }
    }
    if (!any) return;
    edge = half;
  }
}

void octree::List(OctreeEntry* entry, int slot, OctreeNode* node) {
  OctreeLink link;
  link.entry = entry;
  link.category = PairCategory(entry->object->category) ? entry->object->category : kOctreeNoPairs;
  link.slot = slot;
  ++node->categoryCounts[link.category];
  node->categories |= 1u << link.category;
  entry->nodes[slot] = node;
  if (node->links.capacity() == 0 && !m_spareLinks.empty()) {
    node->links = std::move(m_spareLinks.back());
    m_spareLinks.pop_back();
  }
  entry->listPositions[slot] = static_cast<uint32_t>(node->links.size());
  node->links.push_back(link);
}

void octree::Compact(OctreeNode* node) {
  // In order, so that the entries keep the order they were listed in.
  size_t kept = 0;
  for (size_t i = 0; i < node->links.size(); ++i) {
    const OctreeLink link = node->links[i];
    if (!link.entry) continue;
    link.entry->listPositions[link.slot] = static_cast<uint32_t>(kept);
    node->links[kept++] = link;
  }
  node->links.resize(kept);
  node->holes = 0;
}

void octree::Unlist(OctreeEntry* entry, int slot) {
  OctreeNode* node = entry->nodes[slot];
  const uint32_t at = entry->listPositions[slot];
  entry->nodes[slot] = nullptr;
  entry->listPositions[slot] = 0;
  if (!node || at >= node->links.size() || node->links[at].entry != entry || node->links[at].slot != slot) return;
  OctreeLink& link = node->links[at];
  if (--node->categoryCounts[link.category] == 0) node->categories &= ~(1u << link.category);
  link.entry = nullptr;
  ++node->holes;
  // Holes at the end go at once; the others once they are half the list.
  while (!node->links.empty() && !node->links.back().entry) {
    node->links.pop_back();
    --node->holes;
  }
  if (node->holes > 4 && 2 * node->holes > node->links.size()) Compact(node);
  // Prune the nodes left with nothing.
  while (node->Empty() && node->childCount == 0 && node->parent) {
    OctreeNode* parent = node->parent;
    for (OctreeNode*& child : parent->children) {
      if (child == node) child = nullptr;
    }
    // Its list's memory serves the next node made: moving objects empty
    // and make nodes all the time.
    node->links.clear();
    if (node->links.capacity() > 0) m_spareLinks.push_back(std::move(node->links));
    delete node;
    --parent->childCount;
    --nodeCount;
    node = parent;
  }
}

void octree::UnlistAll(OctreeEntry* entry) {
  // The eight nodes and the places in their lists lie anywhere: asked for
  // all at once, the nodes first, then their lists' places.
  for (OctreeNode* node : entry->nodes) {
    if (node) __builtin_prefetch(node);
  }
  for (int i = 0; i < 8; ++i) {
    const OctreeNode* node = entry->nodes[i];
    if (node && entry->listPositions[i] < node->links.size()) __builtin_prefetch(&node->links[entry->listPositions[i]]);
  }
  for (int i = 0; i < 8; ++i) Unlist(entry, i);
}

bool octree::Insert(OctreeEntry* entry) {
  if (!entry || !entry->object) return false;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Listed twice, an entry's list positions would be lost.
  if (entry->nodes[0]) Remove(entry);
  return Place(entry);
}

bool octree::Place(OctreeEntry* entry) {
  Object* object = entry->object;
  const float r = object->radius;
  entry->extent = 2 * r;
  entry->isLocal = g_object_engine && g_object_engine->IsLocalOwner(object->Owner()) ? 1 : 0;
  NextStamp();
  // Objects have no motion mode that would spare them the margin for their
  // speed: every object gets it.
  const float depthSize = entry->extent + 0.2f * std::sqrt(LengthSquared(object->velocity));

  const Float3 corner = object->position - Float3{r, r, r};
  if (!(std::fabs(corner.x) <= kFarLimit && std::fabs(corner.y) <= kFarLimit && std::fabs(corner.z) <= kFarLimit)) {
    LogPrintfLevel(g_game_log, 3, "octree warning: point %f,%f,%f\n", corner.x, corner.y, corner.z);
    for (int i = 0; i < 8; ++i) {
      entry->nodes[i] = nullptr;
      entry->listPositions[i] = 0;
    }
    return false;
  }
  ++inserts;
  Grow(corner);
  List(entry, 0, Descend(corner, depthSize, true, entry));
  auto cornerAt = [&](int i) {
    Float3 at = corner;
    if (i & 1) at.x += entry->cellSize;
    if (i & 2) at.y += entry->cellSize;
    if (i & 4) at.z += entry->cellSize;
    return at;
  };
  // The other seven cells neighbour the first: their nodes and lists are
  // asked for before the first of them is read, rather than one after the
  // other.
  Float3 corners[7];
  for (int i = 1; i < 8; ++i) corners[i - 1] = cornerAt(i);
  PrefetchPaths(corners, 7, depthSize);
  for (int i = 1; i < 8; ++i) {
    const Float3& at = corners[i - 1];
    if (!(at.x > kFarLimit)) Grow(at);
    List(entry, i, Descend(at, depthSize, false, entry));
  }
  ++m_entryCount;
  return true;
}

int octree::Remove(OctreeEntry* entry) {
  if (!entry) return 1;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  ++removals;
  if (entry->object) {
    // Each pair counts for itself and for its mirror.
    const size_t erased = pairs.EraseAllOf(entry);
    pairsErased += static_cast<int32_t>(2 * erased);
    m_pairEdits += erased;
  }
  const bool listed = entry->nodes[0] != nullptr;
  UnlistAll(entry);
  if (listed) --m_entryCount;
  return 1;
}

uint32_t octree::FindOld(const OctreeEntry* other, const OctreePair& pair) const {
  auto same = [&pair](const std::pair<uint64_t, OctreePair>& was) {
    return was.second.first == pair.first && was.second.second == pair.second;
  };
  if (other->moveSlot < m_oldPairs.size() && same(m_oldPairs[other->moveSlot])) return other->moveSlot;
  // The two entries in a pair each way round (a category changed while
  // they were listed) is so rare that a search will do.
  for (size_t i = 0; i < m_oldPairs.size(); ++i) {
    if (same(m_oldPairs[i])) return static_cast<uint32_t>(i);
  }
  return kNotKept;
}

void octree::Move(OctreeEntry* entry) {
  // What a removal and an insert would leave; but most of an object's pairs
  // come back from its new cells as they were, and those stay in the table
  // untouched: only the pairs that go are erased and only those that come
  // are added, the ones that go first as a removal would.
  m_moveStamp = m_moveStamp == INT32_MAX ? 1 : m_moveStamp + 1;
  m_takenPairs.clear();
  pairs.TakePairsOf(entry, m_takenPairs);
  for (const auto& [key, was] : m_takenPairs) __builtin_prefetch(was.first == entry ? was.second : was.first);
  m_oldPairs.clear();
  for (const auto& [key, was] : m_takenPairs) {
    OctreeEntry* other = was.first == entry ? was.second : was.first;
    if (other->moveStamp == m_moveStamp && FindOld(other, was) != kNotKept) continue;
    other->moveStamp = m_moveStamp;
    other->moveSlot = static_cast<uint32_t>(m_oldPairs.size());
    m_oldPairs.emplace_back(key, was);
  }
  ++removals;
  pairsErased += static_cast<int32_t>(2 * m_oldPairs.size());
  m_pairEdits += m_oldPairs.size();
  const bool listed = entry->nodes[0] != nullptr;
  UnlistAll(entry);
  if (listed) --m_entryCount;

  m_newPairs.clear();
  m_moving = true;
  try {
    Place(entry);
  } catch (...) {
    // Out of memory: the entry leaves no pair behind that it does not know.
    m_moving = false;
    for (const auto& [key, was] : m_oldPairs) pairs.Drop(key, was, entry);
    throw;
  }
  m_moving = false;
  m_oldState.assign(m_oldPairs.size(), kDropped);
  for (MovedPair& added : m_newPairs) {
    // Each other entry comes at most once in an insert.
    const OctreeEntry* other = added.pair.first == entry ? added.pair.second : added.pair.first;
    if (other->moveStamp != m_moveStamp) continue;
    added.old = FindOld(other, added.pair);
    if (added.old != kNotKept) m_oldState[added.old] = kPending;
  }
  // The pairs that were not among the old ones are looked up below, each
  // in a slot of the table from anywhere: their slots are asked for first,
  // all at once.
  for (MovedPair& added : m_newPairs) {
    if (added.old != kNotKept) continue;
    added.key = OctreePairKey(added.pair.first, added.pair.second);
    pairs.Prefetch(added.key);
  }
  for (size_t i = 0; i < m_oldPairs.size(); ++i) {
    if (m_oldState[i] == kDropped) pairs.Drop(m_oldPairs[i].first, m_oldPairs[i].second, entry);
  }
  // In the order an insert adds them. Where objects share a key, a pair
  // may take the place of another of the same key; one that is still
  // waiting to be added again counts as gone, as after a removal.
  for (const MovedPair& added : m_newPairs) {
    if (added.old != kNotKept && m_oldState[added.old] == kPending) {
      pairs.Keep(entry, m_oldPairs[added.old].first);
      m_oldState[added.old] = kKept;
      ++pairsAdded;
      ++m_pairEdits;
      continue;
    }
    const uint64_t key = added.old == kNotKept ? added.key : OctreePairKey(added.pair.first, added.pair.second);
    if (const OctreePair* there = pairs.Find(key); there && (there->first == entry || there->second == entry)) {
      const OctreeEntry* other = there->first == entry ? there->second : there->first;
      const uint32_t old = other->moveStamp == m_moveStamp ? FindOld(other, *there) : kNotKept;
      if (old != kNotKept && m_oldState[old] == kPending) {
        pairs.Drop(key, *there, entry);
        m_oldState[old] = kDropped;
      }
    }
    AddPair(added.pair.first, added.pair.second);
  }
}

bool octree::StillFits(const OctreeEntry& entry) {
  const Object* object = entry.object;
  const Float3 corner = object->position - Float3{entry.extent / 2, entry.extent / 2, entry.extent / 2};
  bool inside = true;
  for (int k = 0; k < 3; ++k) {
    const float c = Axis(corner, k), lo = Axis(entry.cellMin, k);
    inside = inside && c >= lo && c < lo + entry.cellSize;
  }
  // An object whose radius grew since it was listed (a mine or zone given its
  // range, a stretched shot, one that entered with radius 0) may reach past
  // the eight cells it sits in, and the objects out there would never be
  // paired with it. The eight cells span two cell edges from cellMin.
  const float r = object->radius;
  if (inside && 2 * r > entry.extent) {
    for (int k = 0; k < 3; ++k) {
      const float p = Axis(object->position, k), lo = Axis(entry.cellMin, k);
      inside = inside && p - r >= lo && p + r < lo + 2 * entry.cellSize;
    }
  }
  return inside;
}

void octree::PrefetchMove(const OctreeEntry& entry) {
  const uint64_t* keys = entry.pairKeys.data();
  constexpr size_t kKeysPerLine = 64 / sizeof(uint64_t);
  for (size_t i = 0; i < entry.pairKeys.size(); i += kKeysPerLine) __builtin_prefetch(keys + i);
  for (const OctreeNode* node : entry.nodes) {
    if (node) __builtin_prefetch(node);
  }
}

void octree::UpdateObject(OctreeEntry* entry) {
  if (!entry || !entry->object) return;
  Object* object = entry->object;
  // Only an object of the world that the tree keeps: anything else would be
  // left in the tree when it goes.
  if (!object->inOctree || !object->valid) return;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (StillFits(*entry)) return;
  const float before = size;
  Move(entry);
  if (size > before) {
    LogPrintfLevel(g_game_log, 1, "octree: object %d:%d (%s) increased scale\n", object->Owner(), object->Serial(),
                   ObjectClassName(static_cast<uint32_t>(object->classId)));
  }
}
