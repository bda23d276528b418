#pragma once
// A record watcher that sees and judges nothing: with it on a proxy the
// glow cannot watch its source pass and blurs the whole target.
#include <cstdint>

#include "gk/supervisor/recordwatcher.h"

class IdleWatcher : public RecordWatcher {
 public:
  void Drawn(GKGL_Proxy&, const GKPrimitive&, const GKGLVB_Proxy*) override {}
  void MaterialSet(const SuperMaterial&) override {}
  void EffectBound(EffectStage, bool) override {}
  void Cleared(int32_t) override {}
  void LightsChanged() override {}
  void Unmodelled() override {}
};
