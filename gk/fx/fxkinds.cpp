// The particle group and emitter kinds the program builds, by type id.
#include "gk/fx/fxemitterparticles.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxlineparticles.h"
#include "gk/fx/fxmeshparticles.h"
#include "gk/fx/fxparticleemitter.h"
#include "gk/fx/fxsolidparticles.h"
#include "gk/fx/fxspriteparticles.h"

namespace {

template <class Kind, class Base>
Base* Make(const FXDefinition& definition) {
  return new Kind(definition);
}

}  // namespace

// Stand-in until the other emitter kinds are built: the compound and trail
// emitters (11, 13, 14) and the continuous emitters (20 to 22) are not
// registered yet, so their definitions build nothing. Each kind's work adds
// its registration here.
void RegisterEffectKinds(FXFactory& factory) {
  factory.RegisterParticleGroupKind(kFXPGroupSprite, Make<FXSpriteParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupSphere, Make<FXSphereParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupTexturedLine, Make<FXTextureLineParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupMeshObject, Make<FXMeshObjectParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupEmitter, Make<FXEmitterParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupCylinder, Make<FXCylinderParticles, FXParticleGroup>);
  factory.RegisterParticleGroupKind(kFXPGroupPlane, Make<FXPlaneParticles, FXParticleGroup>);
  factory.RegisterEmitterKind(kFXEmitterExplosion, Make<FXParticleEmitter, FXEmitter>);
  factory.RegisterEmitterKind(kFXEmitterPlanar, Make<FXPlanarEmitter, FXEmitter>);
}
