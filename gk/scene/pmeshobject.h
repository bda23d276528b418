#pragma once
// The scene object of a mesh with a progressive part: besides choosing a
// level-of-detail mesh it tells its progressive mesh each frame how much
// geometric error the object's distance allows, and the progressive mesh
// refines or coarsens itself. It cannot be twinned or re-instanced.
#include <cstdint>

#include "gk/scene/gkmeshobject.h"
#include "gk/scene/gkpmesh.h"

// The render core's detail tables, indexed 0 to 19 (clamped): the error
// scale 10^(8 - 8e/19) and the distance exponent 3 - 3f/19.
float DetailErrorScale(int32_t e);
float DistanceExponent(int32_t f);

class PMeshObject : public GKMeshObject {
 public:
  // Entries as GKMeshObject's (the progressive mesh first, taking over the
  // caller's references); the error steering is on. Without a mesh the
  // object starts empty and steers nothing until BindFirstEntry.
  explicit PMeshObject(GKMesh* pmesh = nullptr, GKMesh* lod1 = nullptr, GKMesh* lod2 = nullptr);
  // Copies the object with its entries; the progressive mesh and the two
  // bias offsets come from the copy's first entry, the flag from other.
  PMeshObject(const PMeshObject& other);

  GKObject* Clone() override;
  // Refused: prints the reason, reports a broken invariant, makes nothing.
  GKMeshObject* CloneInstanced(const char* suffix) override;
  void ReinstanceMeshes(const char* suffix) override;
  float SelectLOD() override;

  // Steers the first entry's mesh (when it is progressive) with that
  // entry's two detail offsets: for an object whose levels were added after
  // it was made, as a copy's are.
  void BindFirstEntry();

  GKPMesh* m_pmesh = nullptr;  // the first entry's mesh (the entry holds the reference)
  int32_t m_distanceBias = 0;
  int32_t m_sceneBias = 0;
  int32_t m_progressive = 1;
};
