/*
 * Runs the bind script, while start-up and polling only note their calls; nothing here sets
 * TheInputManager, which starts null.
 */
#include "client/inputmanager.h"

#include "client/commandfile.h"
#include "gk/standins.h"
#include "gk/vfs.h"

InputManager* TheInputManager = nullptr;

void InputManager::Init() { NoteStandInCall("InputManager::Init"); }

int InputManager::LoadBindings() {
  NoteStandInCall("InputManager::LoadBindings");
  const char* file = "dat/wgaf.cfg.master";
  // Opened only to learn whether it can be; ExecCommandFile gets the name, not this handle.
  if (VfsFile* found = VfsOpen("wgaf.cfg", "rb", nullptr)) {
    VfsClose(found);
    file = "wgaf.cfg";
  }
  return ExecCommandFile(file);
}

int InputManager::SaveBindings(FILE*) { return 1; }

void InputManager::Poll() { NoteStandInCall("InputManager::Poll"); }
