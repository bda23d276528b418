#pragma once
// The sphere of stars around the camera of a sector background: a
// camera-facing quad per star on a sphere of the field's radius, sized and
// lit by the star's magnitude and blended additively. The stars come from a
// catalogue file, or, when there is none, from the engine's random source
// seeded with the sector, so a sector always shows the same sky.
#include <cstdint>

#include "gk/scene/gkobject.h"

class StarMesh;
struct GKPrimitive;
struct SuperMaterial;

constexpr int32_t kMaxStars = 16384;  // 16-bit indices, 4 vertices a star

class StarField : public GKObject {
 public:
  // count is clamped to 0..kMaxStars; catalogue may be null.
  StarField(float radius, int32_t count, const char* catalogue, int32_t seed);
  StarField(const StarField&) = delete;
  StarField& operator=(const StarField&) = delete;
  ~StarField() override;

  GKObject* Clone() override { return nullptr; }
  // Builds the stars when they are not built.
  void Update(float dt) override;
  void Render(GKGL* gl, int pass) override;
  void Draw(GKGL*) override {}
  // Builds the stars and goes on the background list whatever the list.
  void Post(int list) override;
  void Unpost(int list) override;

  void Build();
  void ReleaseStars();

  StarMesh* m_starmesh = nullptr;
  uint32_t m_count = 0;
  float m_radius = 0;
  char* m_catalogue = nullptr;
  int32_t m_seed = 0;
  uint8_t m_built = 0;
  SuperMaterial* m_material = nullptr;  // the mesh owns it once built
  GKPrimitive* m_prim = nullptr;        // likewise

 private:
  // Fills the primitive's arrays from the catalogue or the seed.
  void MakeStars();
};
