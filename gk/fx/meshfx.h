#pragma once
// Effects that a mesh declares in the descriptions of its sub-objects
// ("Type = 4 ; Effect = name ; Scale = s ; TimeOffset = t ;"), run as
// children of the mesh object at the sub-objects' places.
#include <cstdint>
#include <string>
#include <string_view>

class GKMeshObject;

// What one description declares. Keys, "=" and values are separate tokens
// (blanks, tabs, line ends and ";" separate them); an unknown token skips
// the text up to the next ";".
struct MeshEffectMarker {
  bool hasType = false;
  int32_t type = -1;
  std::string effect;  // empty: the sub-object's own name
  float scale = 1.0f;
  float timeOffset = 0;  // repeated keys add up
};

// The longest effect name a description gives; longer names are cut.
constexpr size_t kMeshEffectNameLimit = 255;

MeshEffectMarker ParseMeshEffectMarker(std::string_view description);

// Adds the declared effects as children of the mesh object; nothing for a
// null object or one without a mesh. Sub-objects without a description,
// with their flag word set, or whose description starts with a digit are
// passed over; a description without a type is reported and skipped.
void AttachMeshEffects(GKMeshObject* meshObject);
