// The effect classes a "ShaderList" entry can name for its vertex and its
// fragment program.
#include "gk/supervisor/gkdot3effect.h"
#include "gk/supervisor/gkfpeffect.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/gkvpeffect.h"
#include "gk/supervisor/shaderregistry.h"
#include "platform/cnames.h"

namespace {

// Each row pairs the name a "ShaderList" entry gives with the function that creates the effect.
// The table is searched from the top ignoring case, so a name differing from an earlier one only
// in case would never be reached.
constexpr EffectClassFactory kFactories[] = {
    {"GenericVPClassFactory", &CreateGenericVPEffect},
    {"GenericV2PClassFactory", &CreateGenericV2PEffect},
    {"GenericFPClassFactory", &CreateGenericFPEffect},
    {"GlowVPClassFactory", &CreateGlowVPEffect},
    {"GlowFPClassFactory", &CreateGlowFPEffect},
    {"ShadowBlurVPClassFactory", &CreateShadowBlurVPEffect},
    {"ShadowBlurFPClassFactory", &CreateShadowBlurFPEffect},
    {"Dot3ClassFactory", &CreateDot3Effect},
    {"Dot3V2PClassFactory", &CreateDot3V2PEffect},
    {"OculusRiftDistortionVPClassFactory", &CreateOculusRiftVPEffect},
    {"OculusRiftDistortionFPClassFactory", &CreateOculusRiftFPEffect},
};

}  // namespace

// The answer points into the constant table, so it stays valid for the whole run and is not to be
// freed; an unknown name gives null.
const EffectClassFactory* FindEffectClassFactory(const char* name) {
  if (!name) return nullptr;
  for (const EffectClassFactory& factory : kFactories)
    if (plat::CEqualNoCase(factory.name, name)) return &factory;
  return nullptr;
}
