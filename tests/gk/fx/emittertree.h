#pragma once
// Effects of known sizes, to count with CountEmitters (every emitter a
// placed effect holds, tests/support/emittercount.h).
#include <cstddef>
#include <memory>

#include "gk/fx/fxcompoundemitters.h"
#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxemitter.h"
#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "tests/support/emittercount.h"

namespace fxtest {

// "glow" is one emitter; "pair" two event emitters each placing "glow" (4
// emitters); "some" eight of them (16); "many" eight event emitters naming
// it again, 37,448 within the depth bound, of which one build makes 4,096.
constexpr const char* kEffectsOfKnownSize =
    "Effect \"glow\" { FXContinuousFlare { Size = \"1\" ; } }\n"
    "Effect \"pair\" { FXEmitterEvent { EventName = \"glow\" ; } FXEmitterEvent { EventName = \"glow\" ; } }\n"
    "Effect \"some\" { FXEmitterEvent { EventName = \"glow\" ; } FXEmitterEvent { EventName = \"glow\" ; }\n"
    "  FXEmitterEvent { EventName = \"glow\" ; } FXEmitterEvent { EventName = \"glow\" ; }\n"
    "  FXEmitterEvent { EventName = \"glow\" ; } FXEmitterEvent { EventName = \"glow\" ; }\n"
    "  FXEmitterEvent { EventName = \"glow\" ; } FXEmitterEvent { EventName = \"glow\" ; } }\n"
    "Effect \"many\" { FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = \"many\" ; }\n"
    "  FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = \"many\" ; }\n"
    "  FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = \"many\" ; }\n"
    "  FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = \"many\" ; } }\n";

using kestest::CountEmitters;

// Registers an effect of eight event emitters naming it again: 37,448
// emitters within the depth bound, of which one build makes 4,096.
inline void AddSelfNamingEffect(FXInfo& info, const char* name) {
  auto effect = std::make_unique<FXEffectInfo>(name);
  for (int i = 0; i < 8; ++i)
    effect->Append(std::make_unique<FXDefinition>(kFXEmitterEvent, nullptr))->SetParameter("EventName", name);
  info.RegisterEffect(std::move(effect));
}

// An effects database holding only the self-naming "many", and a factory,
// made current for a scope.
class SelfNamingEffect {
 public:
  SelfNamingEffect() {
    AddSelfNamingEffect(m_info, "many");
    g_fxinfo = &m_info;
    g_fxfactory = &m_factory;
  }
  ~SelfNamingEffect() {
    m_factory.FreeAll();
    g_fxfactory = nullptr;
    g_fxinfo = nullptr;
  }
  SelfNamingEffect(const SelfNamingEffect&) = delete;
  SelfNamingEffect& operator=(const SelfNamingEffect&) = delete;

 private:
  FXInfo m_info;
  FXFactory m_factory;
};

}  // namespace fxtest
