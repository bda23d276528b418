#pragma once
// Fog volumes: closed meshes filled with coloured fog, drawn in screen
// space. Before the main passes the scene's depth and the volumes' back and
// front faces go into three frame-size targets; after them one screen quad
// turns the three into fog thickness over the frame. The state lives in the
// supervisor; the passes are Supervisor members (fogvolumes.cpp).
#include <cstdint>
#include <memory>

#include "gk/widgets/windowdisposal.h"

class GKIcon;
struct SuperMaterial;
struct SuperTexture;

// Texture load flags of a fog target: render target, never reduced,
// clamped, filter mode 4; image format 18.
inline constexpr int32_t kFogTargetFlags = static_cast<int32_t>(0xf0000012u);
inline constexpr int32_t kFogTargetFormat = 18;
// The front/back material: one-one blending without depth; the back faces
// cull front faces instead.
inline constexpr uint32_t kFogFaceFlags = 0x40d;
inline constexpr uint32_t kFogBackFaceFlags = 0x1040d;
// The result material: alpha blending without depth.
inline constexpr uint32_t kFogResultFlags = 0x2d;
// The far plane while the fog maps draw.
inline constexpr float kFogMapFarPlane = 1000000.0f;

struct FogVolumes {
  FogVolumes();
  FogVolumes(const FogVolumes&) = delete;
  FogVolumes& operator=(const FogVolumes&) = delete;
  ~FogVolumes();

  SuperMaterial* depthMaterial = nullptr;
  SuperMaterial* frontBackMaterial = nullptr;
  SuperMaterial* resultMaterial = nullptr;
  SuperTexture* depth = nullptr;
  SuperTexture* front = nullptr;
  SuperTexture* back = nullptr;
  // The debug view's picture, made on first use.
  WindowPtr<GKIcon> icon;

  bool TargetsComplete() const { return depth && front && back; }
};
