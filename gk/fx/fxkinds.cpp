// The particle group and emitter kinds the program builds, by type id.
#include "gk/fx/fxcompoundemitters.h"
#include "gk/fx/fxcontinuousemitters.h"
#include "gk/fx/fxemitterparticles.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxlineparticles.h"
#include "gk/fx/fxmeshparticles.h"
#include "gk/fx/fxparticleemitter.h"
#include "gk/fx/fxsolidparticles.h"
#include "gk/fx/fxspriteparticles.h"

namespace {

// Gives every kind a creation function of the same shape. Base is spelled out so that the function
// returns the base pointer; Kind must derive from it or the line does not compile. The object
// comes from plain new, so whoever calls the function has to take ownership.
template <class Kind, class Base>
Base* Make(const FXDefinition& definition) {
  return new Kind(definition);
}

}  // namespace

// Ties each type id to the class built for it. Groups and emitters go through separate calls, and
// the Base argument has to match the call. A new kind needs its own line here.
void RegisterEffectKinds(FXFactory& factory) {
  factory.RegisterParticleGroupKind(kFXPGroupSprite, Make<FXSpriteParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupSphere, Make<FXSphereParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupTexturedLine, Make<FXTextureLineParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupMeshObject, Make<FXMeshObjectParticles, FXParticleGroup>);
  // A particle group despite its name, so it is registered with the groups.
  factory.RegisterParticleGroupKind(kFXPGroupEmitter, Make<FXEmitterParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupCylinder, Make<FXCylinderParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupPlane, Make<FXPlaneParticles, FXParticleGroup>);
  factory.RegisterEmitterKind(kFXEmitterExplosion, Make<FXParticleEmitter, FXEmitter>);
  factory.RegisterEmitterKind(kFXEmitterPlanar, Make<FXPlanarEmitter, FXEmitter>);
  factory.RegisterEmitterKind(kFXEmitterMultiEvent, Make<FXMultiEmitter, FXEmitter>);
  factory.RegisterEmitterKind(kFXEmitterEvent, Make<FXEventEmitter, FXEmitter>);
  factory.RegisterEmitterKind(kFXEmitterTrail, Make<FXTrailEmitter, FXEmitter>);
  // The continuous kinds are emitters too, although their ids lack the word.
  factory.RegisterEmitterKind(kFXContinuousTrail, Make<FXContinuousTrailEmitter, FXEmitter>);
  factory.RegisterEmitterKind(kFXContinuousFlare, Make<FXContinuousFlareEmitter, FXEmitter>);
  factory.RegisterEmitterKind(kFXContinuousTexLine, Make<FXContinuousTexLineEmitter, FXEmitter>);
}
