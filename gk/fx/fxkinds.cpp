// The particle group and emitter kinds the program builds, by type id.
#include "gk/fx/fxfactory.h"

// Stand-in until the kinds are built (sprite and other particle groups,
// particle, planar, compound, trail and continuous emitters): none is
// registered yet, so the factory builds materials only. Each kind's work adds
// its registration here.
void RegisterEffectKinds(FXFactory& /*factory*/) {}
