#pragma once
// Mesh-object particles: each particle is a mesh object of its own, picked
// at random from an "ObjectList", posted on the scene list and tumbling as
// it flies; the group moves, turns and scales them and deletes them at the
// end of their life.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxparticlegroup.h"
#include "gk/gkvector.h"

class GKMeshObject;

struct MeshParticleInfo {
  GKMeshObject* mesh = nullptr;  // owned
  Float3 position;
  Float3 velocity;
  Float3 damping;
  Float3 spin;  // rotation vector per second
  float age = 0;
  float scale = 1;
  int32_t stamp = 0;
  size_t built = 0;  // what the mesh's effects drew from the group's budget
};

class FXMeshObjectParticles : public FXParticleGroup {
 public:
  explicit FXMeshObjectParticles(const FXDefinition& definition);
  ~FXMeshObjectParticles() override;

  void Update(float dt) override;
  // Nothing: the mesh objects draw themselves from the scene list.
  void Render(GKGL* /*gl*/, int /*pass*/) override {}
  void AddParticle(const Float3* position, const Float3* velocity, const Float3* inheritedVelocity, float scale,
                   float age) override;
  void ClearParticles() override;

  // The rows of the object list: a mesh's registry name and the file to load
  // it from (empty when the row has no second word). Copied, so that the
  // database may be reloaded under the group.
  std::vector<std::pair<std::string, std::string>> m_objects;
  MeshParticleInfo* m_pinfo = nullptr;
  float m_maxSpin = 0;
  FXSizeCurve m_size;
  float m_velocityDamper = 0;

 private:
  // Takes the mesh object of slot i off the scene and deletes it.
  void DropMesh(int32_t i);
};
