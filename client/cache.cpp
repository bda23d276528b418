// Stand-in for the cached resource lists (see cache.h).
#include "client/cache.h"

#include "gk/standins.h"

int PreloadCachedImages() {
  NoteStandInCall("PreloadCachedImages");
  return 1;
}

int PreloadCachedTextures() {
  NoteStandInCall("PreloadCachedTextures");
  return 1;
}

int PreloadCachedObjects() {
  NoteStandInCall("PreloadCachedObjects");
  return 1;
}

void UnloadCachedTextures() { NoteStandInCall("UnloadCachedTextures"); }

void UnloadCachedImages() { NoteStandInCall("UnloadCachedImages"); }
