#pragma once
// A progressive mesh: the full-detail mesh plus, per level step, records of
// vertex splits that coarsen or refine its parts' index arrays in place.
// The mesh readers reduce it to a plain mesh at a fixed error (Bake).
#include <cstdint>
#include <memory>
#include <vector>

#include "gk/scene/gkmesh.h"

// One vertex split of one part: refining restores the vertex, its faces and
// the indices its collapse changed; coarsening undoes it.
struct SplitRecord {
  struct Face {
    int32_t position;  // where in the index array the face's three indices go
    int32_t a, b, c;
  };
  struct Patch {
    int32_t position;
    int32_t value;  // the index written there when coarsening
  };
  int32_t part = 0;    // index into the part primitives
  int32_t vertex = 0;  // the index written at each patch when refining
  std::vector<Face> faces;
  std::vector<Patch> patches;
};

struct LevelRecord {
  float threshold = 0;
  std::vector<SplitRecord> splits;
};

class GKPMesh : public GKMesh {
 public:
  GKPMesh() { m_progressive = 1; }

  // Builds the part-primitive list: for each part material in order, the
  // primitive of the first opaque part with that material, then that of the
  // first translucent one (each when found). Remembers each primitive's
  // full-detail index count as the bound of later refinements.
  void MatchParts();
  // Moves to the level (clamped to 0 .. number of levels).
  void SetLevel(int32_t target);
  // Moves toward the level whose threshold fits the error, searching from
  // the current level; changes level only for a move of two or more.
  void SetLevelForError(float error);
  // SetLevelForError, then a plain mesh of the current level: each triangle
  // part copied with its own index array, the vertex arrays and attachment
  // records moved over. The caller owns the result; this mesh stays to be
  // released.
  GKMesh* Bake(float error);

  int32_t Level() const { return m_level; }
  // The threshold of the level before the current one; 0 at level 0.
  float GetPrevThreshold() const;

  std::vector<std::unique_ptr<LevelRecord>> m_levels;
  std::vector<SuperMaterial*> m_partmaterials;  // not owned
  std::vector<GKPrimitive*> m_partprims;        // the parts' primitives

 private:
  // False (reported) when the record would write outside the indices.
  bool CheckCoarsen(const SplitRecord& split) const;
  bool CheckRefine(const SplitRecord& split) const;
  void Coarsen(int32_t level);
  void Refine(int32_t level);

  int32_t m_level = 0;
  std::vector<int32_t> m_capacity;  // index count at full detail, per part primitive
};
