#pragma once
// The octree of world objects: a loose octree over a cube that grows by
// doubling. Each object sits at the depth where a cell is larger than the
// object (plus a margin for its speed), listed in the cell of its lower
// corner and the seven cells toward its upper corners, so that eight cells of
// one level cover its box. Inserting an object pairs it with the objects of
// the cells it passes and covers, which keeps the candidate collision pairs
// of the collision pass up to date; the tree also answers sphere and segment
// queries.
//
// The tree is changed and searched under its one lock, a recursive mutex that
// callers of QueryCylinder take themselves.
#include <cstdint>
#include <mutex>
#include <vector>

#include "gk/gkfreelist.h"
#include "gk/gkvector.h"
#include "objectengine/octreepairs.h"

class Object;
struct OctreeEntry;
struct SweptSphereQuery;

// One place of an entry in a node's list.
struct OctreeLink {
  OctreeEntry* entry = nullptr;  // null: a place left by an entry
  int32_t category = 0;          // the object's category when listed, kOctreeNoPairs if none pairs
  int32_t slot = 0;              // which of the entry's eight places this is
};

// Categories 0 to 11 may pair; every other one is counted as this.
constexpr int kOctreeNoPairs = 12;

struct OctreeNode : GKPooled<OctreeNode> {
  // What a descent reads of every node it passes comes first, so that it
  // reads two lines of a node rather than three or four.
  // The entries, in the order they were listed, side by side so that an
  // insert reads a cell's entries without following a link for each. An
  // entry that leaves leaves a hole, until the holes are half the list.
  std::vector<OctreeLink> links;
  uint32_t holes = 0;
  int32_t pairStamp = 0;  // the last insert that paired with this node's entries
  // The categories listed here as bits: a newcomer that cannot pair with
  // any of them skips the list, so that a crowd of objects in one cell that
  // never pair costs no search.
  uint32_t categories = 0;
  int32_t childCount = 0;
  // Child i is the upper half in x when bit 0 of i is set, in y for bit 1,
  // in z for bit 2.
  OctreeNode* children[8] = {};
  OctreeNode* parent = nullptr;
  // The entries listed here by category, which keep the bits above.
  int32_t categoryCounts[kOctreeNoPairs + 1] = {};

  bool Empty() const { return links.size() == holes; }
};

// One object's place in the tree; the object keeps it.
struct OctreeEntry {
  Object* object = nullptr;
  // What the octree and the collision pass read of every entry they pass
  // comes first, with the object. The last insert that paired another
  // entry with this one:
  int32_t pairedStamp = 0;
  // The move of another entry that found this one among its pairs, and at
  // which place of its list:
  int32_t moveStamp = 0;
  uint32_t moveSlot = 0;
  // The collision pass that last copied the object for its workers, and
  // where the copy is:
  int32_t dealtStamp = 0;
  uint32_t dealtSlot = 0;
  OctreeNode* nodes[8] = {};  // null while not in the tree
  uint32_t listPositions[8] = {};  // the places in those nodes' lists
  float extent = 0;  // twice the radius at the last insert
  // The cube of the node holding the lower corner.
  Float3 cellMin;
  float cellSize = 0;
  int32_t queryStamp = 0;
  uint8_t isLocal = 0;
  // The keys of the pairs the entry is in, with some of pairs that went
  // with the other object, and how many of them are live (OctreePairTable).
  std::vector<uint64_t> pairKeys;
  int32_t livePairs = 0;
};

// An axis-aligned cube by its centre and half edge.
struct OctreeBox {
  Float3 centre;
  float halfEdge = 0;
};

class octree {
 public:
  octree();
  ~octree();
  octree(const octree&) = delete;
  octree& operator=(const octree&) = delete;

  // Adds the entry and its new candidate pairs; false (logged) when the
  // object's box reaches beyond 1e7 or is not a number.
  bool Insert(OctreeEntry* entry);
  // Takes the entry out with every pair it is in, and prunes the nodes left
  // empty; 1.
  int Remove(OctreeEntry* entry);
  // Re-inserts an object whose lower corner left its recorded cell, or whose
  // grown radius reaches past the cells it is listed in.
  void UpdateObject(OctreeEntry* entry);
  // Whether the entry's object still lies in the cells it is listed in, so
  // that UpdateObject would leave it: reads the entry and its object only.
  static bool StillFits(const OctreeEntry& entry);
  // Asks for what a move of the entry reads first (the keys of its pairs,
  // its nodes), so that a caller with several moves to make can have the
  // next one's memory come in while it makes this one.
  static void PrefetchMove(const OctreeEntry& entry);

  // A type filter of -1 takes every object; otherwise the object's generic
  // type must be the filter without bit 15, and with bit 15 set the object's
  // class id must have bit 15 too. A category filter of -1 takes every
  // object, otherwise it must be the object's category.
  // Appends the objects within the sphere (each once) and counts them.
  int QuerySphere(std::vector<Object*>& list, const Float3& centre, float radius, int32_t typeFilter);
  // Appends the objects within the capped cylinder around the segment.
  int QuerySegment(std::vector<Object*>& list, const Float3& start, const Float3& end, float radius, int32_t typeFilter,
                   int32_t categoryFilter);
  // The recursive part of the cylinder queries: the caller holds the lock,
  // has advanced the stamp, built the cylinder with MakeSweptSphere and
  // starts at the root with RootBox().
  int QueryCylinder(OctreeNode* node, std::vector<Object*>& list, const SweptSphereQuery& cylinder,
                    const OctreeBox& box, int32_t typeFilter, int32_t categoryFilter);
  OctreeBox RootBox() const { return {{origin + size / 2, origin + size / 2, origin + size / 2}, size / 2}; }
  // Advances the stamp and returns it.
  int32_t NextStamp();

  std::recursive_mutex& GetLock() { return m_lock; }
  bool Contains(const OctreeEntry* entry) const { return entry && entry->nodes[0]; }
  size_t EntryCount() const { return m_entryCount; }
  // Counts every change of the pair sets, so that a walk over them can tell
  // when its iterator may have gone.
  uint64_t PairEdits() const { return m_pairEdits; }

  OctreeNode* root = nullptr;
  float size = 62.625f;
  float origin = 0;
  float minCellSize = 7.7f;
  int32_t nodeCount = 1;
  // Each candidate pair once, with both of its entries (which makes a set
  // of mirrored pairs needless).
  OctreePairTable pairs;
  int32_t stamp = 0;
  int32_t pairsErased = 0;
  int32_t pairsAdded = 0;
  int32_t pairsPresent = 0;
  int32_t mirrorsMissing = 0;
  int32_t inserts = 0;
  int32_t removals = 0;

 private:
  struct Cell {
    uint32_t index[3];
  };
  Cell CellOf(const Float3& point) const;
  // Which child of a node at this depth holds the cell.
  static int ChildIndex(const Cell& cell, int depth);
  void Grow(const Float3& point);
  bool Place(OctreeEntry* entry);
  void Move(OctreeEntry* entry);
  // Where the pair is among the pairs the moving entry was in (other being
  // its other entry, marked by this move), or kNotKept.
  uint32_t FindOld(const OctreeEntry* other, const OctreePair& pair) const;
  // Whether a descent for an entry of this size stops at a node of this
  // depth, whose children's edge is half: Descend and PrefetchPaths agree.
  bool DescentEnds(float depthSize, float half, int depth) const;
  OctreeNode* Descend(const Float3& point, float depthSize, bool record, OctreeEntry* entry);
  // Asks for the nodes and lists Descend would pass on its ways to the
  // points, as far as they exist, changing nothing.
  void PrefetchPaths(const Float3* points, int count, float depthSize) const;
  void PairWithNode(OctreeEntry* entry, OctreeNode* node);
  void PairWithSubtree(OctreeEntry* entry, OctreeNode* node);
  void AddPair(OctreeEntry* first, OctreeEntry* second);
  void List(OctreeEntry* entry, int slot, OctreeNode* node);
  void Unlist(OctreeEntry* entry, int slot);
  void UnlistAll(OctreeEntry* entry);
  static void Compact(OctreeNode* node);
  int Collect(OctreeNode* node, const Float3& lower, float edge, std::vector<Object*>& list, const Float3& centre,
              float radius, int32_t typeFilter);
  static void FreeSubtree(OctreeNode* node);

  std::recursive_mutex m_lock;
  size_t m_entryCount = 0;
  uint64_t m_pairEdits = 0;
  // While an entry moves: the pairs it was in, whether each comes back, and
  // the pairs its new cells give, which are added once the others are gone.
  static constexpr uint32_t kNotKept = UINT32_MAX;
  struct MovedPair {
    OctreePair pair;
    uint32_t old = kNotKept;  // the same pair among the old ones
    uint64_t key = 0;         // set for a pair that is not among them
  };
  // The lists of nodes that were pruned, emptied, for the nodes made next.
  std::vector<std::vector<OctreeLink>> m_spareLinks;
  bool m_moving = false;
  int32_t m_moveStamp = 0;
  std::vector<std::pair<uint64_t, OctreePair>> m_takenPairs;
  std::vector<std::pair<uint64_t, OctreePair>> m_oldPairs;
  enum : uint8_t { kDropped, kPending, kKept };
  std::vector<uint8_t> m_oldState;
  std::vector<MovedPair> m_newPairs;
};
