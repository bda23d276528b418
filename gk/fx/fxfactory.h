#pragma once
// Stand-in for the effect prototypes: there are no particle groups yet. The
// effects subsystem replaces this header.
#include "gk/standins.h"

class FXFactory {
 public:
  // Removes every live particle of every prototype particle group.
  static void ClearAllParticles() { NoteStandInCall("FXFactory::ClearAllParticles"); }
};
