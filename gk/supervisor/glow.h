#pragma once
// Glow: the scene's glowing parts drawn small, blurred by ping-ponging
// between two targets and added over the frame. The state lives in the
// supervisor; the passes are Supervisor members (glow.cpp). The blur quad
// is also the one full-screen quad the other screen passes borrow
// (DrawScreenQuad).
#include <cstdint>
#include <vector>

#include "gk/supervisor/glowregions.h"

class GKEffect;
class GKGL;
class GKGLEffect;
struct GKPrimitive;
struct SuperMaterial;
struct SuperTexture;

// Texture load flags of a glow target: render target, never reduced,
// clamped, filter mode 2.
inline constexpr int32_t kGlowTargetFlags = static_cast<int32_t>(0xe8000012u);
// The glow material's flags while blurring (no depth test or writes) and
// while adding the result over the frame (one-one blending as well).
inline constexpr uint32_t kGlowBlurFlags = 12;
inline constexpr uint32_t kGlowCompositeFlags = 0x40d;
// Target heights of the two qualities.
inline constexpr int32_t kGlowHighHeight = 512;
inline constexpr int32_t kGlowLowHeight = 256;
// The weight of every blur tap.
inline constexpr float kGlowTapWeight = 0.29f;

// The glow width for a frame size and target height: the frame's aspect,
// rounded up to an even number of texels.
int32_t GlowTargetWidth(int32_t frameWidth, int32_t frameHeight, int32_t height);

struct GlowState {
  GlowState() = default;
  GlowState(const GlowState&) = delete;
  GlowState& operator=(const GlowState&) = delete;
  // The quads' arrays go with the state; their material is released by
  // Supervisor::ReleaseGlow.
  ~GlowState();

  SuperTexture* targets[2] = {};
  // Type 5 in -1..1 (the blur, and the quad the other screen passes use).
  GKPrimitive* quad = nullptr;
  // Screen-space fractions, for adding the result over the frame.
  GKPrimitive* composite = nullptr;
  float texelSize[2] = {};
  SuperMaterial* material = nullptr;
  GKEffect* vertex = nullptr;
  GKEffect* pixel = nullptr;
  GKEffect* pair = nullptr;
  // The effects' own programs while the pair's replaces them.
  GKGLEffect* vertexOwn = nullptr;
  GKGLEffect* pixelOwn = nullptr;
  // The source pass's ambient colour: the sector background's storm colour
  // while a storm is on, else black.
  float ambient[3] = {};
  int32_t sampleCount = 4;
  // The targets' size in texels.
  int32_t size[2] = {};
  // Where this frame's source pass may have left light (the whole target
  // unless its proxy could be watched); set by the source pass for the blur
  // that follows it, which draws only there.
  GlowRegions regions;
  bool regionsFresh = false;
  // The rectangles the last blur drew, and the composite's over the frame
  // (disjoint: it adds); none drawn when the blur found nothing lit.
  bool blurRegional = false;
  std::vector<PixelRect> frameRects;
};

// Draws a full-screen quad with the material: its programs bound with their
// parameters, blend flags from the material. The quad's own material comes
// back afterwards.
void DrawScreenQuad(GKGL* gl, GKPrimitive* quad, SuperMaterial* material);

// Puts a texture into a material slot, counting the reference and letting go
// of the one it replaces.
void SetMaterialTexture(SuperMaterial* material, int32_t slot, SuperTexture* texture);
