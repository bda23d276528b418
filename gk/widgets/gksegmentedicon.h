#pragma once
// A nine-slice image: its borders keep their pixel size while the centre
// stretches. The framed widgets (buttons, lists, edits, tab controls) draw
// their frames with it.
#include <cstdint>

#include "gk/widgets/gkwnd.h"
#include "gk/widgets/nineslice.h"
#include "include/supermaterial.h"

class GKGL;

class GKSegmentedIcon : public GKWnd {
 public:
  static constexpr int32_t kLoadFlags = static_cast<int32_t>(0xe8000510u);

  explicit GKSegmentedIcon(const char* image = nullptr, CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  GKSegmentedIcon(const GKSegmentedIcon&) = delete;
  GKSegmentedIcon& operator=(const GKSegmentedIcon&) = delete;
  ~GKSegmentedIcon() override;

  // A texture name, or "c<r>,<g>,<b>" for a plain colour without texture;
  // the former texture is released.
  void SetImage(const char* image);
  void SetTexture(SuperTexture* texture);
  SuperTexture* Texture() const { return material.textures[kTextureBase]; }
  void UpdateMesh();
  // The sum of the borders across and down, in window axes.
  void BorderSizes(float* across, float* down) const;

  // ---- Window slots.
  // Nothing (children included) outside the clip rectangle; a clear colour
  // in a blended mode draws only the children.
  void Draw(GKGL* gl) override;
  void UpdateLayout() override;
  void SetPosition(float newX, float newY) override;
  // Raised to at least the border sizes.
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;

  NineSliceMesh mesh;
  SuperMaterial material;
  SliceStyle style = 0;
  float texRect[4] = {0, 0, 1, 1};
  float slices[4] = {0, 0, 1, 1};
  float scaleX = 0, scaleY = 0;
  // Without the centre only the eight border cells are drawn.
  bool drawCentre = true;
};
