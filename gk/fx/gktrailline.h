#pragma once
// Stand-in for the effect trail lines: none exist yet. The effects subsystem
// replaces this header.
#include "gk/standins.h"

class GKTrailLine {
 public:
  // Deletes every live trail line and empties the trail registry.
  static void DestroyAll() { NoteStandInCall("GKTrailLine::DestroyAll"); }
};
