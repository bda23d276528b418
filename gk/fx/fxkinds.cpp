// The particle group and emitter kinds the program builds, by type id.
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxparticleemitter.h"
#include "gk/fx/fxspriteparticles.h"

namespace {

template <class Kind, class Base>
Base* Make(const FXDefinition& definition) {
  return new Kind(definition);
}

}  // namespace

// Stand-in until the other kinds are built: the sphere, textured-line,
// mesh-object, emitter, cylinder and plane particle groups (types 3 to 8),
// the compound and trail emitters (11, 13, 14) and the continuous emitters
// (20 to 22) are not registered yet, so their definitions build nothing.
// Each kind's work adds its registration here.
void RegisterEffectKinds(FXFactory& factory) {
  factory.RegisterParticleGroupKind(kFXPGroupSprite, Make<FXSpriteParticles, FXParticleGroup>);
  factory.RegisterEmitterKind(kFXEmitterExplosion, Make<FXParticleEmitter, FXEmitter>);
  factory.RegisterEmitterKind(kFXEmitterPlanar, Make<FXPlanarEmitter, FXEmitter>);
}
