#pragma once
// The glowing sprite of a continuous flare emitter (engine glows, running
// lights, beacons): it fades toward a target brightness, may flicker, grows
// with its owner's intensity, queues a sprite on the render core's flare
// list, and may carry a point or spot light of its own.
#include <cstdint>

#include "gk/fx/geffect.h"

class GKLight;
struct SuperMaterial;

class FlareObj : public GEffect {
 public:
  // The angle that makes a flare light directional: a bounding radius and
  // range of 10 whatever its size.
  static constexpr float kDirectionalAngle = 1.57f;

  // rgba's alpha is the base brightness; a spot angle of 0 makes a point
  // light, else a spot light (radians). A light is made only when the light
  // scale is above 0. Without a render core there is no material.
  FlareObj(const char* texture, float size, float flickerPeriod, const float rgba[4], float spotAngle,
           float cameraOffset, float rampTime, float glow, float scale, bool additive, int32_t glowPassSelector,
           float lightScale, const Float3* lightColour);
  FlareObj& operator=(const FlareObj&) = delete;
  // Deletes the light, releases the material when it holds a reference.
  ~FlareObj() override;

  // The same values and light, the material shared by name.
  GKObject* Clone() override;
  void Update(float dt) override;
  // Queues the sprite on the render core's flare list.
  void Render(GKGL* gl, int pass) override;
  // The light goes on (or off) the same list with the flare.
  void Post(int list) override;
  void Unpost(int list) override;

  // The light's range (and a posted light's bounding radius).
  float LightRange() const;

  SuperMaterial* m_material = nullptr;
  GKLight* m_light = nullptr;  // owned
  float m_colour[4];           // the alpha is the current brightness
  float m_lightColour[3];
  float m_baseAlpha;
  float m_targetAlpha;
  float m_size;
  float m_rampRate;  // 1 / ramp time; infinite for 0: the flare jumps
  float m_flickerPeriod;
  float m_cameraOffset;
  float m_glow;
  float m_currentSize;
  float m_lightScale;
  float m_spotAngle;
  int32_t m_glowPassSelector;  // 0 always, 1 only without glow, 2 only with it
  bool m_ownsMaterial = false;
  bool m_transparent = false;  // never drawn; keeps its light

 private:
  FlareObj(const FlareObj& other);
  // The light at the flare's world place, coloured l x (the given colour).
  void PlaceLight(const float rgb[3]);
  // The brightness the light shows: a spot light never below 37 %.
  float LightLevel() const;
};
