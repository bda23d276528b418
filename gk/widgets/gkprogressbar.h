#pragma once
// A horizontal or vertical bar drawn from up to three nine-slice meshes of
// one bar rectangle, each cut to its own part of it: the fill, the empty
// remainder and, in range mode, the band between two values. The loading
// screens and the toolkit's progress-bar control set its fields directly
// and then mark it for layout.
#include <cstdint>

#include "gk/widgets/gkwnd.h"
#include "gk/widgets/nineslice.h"
#include "include/supermaterial.h"

class GKGL;

class GKProgressbar : public GKWnd {
 public:
  // Part 0 the empty remainder, 1 the fill, 2 the range band while value >
  // value2, 3 the range band otherwise.
  static constexpr int kParts = 4;
  static constexpr int kMeshes = 3;
  static constexpr int32_t kImageFlags = static_cast<int32_t>(0xE8000111u);

  GKProgressbar();
  GKProgressbar(const GKProgressbar&) = delete;
  GKProgressbar& operator=(const GKProgressbar&) = delete;
  ~GKProgressbar() override;

  // The part's texture becomes the named one (none for a null or empty
  // name); the former one is released; marks for layout.
  void SetImage(int part, const char* name);
  // Parts 2 and 3 show the named texture.
  void SetFillImage(const char* name);
  // Takes a reference on the texture and releases the part's former one.
  void SetPartTexture(int part, SuperTexture* texture);
  SuperTexture* PartTexture(int part) const;
  SuperMaterial& PartMaterial(int part) { return m_parts[part >= 0 && part < kParts ? part : 0]; }

  // (value - minimum) x rangeFactor clamped to 0..1; a value that makes no
  // number (an empty range) counts as 0.
  float Fraction(float v) const;
  // The meshes for the current values; Draw runs it when marked.
  void Layout();
  const NineSliceMesh& Mesh(int i) const { return m_meshes[i]; }

  // ---- Window slots.
  // The remainder, the fill, then in range mode the band; no children.
  void Draw(GKGL* gl) override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  // 0 is ignored; 6 colours all parts or the selected one; 71 gives all
  // parts the value as it stands, or the selected one value | 0xC.
  void SetProperty(int32_t property, const void* value) override;

  float value = 0;
  float value2 = 0;
  float minimum = 0;
  float maximum = 1;
  float rangeFactor = 1;
  int32_t vertical = 0;
  int32_t rangeMode = 0;
  int32_t selectedPart = -1;
  int32_t needsLayout = 1;
  int32_t segmented = 0;
  float texRect[4] = {0, 0, 1, 1};
  float slices[4] = {0, 0, 1, 1};

 private:
  SuperMaterial m_parts[kParts];
  NineSliceMesh m_meshes[kMeshes];
};
