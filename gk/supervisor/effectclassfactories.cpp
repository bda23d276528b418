// The effect classes a "ShaderList" entry can name for its vertex and its
// fragment program.
#include <strings.h>

#include "gk/supervisor/gkvpeffect.h"
#include "gk/supervisor/shaderregistry.h"

namespace {

constexpr EffectClassFactory kFactories[] = {
    {"GenericVPClassFactory", &CreateGenericVPEffect},
    {"GenericV2PClassFactory", &CreateGenericV2PEffect},
};

}  // namespace

const EffectClassFactory* FindEffectClassFactory(const char* name) {
  if (!name) return nullptr;
  for (const EffectClassFactory& factory : kFactories)
    if (strcasecmp(factory.name, name) == 0) return &factory;
  return nullptr;
}
