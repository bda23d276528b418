#pragma once
// A fence: a textured beam from a start point to an end point. It stands
// alone, or hangs on one object (its far end, given in that object's frame,
// moves with it), or spans two objects (its start snaps to the point of the
// second object's collision model nearest to the far end). Without anchors
// it is a fixed object that is stepped only while it moves; it never
// collides and sends no drift updates.
//
// Anchor 1 is held in the parent field with one reference, but the fence
// is not among its children: the anchor's removal does not take the fence
// with it, and the collision pass never pairs the two.
//
// Its state, in place of the networked object's: the engine time (context
// 16), the position and the end point (three floats each, context 22), one
// raw bit for anchor 1; with it anchor 1's owner and serial (two bytes each,
// contexts 7 and 8) and one raw bit for anchor 2, with it anchor 2's owner
// and serial likewise. Velocity and orientation are not carried.
#include <string>

#include "objects/fixedobject.h"

class GKTexturedLine;
struct SuperMaterial;

class BeamFence : public FixedObject {
 public:
  explicit BeamFence(const ParameterMap& params);
  // Deletes the line and lets go of both anchors.
  ~BeamFence() override;

  Object* Clone() override;
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  void Simulate() override;
  void Predict() override;
  void WriteState(EncodeBuffer* buffer) override;
  // A state cut short changes nothing (logged).
  void ReadState(EncodeBuffer* buffer) override;
  void LoadParameters(const ParameterMap& params) override;

  // The far end follows anchor 1, the start anchor 2 (or the fence's own
  // position), and the line is laid between them.
  void UpdateAnchored();

  // Anchor 1 is the object in the parent field; null takes it off.
  void SetAnchor1(Object* anchor);
  void SetAnchor2(Object* anchor);
  Object* Anchor1() const { return parent; }

  GKTexturedLine* m_line = nullptr;  // owned, while in the world
  SuperMaterial* m_material = nullptr;
  std::string m_beamTexture;
  Float3 m_endPoint;  // in anchor 1's frame when anchored, else in the world
  Float3 m_endWorld;
  ObjectKey m_anchor1Key = 0;
  int32_t m_hasAnchor1 = 0;
  ObjectKey m_anchor2Key = 0;
  int32_t m_hasAnchor2 = 0;
  Object* m_anchor2 = nullptr;  // one reference

 protected:
  // No anchors, no line, no material, no mass.
  BeamFence(const BeamFence& prototype);

 private:
  // The fence hangs on an anchor again: it is stepped even if its motion
  // check took it out of the engine's steps.
  void RejoinSteps();
};

// Makes an object of the named fence class from start to end, anchored to
// anchor 1 (end then in its frame) and anchor 2 when given, and adds it to
// the world as networked. Null when the class is unknown, makes nothing,
// or does not make fences (what it made is let go, never added).
Object* CreateBeamObject(const char* className, const Float3& start, const Float3& end, Object* anchor1,
                         Object* anchor2);

// The static fence object made before the program's entry: a plain object
// with its flag word 0.
class FenceObject : public Object {
 public:
  FenceObject() = default;
  int32_t m_flags = 0;
};
FenceObject& TheFenceObject();
