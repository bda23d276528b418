#pragma once
// The glow source pass watched as its proxy records it: for each draw,
// whether it can leave light in the glow target and, if so, where. The
// pass draws with the hardware lights off and the glow ambient colour, so
// most of what it draws (a planet, the ships' hulls) comes out black and
// only hides what lies behind it; what glows (self-lit materials, effect
// sprites, flares) is marked in the frame's glow regions with the box it
// covers in the target. A draw this cannot judge (a program of the host's,
// geometry whose place is not known, another target, a colour clear) lights
// the whole target, and the blur then draws all of it.
//
// A draw is judged by the driver's built-in material programs, which a draw
// with no program bound uses: with every light off, a lit vertex format
// gives (ambient x diffuse + self-illumination x diffuse) and an unlit one
// the vertex colour or the diffuse colour plus the specular colour; only
// the environment and illumination maps add to that, and the fog colour
// where fog takes some of it.
#include <cstdint>

#include "gk/supervisor/recordwatcher.h"

class GKGL;
class GlowRegions;
struct Matrix4;

// The bound target, of width x height, is drawn whole as a plain view: its
// viewport all of it, no stereo shift, no wide screen, no flipped targets.
// The glow's regions are measured in such views.
bool GlowWholeTargetView(GKGL* gl, float width, float height);

class GlowSourceWatcher : public RecordWatcher {
 public:
  // Marks into regions, whose target the pass draws into whole (viewport and
  // render size the target's). lightsOff: every hardware light of the proxy
  // was switched off when the pass began.
  GlowSourceWatcher(GlowRegions& regions, bool lightsOff) : m_regions(regions), m_lightsOff(lightsOff) {}

  void Drawn(GKGL_Proxy& proxy, const GKPrimitive& primitive, const GKGLVB_Proxy* vertices) override;
  void MaterialSet(const SuperMaterial& material) override;
  void EffectBound(EffectStage stage, bool bound) override;
  void Cleared(int32_t flags) override;
  void LightsChanged() override { m_lightsOff = false; }
  void Unmodelled() override;

 private:
  // What one of the driver's program stages holds: not known yet (whatever
  // was bound before the pass), nothing, a program the host bound, or the
  // built-in program the last plain draw chose.
  enum class Stage { kUnknown, kEmpty, kHost, kBuiltIn };
  // The fields of the last material set that decide whether it is dark.
  struct Material {
    float diffuse[3] = {};
    float specular[3] = {};
    float specularExponent = 0;
    float selfIllumination = 0;
    uint32_t flags = 0;
    bool environmentMap = false;
    bool illuminationMap = false;
  };
  // A box in model space.
  struct Box {
    float min[3];
    float max[3];
  };

  // Whether the built-in programs, chosen now for this draw, leave black.
  bool ChosenDark(GKGL_Proxy& proxy, const GKGLVB_Proxy* vertices, const Box* box, const Matrix4& modelView) const;
  // Marks a model-space box through the draw's transform; false when the
  // box reaches behind the eye.
  bool MarkBox(const Box& box, const Matrix4& modelViewProjection);
  void MarkSprites(const GKPrimitive& primitive, const Matrix4& view, const Matrix4& modelViewProjection);

  GlowRegions& m_regions;
  bool m_lightsOff;
  bool m_haveMaterial = false;
  Material m_material;
  Stage m_vertexStage = Stage::kUnknown;
  Stage m_pixelStage = Stage::kUnknown;
  Stage m_extraStage = Stage::kUnknown;
  // Whether the built-in programs' last choice in the pass left black.
  bool m_choiceDark = false;
};
