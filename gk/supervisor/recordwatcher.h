#pragma once
// What a recording proxy tells the one watcher it may have while it records:
// its draws, with the buffer their vertices come from, and the calls that
// decide what those draws leave in the bound target. The proxy's copy of the
// driver state (matrices, viewport, fog, ambient colour, options) is the
// draw's when a draw is told. The glow's source pass watches its proxy to
// learn where it may have drawn light.
#include <cstdint>

class GKGL_Proxy;
class GKGLVB_Proxy;
struct GKPrimitive;
struct SuperMaterial;

class RecordWatcher {
 public:
  enum class EffectStage : int32_t { kVertex, kPixel, kExtra };

  RecordWatcher() = default;
  RecordWatcher(const RecordWatcher&) = delete;
  RecordWatcher& operator=(const RecordWatcher&) = delete;
  virtual ~RecordWatcher() = default;

  // A draw as recorded: immediate geometry (no buffer) or vertices from a
  // buffer of the proxy's.
  virtual void Drawn(GKGL_Proxy& proxy, const GKPrimitive& primitive, const GKGLVB_Proxy* vertices) = 0;
  // GKGL::SetMaterial as recorded (a null material is not recorded).
  virtual void MaterialSet(const SuperMaterial& material) = 0;
  // An effect bound, or unbound (null).
  virtual void EffectBound(EffectStage stage, bool bound) = 0;
  // GKGL::Clear of the bound targets.
  virtual void Cleared(int32_t flags) = 0;
  // A hardware light added, changed or switched on.
  virtual void LightsChanged() = 0;
  // Anything else that changes where draws go or what they write and that
  // the calls above do not tell: another render target, a driver command, a
  // worker's commands replayed in place.
  virtual void Unmodelled() = 0;
};
