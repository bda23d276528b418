#pragma once
// The render core's one flare list. Flare sprites (the glints of effects and
// of sector backgrounds) are not drawn one by one: their owners add each
// flare here, it joins the group of its material (a sprite primitive of up
// to 256 flares), and a scene pass draws every group with one call per
// material. While the background list draws, flares are drawn at once
// instead (the immediate flag). Game thread only.
#include <cstdint>
#include <map>
#include <memory>

#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"
#include "include/gkprimitive.h"

struct SuperMaterial;

class AllFlares : public GKObject {
 public:
  static constexpr int32_t kGroupSize = 256;

  AllFlares() = default;
  AllFlares(const AllFlares&) = delete;
  AllFlares& operator=(const AllFlares&) = delete;
  // Lets go of the groups and of the material references they took.
  ~AllFlares() override;

  // The one list is never copied: the object itself.
  GKObject* Clone() override { return this; }
  // Empties every group (the groups stay); dt is not used.
  void Update(float dt) override;
  // Draws every non-empty group, in material-address order; the counts stay.
  void Render(GKGL* gl, int pass) override;

  // Adds one flare to its material's group, drawing a full group first; with
  // the immediate flag set the flare is drawn at once and joins no group.
  void AddFlare(GKGL* gl, SuperMaterial* material, const Float3& position, float size, const float colour[4],
                float rotation);

  // One material's sprites, with their arrays allocated once.
  struct Group {
    GKPrimitive primitive;
    // Set when the group holds a reference on a named material.
    bool heldReference = false;
    std::unique_ptr<float[]> positions;
    std::unique_ptr<float[]> colours;
    std::unique_ptr<float[]> sizes;
    std::unique_ptr<float[]> rotations;
  };
  // The group of a material, made (and the material referenced when named).
  Group& NewGroup(SuperMaterial* material);

  const std::map<SuperMaterial*, Group>& Groups() const { return m_groups; }
  int32_t m_immediate = 0;

 private:
  static void DrawGroup(GKGL* gl, GKPrimitive& primitive);
  std::map<SuperMaterial*, Group> m_groups;
};
