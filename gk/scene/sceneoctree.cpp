/*
 * Files objects by their bounding boxes in a tree of cubic cells and finds those near a sphere.
 * Insert grows the root with Fit, walks down with Locate and hangs one link in each of eight
 * neighbouring cells; the entry remembers cells and links, so Remove needs no search. Queries walk
 * the cells that meet the sphere and use a stamp to report an entry once despite its eight links.
 * Entries are not owned here, but they must stay alive while linked, because freeing a cell writes
 * to them.
 */
#include "gk/scene/sceneoctree.h"

#include <cmath>

#include "gk/gamelog.h"
#include "gk/gkfreelist.h"
#include "gk/scene/gk3dobject.h"

// The pools cut 39 nodes from 4056 bytes and 170 links from 4080.
static_assert(sizeof(SceneOctreeNode) == 104 && GKFreeList<SceneOctreeNode>::kNodesPerBlock == 39);
static_assert(sizeof(SceneOctreeLink) == 24 && GKFreeList<SceneOctreeLink>::kNodesPerBlock == 170);
static_assert(sizeof(SceneOctreeEntry) == 160);

namespace {

// Positions inside the root are 29-bit fractions of its size: bit 28 picks the half of the root,
// bit 27 the half of that half, and so on down.
constexpr uint32_t kQuantMax = (1u << 29) - 1;
constexpr int kTopBit = 28;

// NaN fails both comparisons and so counts as outside.
bool WithinLimits(float v) { return v >= -SceneOctree::kMaxCoordinate && v <= SceneOctree::kMaxCoordinate; }

SceneOctreeLink* NewLink(SceneOctreeEntry* entry) {
  auto* link = static_cast<SceneOctreeLink*>(GKFreeList<SceneOctreeLink>::Allocate());
  link->prev = link->next = nullptr;
  link->entry = entry;
  return link;
}

// The list is a ring through the node's own head, so both neighbours exist even for the first or
// last link and no end case is needed.
void Unlink(SceneOctreeLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  GKFreeList<SceneOctreeLink>::Release(link);
}

// The next stamp; 0 is kept for entries that no query has seen.
int32_t NextStamp(int32_t stamp) {
  // The step is unsigned because signed overflow is undefined; a stamp of -1 would wrap to 0 and
  // becomes 1 instead.
  const auto next = static_cast<int32_t>(static_cast<uint32_t>(stamp) + 1u);
  return next == 0 ? 1 : next;
}

// The cube [corner, corner + size] meets the box [c - r, c + r] on every axis.
bool Overlaps(const double* corner, double size, const Float3& c, float r) {
  const float centre[3] = {c.x, c.y, c.z};
  for (int a = 0; a < 3; ++a) {
    if (!(corner[a] <= double(centre[a]) + r && corner[a] + size >= double(centre[a]) - r)) return false;
  }
  return true;
}

}  // namespace

std::vector<SceneOctreeEntry*>& OctreeResults() {
  // A function-local static is built on first call, so static initialisers elsewhere can use it in
  // whatever order they run.
  static std::vector<SceneOctreeEntry*> results = [] {
    std::vector<SceneOctreeEntry*> v;
    v.reserve(256);
    return v;
  }();
  return results;
}

void InitOctreeResults() {
  std::vector<SceneOctreeEntry*>& results = OctreeResults();
  results.clear();
  if (results.capacity() < 256) results.reserve(256);
}

// Made before the program's entry, as the shared result array is everywhere.
[[maybe_unused]] static const bool s_octreeResultsMade = (InitOctreeResults(), true);

SceneOctreeNode* SceneOctree::NewNode(SceneOctreeNode* parent) {
  auto* node = static_cast<SceneOctreeNode*>(GKFreeList<SceneOctreeNode>::Allocate());
  for (SceneOctreeNode*& c : node->child) c = nullptr;
  node->parent = parent;
  // A head that points at itself is the empty list that HasLinks tests for. The node count is left
  // to the caller, as this function is static.
  node->links.prev = node->links.next = &node->links;
  node->links.entry = nullptr;
  node->childcount = 0;
  return node;
}

void SceneOctree::FreeNode(SceneOctreeNode* node) { GKFreeList<SceneOctreeNode>::Release(node); }

SceneOctree::SceneOctree() : m_root(NewNode(nullptr)) {}

SceneOctree::~SceneOctree() { Clear(); }

void SceneOctree::Fit(const Float3& p) {
  // Points the tree can never hold are left alone; this also bounds the loops.
  if (!WithinLimits(p.x) || !WithinLimits(p.y) || !WithinLimits(p.z)) return;
  // Grows towards the negative side: the origin drops by the old size, so the old root becomes the
  // upper half on all axes, child 7. From origin 0 and size 62.625, a point at x = -10 gives
  // origin -62.625 and size 125.25. A root without children needs no new parent, since no child's
  // place depends on its size.
  while (m_origin > p.x || m_origin > p.y || m_origin > p.z) {
    if (m_root->childcount > 0) {
      SceneOctreeNode* top = NewNode(nullptr);
      top->child[7] = m_root;
      top->childcount = 1;
      m_root->parent = top;
      m_root = top;
      ++m_nodecount;
    }
    m_origin -= m_size;
    m_size *= 2;
  }
  // Grows towards the positive side with the origin fixed, so the old root becomes child 0. The
  // far face is outside the cube, hence >=.
  while (p.x >= m_origin + m_size || p.y >= m_origin + m_size || p.z >= m_origin + m_size) {
    if (m_root->childcount > 0) {
      SceneOctreeNode* top = NewNode(nullptr);
      top->child[0] = m_root;
      top->childcount = 1;
      m_root->parent = top;
      m_root = top;
      ++m_nodecount;
    }
    m_size *= 2;
  }
}

SceneOctreeNode* SceneOctree::Locate(const Float3& point, float entrySize, double* cellCorner, double* cellEdge) {
  const float p[3] = {point.x, point.y, point.z};
  uint32_t q[3];
  for (int a = 0; a < 3; ++a) {
    const double v = (double(p[a]) - m_origin) / m_size * double(1u << 29);
    // A point outside the root, or NaN, takes the last cell instead of an undefined cast. With
    // origin 0 and size 62.625, x = 40 is the fraction 0.639, whose leading bits 1, 0, 1 lead to
    // the cell from 39.14 to 46.97.
    q[a] = (v >= 0 && v < double(kQuantMax)) ? static_cast<uint32_t>(v) : kQuantMax;
    cellCorner[a] = m_origin;
  }
  SceneOctreeNode* node = m_root;
  double edge = m_size;
  int bit = kTopBit;
  // Goes down while the child would still be larger than the entry and than the minimum cell. From
  // 62.625 an entry of size 10 stops at edge 15.65625, and one of size 0 at 7.828125, as the next
  // half is below 7.7.
  while (entrySize < edge / 2 && edge / 2 > m_mincellsize && bit >= 0) {
    const uint32_t bx = (q[0] >> bit) & 1, by = (q[1] >> bit) & 1, bz = (q[2] >> bit) & 1;
    const int index = static_cast<int>(bx | by << 1 | bz << 2);
    // A reference to the parent's slot, so a new node is hooked in by the assignment below.
    SceneOctreeNode*& child = node->child[index];
    if (!child) {
      child = NewNode(node);
      ++node->childcount;
      ++m_nodecount;
    }
    edge /= 2;
    cellCorner[0] += bx ? edge : 0;
    cellCorner[1] += by ? edge : 0;
    cellCorner[2] += bz ? edge : 0;
    node = child;
    --bit;
  }
  *cellEdge = edge;
  return node;
}

void SceneOctree::Link(SceneOctreeNode* cell, SceneOctreeEntry* entry, int index) {
  SceneOctreeLink* link = NewLink(entry);
  link->next = &cell->links;
  link->prev = cell->links.prev;
  cell->links.prev->next = link;
  cell->links.prev = link;
  entry->cells[index] = cell;
  entry->links[index] = link;
}

int SceneOctree::Insert(SceneOctreeEntry* entry) {
  if (!entry || !entry->object) return 0;
  // Filing twice would leave the first links behind in their cells.
  for (SceneOctreeNode* cell : entry->cells) {
    if (!cell) continue;
    Remove(entry);
    break;
  }
  if (!m_root) {  // a cleared tree starts a new life
    // The same starting cube as the member initialisers; Clear leaves the old size and origin in
    // place, so they must be reset with the new root.
    m_root = NewNode(nullptr);
    m_size = 62.625f;
    m_origin = 0;
    m_nodecount = 1;
  }
  const GK3DObject* object = entry->object;
  // A negative radius files as a point, so the object stays inside its block.
  const float radius = object->m_radius > 0 ? object->m_radius : 0.0f;
  entry->size = 2 * radius;
  m_stamp = NextStamp(m_stamp);
  const Float3 corner{object->m_pos.x - radius, object->m_pos.y - radius, object->m_pos.z - radius};
  if (!WithinLimits(corner.x) || !WithinLimits(corner.y) || !WithinLimits(corner.z)) {
    LogPrintfLevel(g_game_log, 3, "octree warning: worldpos %f,%f,%f   point %f,%f,%f\n", object->m_pos.x,
                   object->m_pos.y, object->m_pos.z, corner.x, corner.y, corner.z);
    entry->ClearCells();
    return 0;
  }
  ++m_insertcount;
  Fit(corner);
  // The root also grows over the far corner, so that even an object larger
  // than the tree gets cells larger than itself and every query finds it.
  Fit(Float3{corner.x + entry->size, corner.y + entry->size, corner.z + entry->size});
  double cellCorner[3], edge;
  SceneOctreeNode* first = Locate(corner, entry->size, cellCorner, &edge);
  for (int a = 0; a < 3; ++a) entry->corner[a] = static_cast<float>(cellCorner[a]);
  entry->edge = static_cast<float>(edge);
  Link(first, entry, 0);
  const float e = entry->edge;
  // Bits of i step one cell edge along x, y and z: i = 5 moves x and z. A box of size 10 starting
  // at x = 12 lies in the cell 0 to 15.65625 and reaches 22, which the next cell covers.
  for (int i = 1; i < 8; ++i) {
    const Float3 point{corner.x + ((i & 1) ? e : 0), corner.y + ((i & 2) ? e : 0), corner.z + ((i & 4) ? e : 0)};
    // Fit must come before Locate, which measures against the current origin and size. It may put
    // a new root on top, but existing nodes stay where they are, so cells already linked remain
    // valid.
    Fit(point);
    double unusedCorner[3], unusedEdge;
    Link(Locate(point, entry->size, unusedCorner, &unusedEdge), entry, i);
  }
  return 1;
}

void SceneOctree::Remove(SceneOctreeEntry* entry) {
  if (!entry) return;
  ++m_removecount;
  for (int i = 0; i < 8; ++i) {
    SceneOctreeNode* cell = entry->cells[i];
    if (!cell) continue;
    if (entry->links[i]) Unlink(entry->links[i]);
    // Climbs from the emptied cell, freeing each ancestor that is left with neither links nor
    // children; the root has no parent and survives. A cell that a later slot still uses holds
    // that slot's link, so it cannot be freed early.
    while (!cell->HasLinks() && cell->childcount == 0 && cell->parent) {
      SceneOctreeNode* parent = cell->parent;
      for (SceneOctreeNode*& c : parent->child) {
        if (c == cell) c = nullptr;
      }
      --parent->childcount;
      --m_nodecount;
      FreeNode(cell);
      cell = parent;
    }
    entry->cells[i] = nullptr;
    entry->links[i] = nullptr;
  }
}

bool SceneOctree::Update(SceneOctreeEntry* entry) {
  if (!entry || !entry->object) return false;
  const GK3DObject* object = entry->object;
  const float radius = object->m_radius > 0 ? object->m_radius : 0.0f;
  const float corner[3] = {object->m_pos.x - radius, object->m_pos.y - radius, object->m_pos.z - radius};
  // An entry without a first cell is not filed and goes straight to refiling. The range is half
  // open like the cells: with a cell from 0 to 15.65625, a corner at 15 stays and one at 15.65625
  // moves on.
  bool inside = entry->cells[0] != nullptr;
  for (int a = 0; a < 3 && inside; ++a)
    inside = entry->corner[a] <= corner[a] && corner[a] < entry->corner[a] + entry->edge;
  if (inside) return false;
  Remove(entry);
  Insert(entry);
  return true;
}

int SceneOctree::Visit(const SceneOctreeNode* node, const double* corner, double size, const Float3& centre,
                       float radius, float maxDistance) {
  int count = 0;
  std::vector<SceneOctreeEntry*>& results = OctreeResults();
  for (const SceneOctreeLink* link = node->links.next; link != &node->links; link = link->next) {
    SceneOctreeEntry* entry = link->entry;
    if (entry->stamp == m_stamp) continue;
    // Stamped before the tests, so a rejected entry is not measured again through its other links.
    entry->stamp = m_stamp;
    const GK3DObject* object = entry->object;
    if (!object) continue;
    const float d2 = LengthSquared(centre - object->m_pos);
    // Spheres that just touch are kept: radii 2 and 3 give a reach of 5, and a squared distance of
    // 25 passes.
    const float reach = object->m_radius + radius;
    if (d2 > reach * reach) continue;
    if (maxDistance > 0 && d2 > maxDistance * maxDistance) continue;
    results.push_back(entry);
    ++count;
  }
  if (node->childcount == 0) return count;
  const double half = size / 2;
  for (int i = 0; i < 8; ++i) {
    const SceneOctreeNode* child = node->child[i];
    if (!child) continue;
    const double c[3] = {corner[0] + ((i & 1) ? half : 0), corner[1] + ((i & 2) ? half : 0),
                         corner[2] + ((i & 4) ? half : 0)};
    // Cells are tested at their exact size although objects stick out of them, because the object
    // is also linked in the neighbouring cells it reaches into.
    if (Overlaps(c, half, centre, radius)) count += Visit(child, c, half, centre, radius, maxDistance);
  }
  return count;
}

int SceneOctree::QuerySphere(const Float3& centre, float radius, float maxDistance) {
  m_stamp = NextStamp(m_stamp);
  if (!m_root) return 0;
  const double corner[3] = {m_origin, m_origin, m_origin};
  if (!Overlaps(corner, m_size, centre, radius)) return 0;
  return Visit(m_root, corner, m_size, centre, radius, maxDistance);
}

void SceneOctree::FreeLinks(SceneOctreeNode* node) {
  SceneOctreeLink* link = node->links.next;
  while (link != &node->links) {
    // Read before the release, after which the link's memory belongs to the pool.
    SceneOctreeLink* next = link->next;
    // The entry forgets this cell, so a later Remove does not reach freed links.
    SceneOctreeEntry* entry = link->entry;
    for (int i = 0; i < 8; ++i) {
      if (entry->links[i] != link) continue;
      entry->cells[i] = nullptr;
      entry->links[i] = nullptr;
    }
    GKFreeList<SceneOctreeLink>::Release(link);
    link = next;
  }
  node->links.prev = node->links.next = &node->links;
}

// Children go before their parent. The caller's pointer to this node and its child count are not
// touched, so FreeChildren resets both.
void SceneOctree::FreeSubtree(SceneOctreeNode* node) {
  for (SceneOctreeNode* child : node->child) {
    if (child) FreeSubtree(child);
  }
  FreeLinks(node);
  FreeNode(node);
  --m_nodecount;
}

void SceneOctree::FreeChildren(SceneOctreeNode* node) {
  if (!node) return;
  for (SceneOctreeNode*& child : node->child) {
    if (!child) continue;
    FreeSubtree(child);
    child = nullptr;
  }
  node->childcount = 0;
}

void SceneOctree::Clear() {
  // A second call finds no root and does nothing, so the destructor may follow an explicit Clear.
  if (!m_root) return;
  FreeChildren(m_root);
  FreeLinks(m_root);
  FreeNode(m_root);
  m_root = nullptr;
  m_nodecount = 0;
}
