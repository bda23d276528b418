#include "client/inputmanager.h"

InputManager* TheInputManager = nullptr;

int InputManager::SaveBindings(FILE*) { return 1; }
