#pragma once
// A beam weapon: for its short lifetime a straight textured strip from its
// position along its nose, "Length" units long. A local beam is cut short
// when it is made at the first object on its path; it collides as a swept
// line of its length, keeps only the nearest object it touched, and at its
// next step places an impact explosion there and applies the weapon hit to
// that object. The strip fades as the lifetime runs out.
//
// Its state is the networked object's followed by its length (a float in
// context 20).
#include <cstdint>
#include <string>

#include "objects/stdweapon.h"

class GKTexturedLine;
struct SuperMaterial;

class Beamer : public StdWeapon {
 public:
  explicit Beamer(const ParameterMap& params);
  // Destroys the strip and lets go of the material and the object hit.
  ~Beamer() override;

  // A local beam is cut to the first object on its path, plus 2.
  void SetTrajectory(const _object* record) override;
  Object* Clone() override;
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  void Simulate() override;
  void Predict() override;
  void WriteState(EncodeBuffer* buffer) override;
  // A length the state does not hold whole, or that is not a finite
  // length, leaves the length as it was (logged).
  void ReadState(EncodeBuffer* buffer) override;
  // During the collision pass only the nearest touch is kept.
  void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                   const Float3* point) override;
  void LoadParameters(const ParameterMap& params) override;

  // The ship a local beam is fired from, told before the beam enters the
  // world: the beam is cut again at the first object on its path other
  // than that ship, so that a muzzle inside the ship's own hull does not
  // stop it there. Nothing for a remote beam or without a ship.
  void FiredFrom(Object* ship);

  // The swept line spans the beam's length instead of its last step.
  void UpdateBeamShape();
  // The end of every step: the shape, the fading, and the hit recorded in
  // the collision pass.
  void UpdateBeam();

  GKTexturedLine* m_beamLine = nullptr;  // owned, while in the world
  SuperMaterial* m_beamMaterial = nullptr;
  std::string m_beamTexture;
  int32_t m_hitExplosionClassId = 0xFFFF;
  float m_initialTimeOut = 0;
  int32_t m_hitFlag = 0;
  int32_t m_hitTime = 0;
  Float3 m_hitPoint;
  Float3 m_hitNormal;
  float m_hitDist2 = -1;
  float m_length = 500;
  Object* m_hitObject = nullptr;  // one reference

 protected:
  // The length, the impact class and the texture; no hit, no strip, no
  // material, no mass.
  Beamer(const Beamer& prototype);

 private:
  void ReadBeamParameters(const ParameterMap& params, float defaultLength);
  void ApplyHit();
  // From the whole reach: cut at the first object along the nose other
  // than skip, plus 2.
  void CutAtFirstHit(Object* skip);

  float m_reach = 500;  // the length before the cut
};
