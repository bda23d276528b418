#include "client/inputmanager.h"

#include "gk/standins.h"

InputManager* TheInputManager = nullptr;

int InputManager::SaveBindings(FILE*) { return 1; }

void InputManager::Poll() { NoteStandInCall("InputManager::Poll"); }
