#pragma once
// A field of small scene objects around the camera (space junk): tumbling
// meshes, small running effects or soft nebula sprites in a box centred on
// the camera. Every wrap interval the objects that fell out of the box on
// one side move to the other side by whole box widths, so the field seems
// endless. The sector backgrounds own their fields ("Debris", "FogDebris",
// storm debris, fog particles).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/particlefieldobjects.h"
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"

class FXDefinition;
class FXInfoList;

class ParticleField : public GKObject {
 public:
  // The most objects a field is made with, whatever the script asks.
  static constexpr int32_t kMaxParticles = 65536;
  // The camera farther than this on any axis stops the field.
  static constexpr float kWorldLimit = 1000000.0f;

  // The name is looked up as an object list (meshes), then as an effect,
  // then as a typed definition (nebula sprites); naming none of them gives
  // an empty field. Building a field reseeds the program's random source
  // with 31337, so equal parameters place alike. noFade: effects keep their
  // intensity whatever their distance.
  ParticleField(const char* name, int32_t count, const Float3* extent, float wrapInterval, bool grid, bool noFade);
  ParticleField& operator=(const ParticleField&) = delete;
  ~ParticleField() override;

  // A field of the same parameters whose objects are copies of these,
  // placed anew.
  GKObject* Clone() override;
  void Move(float /*dt*/) override {}
  // Wraps the objects around the camera every wrap interval, then moves and
  // updates the objects in use.
  void Update(float dt) override;
  // Draws the objects in use, then the batch of their nebula sprites in one
  // call; nothing in the glow pass.
  void Render(GKGL* gl, int pass) override;
  void Draw(GKGL* /*gl*/) override {}

  bool IsPosted() const { return m_post != -1; }
  int32_t Count() const { return static_cast<int32_t>(m_objects.size()); }
  // How many objects the density setting leaves in use (the first ones).
  int32_t InUse() const;
  // Colours every object that takes a colour (nebula sprites).
  void SetColor(const Float4& rgba);

  std::vector<std::unique_ptr<ParticleFieldObject>> m_objects;
  int32_t m_minDensity = 0;  // 3 for a field of effects
  Float3 m_extent;           // the box's half-size on each axis
  float m_wrapInterval;
  float m_wrapTimer = 0;
  bool m_grid;
  bool m_nebula = false;
  std::string m_name;
  bool m_noFade;

 private:
  ParticleField(const ParticleField& other);
  // The object positions of steps that every build repeats: reseeds, draws
  // each position and the three spin values after it; the callback makes
  // (or copies) the object j.
  template <class MakeObject>
  void Place(int32_t count, MakeObject&& make);
  // The spin, first turn, clock offset and first update of a new object.
  static void StartTumbling(ParticleFieldObject* object, const float spin[3]);
};
