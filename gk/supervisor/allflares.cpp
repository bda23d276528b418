/*
 * Batches flares by material, so that those sharing one go out in a single sprite draw. Adding a
 * flare appends to its material's group, rendering draws the groups that hold some, and updating
 * empties them for the next round. In immediate mode a flare skips the groups and is drawn at
 * once.
 */
#include "gk/supervisor/allflares.h"

#include <algorithm>

#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

AllFlares::~AllFlares() {
  for (auto& [material, group] : m_groups) {
    // Only the references the list took go back: an unnamed material
    // belongs to whoever made it and may still be in use there.
    if (group.heldReference && g_supervisor) g_supervisor->ReleaseMaterial(material);
  }
  m_groups.clear();
}

void AllFlares::Update(float /*dt*/) {
  // Groups keep their buffers and material references for reuse. Rendering leaves the counts
  // alone, so repeated passes draw the same flares until this runs.
  for (auto& [material, group] : m_groups) group.primitive.count = 0;
}

void AllFlares::DrawGroup(GKGL* gl, GKPrimitive& primitive) {
  if (!gl) return;
  if (primitive.material) primitive.material->LoadTextures();
  gl->SetMaterial(primitive.material);
  gl->DrawPrimitive(&primitive, 1);
}

void AllFlares::Render(GKGL* gl, int /*pass*/) {
  for (auto& [material, group] : m_groups) {
    if (group.primitive.count != 0) DrawGroup(gl, group.primitive);
  }
}

AllFlares::Group& AllFlares::NewGroup(SuperMaterial* material) {
  auto [it, made] = m_groups.try_emplace(material);
  Group& group = it->second;
  if (!made) return group;
  group.positions = std::make_unique<float[]>(kGroupSize * 3);
  group.colours = std::make_unique<float[]>(kGroupSize * 4);
  group.sizes = std::make_unique<float[]>(kGroupSize);
  group.rotations = std::make_unique<float[]>(kGroupSize);
  if (material && material->name) {
    // One reference for the group, however many flares it gets.
    ++material->references;
    group.heldReference = true;
  }
  GKPrimitive& p = group.primitive;
  p.material = material;
  p.type = kPrimSprites;
  p.count = 0;
  p.positions = group.positions.get();
  p.colours = group.colours.get();
  p.spriteSize = 1.0f;
  p.sizes = group.sizes.get();
  p.rotations = group.rotations.get();
  return group;
}

void AllFlares::AddFlare(GKGL* gl, SuperMaterial* material, const Float3& position, float size, const float colour[4],
                         float rotation) {
  float where[3] = {position.x, position.y, position.z};
  float tint[4] = {colour[0], colour[1], colour[2], colour[3]};
  if (m_immediate) {
    GKPrimitive one;
    one.material = material;
    one.type = kPrimSprites;
    one.count = 1;
    // These pointers lead to locals and parameters, valid only until this call returns.
    one.positions = where;
    one.colours = tint;
    one.spriteSize = 1.0f;
    one.sizes = &size;
    one.rotations = &rotation;
    DrawGroup(gl, one);
    return;
  }
  Group& group = NewGroup(material);
  GKPrimitive& p = group.primitive;
  // A full group is drawn early and refilled from index 0, so its earlier flares reach the screen
  // before the render pass.
  if (p.count >= kGroupSize) {
    DrawGroup(gl, p);
    p.count = 0;
  }
  const int32_t i = p.count;
  // Flare 2 fills colours 8 to 11 and positions 6 to 8.
  std::copy(tint, tint + 4, group.colours.get() + i * 4);
  group.sizes[i] = size;
  std::copy(where, where + 3, group.positions.get() + i * 3);
  group.rotations[i] = rotation;
  p.count = i + 1;
}
