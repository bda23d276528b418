#pragma once
// The standard game object: a sounding object with a mesh object for
// drawing, a collision shape, mass and centre of mass, an explosion class,
// radar settings and a skin, all read from its class's parameters. It keeps
// its mesh object in step with its motion, answers the object commands of
// the table in Do, and explodes. Ships, weapons, mines, fixed objects,
// stations, zones, power-ups and fences derive from it.
#include <cstdint>
#include <memory>

#include "objects/linemodel.h"
#include "objects/stdsndobject.h"

class GKMeshObject;

class StdObject : public StdSndObject {
 public:
  explicit StdObject(const ParameterMap& params);
  // Takes the mesh object down and deletes it.
  ~StdObject() override;

  Object* Clone() override;
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  void Simulate() override;
  void Predict() override;
  bool Do(int command, void* data) override;
  // Reads every parameter again; an object in the world places its new mesh
  // object at once.
  void LoadParameters(const ParameterMap& params) override;

  // ---- slot 16 ----
  // The first call stops the object colliding (unless it is kept after
  // exploding); for an object of this client it also spawns the explosion
  // and, unless kept, removes the object. Answers the explosion's serial, 0
  // when nothing was spawned.
  virtual uint16_t Explode(uint32_t flags);
  // Sends the game event that makes an explosion of the class at the
  // object's pose under a new id of the object's owner; answers its serial,
  // 0 without an explosion class or an event client.
  uint16_t SpawnExplosion(uint32_t flags);

  // Places the mesh object where the object is and posts it (or attaches it
  // to the parent's), starting its animation at the object's own offset.
  void PlaceMesh();
  // The mesh object follows the object's state at the start of the step.
  void SyncMesh();
  // Stretches the swept line over the last step.
  void UpdateLineShape();

  uint32_t randSeed = 0;  // 0: owner × 256 + serial
  int32_t explosionClassId = 0xFFFF;
  int32_t exploded = 0;
  int32_t fixedAnimationStart = 0;
  int32_t radarBlip = -1;
  int32_t selectable = 1;
  int32_t occludeRadar = 3;
  float jumpPreventionRange = 3000;
  int32_t keepAfterExplosion = 0;
  int32_t skinIndex = 0;
  std::unique_ptr<LineModel> lineModel;  // shape kind 2 only
  GKMeshObject* mesh = nullptr;          // owned
  uint32_t meshAddType = 0;              // the post list of the mesh object
  // The class names "ReplacementMaterialSuffix": its skin is fixed.
  uint8_t hasMaterialSuffix = 0;

 protected:
  StdObject(const StdObject& prototype);

 private:
  void ReadParameters(const ParameterMap& params);
  void ReadCollisionShape(const ParameterMap& params, const char* meshName);
  // Detaches or unposts the mesh object, gives back the mesh objects of
  // attached objects that hang from it, and deletes it.
  void TakeDownMesh();
  // Shape kind 2 with this object's own line model.
  void MakeLineShape();
};

// The explosion class id of an object whose "Explosion" names no class.
constexpr int32_t kNoExplosionClass = 0xFFFF;
// The game event that spawns an explosion, and where it goes (the server,
// and this client too).
constexpr uint32_t kExplosionEventType = 17;
constexpr uint32_t kExplosionEventDestination = 0xC0000000;

// Object commands of the standard object.
enum StdObjectCommand : int {
  kCmdShow = 1,
  kCmdExplode = 14,
  kCmdRearm = 15,
  kCmdSpawnExplosion = 16,
  kCmdGetMeshObject = 57,
  kCmdGetRadarBlip = 84,
  kCmdSetRadarBlip = 85,
  kCmdGetSelectable = 86,
  kCmdSetSelectable = 87,
  kCmdSetKeepAfterExplosion = 101,
  kCmdGetKeepAfterExplosion = 102,
  kCmdGetExploded = 103,
  kCmdGetOccludeRadar = 104,
  kCmdSetSkin = 116,
  kCmdGetSkin = 117,
  kCmdGetJumpPreventionRange = 121,
};
