#pragma once
// Stand-in for the effect prototype factory: there are no particle groups,
// emitters or effect materials yet. The effects subsystem replaces this
// header.
#include "gk/standins.h"

class FXFactory {
 public:
  FXFactory() { NoteStandInCall("FXFactory::FXFactory"); }
  FXFactory(const FXFactory&) = delete;
  FXFactory& operator=(const FXFactory&) = delete;
  // Every prototype group, emitter and effect material goes with it.
  ~FXFactory() { NoteStandInCall("FXFactory::~FXFactory"); }

  // Removes every live particle of every prototype particle group.
  static void ClearAllParticles() { NoteStandInCall("FXFactory::ClearAllParticles"); }
  // Releases and re-reads every effect material after the graphics device
  // was recreated. There are none yet.
  static void ReloadMaterials() { NoteStandInCall("FXFactory::ReloadMaterials"); }
};

// The one factory while the global engine objects live; null otherwise.
inline FXFactory* g_fxfactory = nullptr;
