#pragma once
// Every emitter a placed effect holds, counted by walking what was built:
// its own emitters, its event emitters' events' and its multi emitters'
// inner parts', all the way down; and effects of known sizes to count.
#include <cstddef>
#include <memory>

#include "gk/fx/fxcompoundemitters.h"
#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxemitter.h"
#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"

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

inline size_t CountEmitters(const FXEmitter* e);

inline size_t CountEmitters(const FXEvent& event) {
  size_t n = 0;
  for (const std::unique_ptr<FXEmitter>& e : event.m_emitters) n += CountEmitters(e.get());
  return n;
}

inline size_t CountEmitters(const FXEmitter* e) {
  if (!e) return 0;
  size_t n = 1;
  if (const auto* event = dynamic_cast<const FXEventEmitter*>(e); event && event->Event())
    n += CountEmitters(*event->Event());
  if (const auto* multi = dynamic_cast<const FXMultiEmitter*>(e)) n += CountEmitters(multi->Inner());
  return n;
}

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
