#pragma once
// The picture widget: one textured (or plain-coloured) quad with an
// orientation, clipped on the CPU to the window's clip rectangle, then its
// children. Outside the window tree it also draws full-screen pictures and
// render targets in render-target pixels (a window without parent clips to
// itself).
#include <cstdint>

#include "gk/widgets/gkwnd.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

class GKGL;

// The alpha-blending value of the blend-mode property.
constexpr int32_t kBlendModeAlpha = 33;

class GKIcon : public GKWnd {
 public:
  // No depth test or write: the 2-D bits every image widget keeps.
  static constexpr uint32_t kMaterialFlags2D = kMaterialNoDepthWrite | kMaterialNoDepthTest;
  // What a name given to the constructor loads with, and what property 13
  // hands to SetImage.
  static constexpr int32_t kConstructorLoadFlags = static_cast<int32_t>(0xe8000110u);
  static constexpr int32_t kPropertyLoadFlags = static_cast<int32_t>(0xe8000010u);
  // The driver option switched off while an icon with driverOption26Off
  // draws.
  static constexpr int32_t kDriverOption = 26;

  explicit GKIcon(const char* image = nullptr, CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  GKIcon(const GKIcon&) = delete;
  GKIcon& operator=(const GKIcon&) = delete;
  ~GKIcon() override;

  // An image string: a texture name (loaded with flags | 0x500), or
  // "c<r>,<g>,<b>" for a plain colour (alpha kept), or "c<n>" to set
  // driverOption26Off; any other string beginning with "c" is a texture name
  // (flags | 0x100). Null or empty: no texture.
  void SetImage(const char* image, int32_t flags);
  // Takes a reference on the new texture and releases the former one.
  void SetTexture(SuperTexture* texture);
  SuperTexture* Texture() const { return material.textures[kTextureBase]; }
  // The quad from the window rectangle, texRect, the clip rectangle and the
  // orientation.
  void UpdateQuad();
  // Each re-quads.
  void SetTextureRect(float u0, float v0, float u1, float v1);
  void SetColor(float r, float g, float b, float a);
  const float* Color() const { return material.diffuse; }
  uint32_t MaterialFlags() const { return material.flags; }

  // ---- Window slots.
  // Null draws on the render core's current driver.
  void Draw(GKGL* gl) override;
  void UpdateLayout() override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;

  SuperMaterial material;
  GKPrimitive quad;
  float positions[12] = {};
  float texcoords[8] = {};
  int32_t orientation = 0;
  int32_t driverOption26Off = 0;
  float texRect[4] = {0, 0, 1, 1};

 private:
  // Whether the window lies entirely outside its clip rectangle (or that is
  // empty): then nothing of it, children included, is drawn.
  bool OutsideClip() const;
  // The quad is left out when nothing of it is inside the clip rectangle.
  bool m_quadVisible = false;
};

// The window lies entirely outside its clip rectangle, or that is empty.
bool WindowOutsideClip(const GKWnd& window);
