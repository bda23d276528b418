#pragma once
// An effects database and factory made current for a scope, holding effects
// of the given names, each with one endless emitter that keeps the velocity
// passed down to it, so tests can see what an effect was given.
#include <initializer_list>
#include <memory>

#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"

namespace kestest {

class VelocityEffects {
 public:
  explicit VelocityEffects(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      auto effect = std::make_unique<FXEffectInfo>(name);
      FXDefinition* emitter = effect->Append(std::make_unique<FXDefinition>(kFXEmitterExplosion, nullptr));
      emitter->SetParameter("UseParentVelocity", "1");
      emitter->SetParameter("Duration", "-1");
      m_info.RegisterEffect(std::move(effect));
    }
    g_fxinfo = &m_info;
    g_fxfactory = &m_factory;
  }
  ~VelocityEffects() {
    g_fxfactory = nullptr;
    g_fxinfo = nullptr;
  }
  VelocityEffects(const VelocityEffects&) = delete;
  VelocityEffects& operator=(const VelocityEffects&) = delete;

  // The velocity the first emitter of the event was last given.
  static Float3 Given(const FXEvent* event) {
    return event && !event->m_emitters.empty() ? event->m_emitters[0]->m_parentVelocity : Float3{};
  }

 private:
  FXInfo m_info;
  FXFactory m_factory;
};

}  // namespace kestest
