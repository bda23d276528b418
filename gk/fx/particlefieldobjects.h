#pragma once
// The members of a particle field: a tumbling mesh, a running effect, or a
// soft camera-facing nebula sprite that fades with distance and is drawn
// through the shared particle-field batch.
#include <cstdint>

#include "gk/gkvector.h"
#include "gk/scene/gk3dobject.h"

class FXDefinition;
class FXEvent;
class GKMeshObject;
struct SuperMaterial;

class ParticleFieldObject : public GK3DObject {
 public:
  ParticleFieldObject() = default;
  // Only a nebula sprite takes a colour.
  virtual void SetColor(const Float4* /*rgba*/) {}

 protected:
  ParticleFieldObject(const ParticleFieldObject& other) = default;
};

class MeshParticleObject : public ParticleFieldObject {
 public:
  // The mesh of that registry name (loaded from the file when needed) with
  // the effects its sub-objects declare; no mesh object when it cannot be
  // had.
  MeshParticleObject(const char* meshName, const char* file);
  MeshParticleObject& operator=(const MeshParticleObject&) = delete;
  ~MeshParticleObject() override;

  // A new object around a copy of the mesh object.
  GKObject* Clone() override;
  // Nothing while the camera mode or the scenery hides space junk.
  void Update(float dt) override;
  void Render(GKGL* gl, int pass) override;

  GKMeshObject* m_meshObject = nullptr;  // owned

 private:
  MeshParticleObject(const MeshParticleObject& other);
};

class FXEventParticleObject : public ParticleFieldObject {
 public:
  // The effect at scale 1 without delay; a fade distance of 0 means none.
  FXEventParticleObject(const char* effectName, float fadeDistance);
  FXEventParticleObject& operator=(const FXEventParticleObject&) = delete;
  ~FXEventParticleObject() override;

  GKObject* Clone() override;
  void Update(float dt) override;
  // What the effect spawns is drawn by its particle groups.
  void Render(GKGL* /*gl*/, int /*pass*/) override {}

  FXEvent* m_event = nullptr;  // owned
  float m_fadeDistance;

 private:
  FXEventParticleObject(const FXEventParticleObject& other);
};

class FXNebulaParticleObject : public ParticleFieldObject {
 public:
  // Reads "Inner", "Outer", "Radius", "Rotation" and "Texture"; sets the
  // texture, flags and colour of the shared "nebulamat" material (the last
  // object made wins). Draws its spin rate.
  explicit FXNebulaParticleObject(const FXDefinition& definition);
  FXNebulaParticleObject& operator=(const FXNebulaParticleObject&) = delete;
  // Lets go of its reference on the shared material.
  ~FXNebulaParticleObject() override;

  // Draws a spin rate of its own.
  GKObject* Clone() override;
  void SetColor(const Float4* rgba) override {
    if (rgba) m_colour = *rgba;
  }
  // Turns the sprite about the view axis.
  void Update(float dt) override;
  // Adds up to six quads to the batch in passes other than 0.
  void Render(GKGL* gl, int pass) override;

  // How much of its alpha the sprite shows at a distance from the camera
  // (before the colour's alpha): half at Inner, falling to 0 at Outer.
  float Fade(float distance) const;

  float m_inner = 0;
  float m_outer = 100;
  float m_nebulaRadius = 100;
  float m_angle = 0;    // radians
  float m_maxSpin = 0;  // radians per second
  float m_spinRate = 0;
  Float4 m_colour{1, 1, 1, 1};
  SuperMaterial* m_material = nullptr;  // one reference on "nebulamat"

 private:
  FXNebulaParticleObject(const FXNebulaParticleObject& other);
  void DrawSpinRate();
};

// Adds a camera-facing quad of the size at the position, turned by the
// angle about the view direction, to the shared batch; nothing when the
// batch is full or the point lies behind the near side of the view.
void AddFieldQuad(GKGL* gl, SuperMaterial* material, const Float3& position, float size, const float colour[4],
                  float angle, const Float3& up);
