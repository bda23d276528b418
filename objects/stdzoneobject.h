#pragma once
// The base of the defined zone classes: a box in space, half its size along
// each local axis, that notices ships through the engine's proximity pass.
// It never collides and has no mass; its mesh object is not posted.
//
// Which zone a user is in would come from a registry of users' current
// zones; the client keeps none, so a defined zone reports no entries or
// exits of its own (its hooks are there for the classes that keep one).
//
// Its state adds the half size (three floats, contexts 20 and 21) to the
// networked object's.
#include <optional>

#include "objects/stdobject.h"

class FieldReader;
class FieldWriter;

class StdZoneObject : public StdObject {
 public:
  explicit StdZoneObject(const ParameterMap& params);

  // Neither the mesh object nor anything else is posted.
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  void WriteState(EncodeBuffer* buffer) override;
  // The radius stays as it was.
  void ReadState(EncodeBuffer* buffer) override;
  void OnProximity(Object* other, float distanceSquared) override;
  bool Do(int command, void* data) override;
  // A zone in the world moves to the octree cell of its new radius.
  void LoadParameters(const ParameterMap& params) override;

  // ---- slots after Explode ----
  virtual void OnEnter(Object* ship) = 0;
  virtual void OnLeave(Object* ship) = 0;
  // Commands 50 (on) and 51 (off).
  virtual void ZoneSwitch(void* data, int on) = 0;

  // Whether the point lies in the box of those half extents about the
  // zone's position, in the zone's frame.
  bool InBox(const Float3& point, const Float3& half);

  Float3 halfSize;

 protected:
  StdZoneObject(const StdZoneObject& prototype);

 private:
  void SetHalfSize(const Float3& half);
};

// Zone commands.
enum ZoneCommand : int {
  kZoneSetSize = 28,  // 3 floats in: the full size
  kZoneGetSize = 29,  // 3 floats out
  kZoneSwitchOn = 50,
  kZoneSwitchOff = 51,
};

// The size commands every zone answers alike: true when the command is one
// of them. A set gives the new half size in *resized; a null data pointer
// changes and fills nothing.
bool DoZoneSizeCommand(int command, void* data, const Float3& half, std::optional<Float3>* resized);

// The state's half size, when all three values are finite and not negative;
// otherwise false (logged) and nothing is set.
bool ReadZoneHalfSizeState(FieldReader& in, Float3& half);
void WriteZoneHalfSizeState(FieldWriter& out, const Float3& half);
