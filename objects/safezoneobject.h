#pragma once
// A defined zone that shows its box: eight corner markers (copies of the
// zone's mesh object) and twelve textured edges between them, posted on the
// scene list while the zone is in the world. The frame follows the box
// around the zone's position; the zone's orientation is not applied.
//
// The prototype owns the frame's material (white, with the class's
// "BeamTexture"); its copies share it, each holding a reference. A zone
// whose mesh object has no geometry, or that has no material, shows
// nothing.
//
// A spawn zone is a safe zone that takes no proximity calls.
#include <array>

#include "objects/stdzoneobject.h"

class GKMeshObject;
class GKTexturedLine;
struct SuperMaterial;

class SafeZoneObject : public StdZoneObject {
 public:
  explicit SafeZoneObject(const ParameterMap& params);
  // Takes the frame down and lets go of the material.
  ~SafeZoneObject() override;

  Object* Clone() override;
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  // The prototype also takes the new "BeamTexture".
  void LoadParameters(const ParameterMap& params) override;
  void OnEnter(Object* ship) override;
  void OnLeave(Object* ship) override;
  void ZoneSwitch(void* data, int on) override;

  std::array<GKMeshObject*, 8> corners{};   // owned, while in the world
  std::array<GKTexturedLine*, 12> edges{};  // owned, while in the world
  SuperMaterial* material = nullptr;        // one reference
  uint8_t sharesMaterial = 0;               // the prototype's material

 protected:
  SafeZoneObject(const SafeZoneObject& prototype);

 private:
  void ReadBeamTexture(const ParameterMap& params);
  void BuildFrame();
  void TakeDownFrame();
};

class SpawnZoneObject : public SafeZoneObject {
 public:
  // Made from the parameters as a safe zone, then kept out of the
  // proximity pass.
  explicit SpawnZoneObject(const ParameterMap& params);

  Object* Clone() override;

 protected:
  SpawnZoneObject(const SpawnZoneObject& prototype) : SafeZoneObject(prototype) {}
};

// The frame's material flags and the width of its edges.
constexpr uint32_t kZoneFrameMaterialFlags = 3;
constexpr float kZoneFrameLineWidth = 0.7f;
