#pragma once
// Emitters that spawn no particles but own one long-lived effect object and
// keep it at the placed effect's position and orientation: a flare sprite
// (lights and glows), an exhaust point trail, or an exhaust strip. They never
// finish. The object is made by SetScale, posted on its render list while
// effects are drawn at all and taken off while the quality level is 0.
#include <cstdint>
#include <optional>
#include <string>

#include "gk/fx/fxemitter.h"

class FXDefinition;
class FlareObj;
class GEffect;
class GKEnvelope;

class FXContinuousEmitter : public FXEmitter {
 public:
  FXContinuousEmitter& operator=(const FXContinuousEmitter&) = delete;
  // Takes the object off its list when posted, then deletes it.
  ~FXContinuousEmitter() override;

  // Always 1.
  int Update(float dt) override;
  // These act on the object once SetScale has made it.
  void SetMode(int mode) override;
  void SetIntensity(float intensity) override;
  void SetVelocity(const Float3& velocity) override;

  GEffect* Object() const { return m_object; }
  bool IsPosted() const { return m_posted; }

  std::optional<std::string> m_texture;  // "Texture"
  int32_t m_renderList = 0;              // "RenderList"

 protected:
  explicit FXContinuousEmitter(const FXDefinition& definition);
  // The definition values; no object, not posted.
  FXContinuousEmitter(const FXContinuousEmitter& other);
  // The texture name handed to the object; null for none.
  const char* Texture() const { return m_texture ? m_texture->c_str() : nullptr; }
  // Replaces the object (the old one is unposted and deleted).
  void Adopt(GEffect* object);
  // What a kind does after the object followed the emitter.
  virtual void Follow(float /*dt*/) {}

  GEffect* m_object = nullptr;  // owned
  bool m_posted = false;
};

class FXContinuousFlareEmitter : public FXContinuousEmitter {
 public:
  explicit FXContinuousFlareEmitter(const FXDefinition& definition);
  // Releases the envelope.
  ~FXContinuousFlareEmitter() override;

  void SetScale(float scale) override;
  FXEmitter* Clone() override { return new FXContinuousFlareEmitter(*this); }
  // The envelope starts after the delay.
  void SetDelay(float delay) override { m_age = -delay; }

  FlareObj* Flare() const;

  float m_size = 9.0f;
  float m_flickerRate = 0;
  float m_rgba[4] = {1, 1, 1, 1};
  bool m_additive = true;
  GKEnvelope* m_envelope = nullptr;  // one reference; shared by copies
  float m_angle = 0;                 // "Directional" or "SpotlightAngle"
  float m_lightScale = 1.0f;
  Float3 m_lightColour{1, 1, 1};
  float m_cameraOffset = 0;
  float m_rampTime = 0.5f;
  float m_glow = 1.0f;
  int32_t m_noGlowPass = 0;
  float m_age = 0;

 protected:
  void Follow(float dt) override;

 private:
  FXContinuousFlareEmitter(const FXContinuousFlareEmitter& other);
};

class FXContinuousTrailEmitter : public FXContinuousEmitter {
 public:
  explicit FXContinuousTrailEmitter(const FXDefinition& definition);

  void SetScale(float scale) override;
  FXEmitter* Clone() override { return new FXContinuousTrailEmitter(*this); }

  float m_startDelay = 0;
  float m_lifespan = 0.3f;
  float m_numPerSec = 150.0f;
  float m_deviation = 2.0f;
  float m_sizeFactor = 1.2f;
  float m_rgba[4] = {1, 1, 1, 1};
  float m_exhaustSpeed = 50.0f;
  bool m_degradationOverride = false;
  int32_t m_flags = 0;

 private:
  FXContinuousTrailEmitter(const FXContinuousTrailEmitter& other) = default;
};

class FXContinuousTexLineEmitter : public FXContinuousEmitter {
 public:
  explicit FXContinuousTexLineEmitter(const FXDefinition& definition);

  void SetScale(float scale) override;
  FXEmitter* Clone() override { return new FXContinuousTexLineEmitter(*this); }

  float m_length = 1.0f;
  float m_width = 0.5f;
  float m_rgba[4] = {1, 1, 1, 1};

 private:
  FXContinuousTexLineEmitter(const FXContinuousTexLineEmitter& other) = default;
};
