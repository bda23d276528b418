#pragma once
// Stand-in for the input manager: only what saving "wgaf.cfg" needs of it
// and the frame's poll, which reads no device yet. The input manager's own
// work replaces this class in place.
#include <cstdio>

class InputManager {
 public:
  virtual ~InputManager() = default;
  // Writes the bind section into the open "wgaf.cfg" (and the input
  // settings to their own files): 1 written, 0 failed.
  virtual int SaveBindings(FILE* file);
  // Once per frame: device changes, mouse look and the joysticks.
  virtual void Poll();
};

// The one input manager while the session lives; null otherwise.
extern InputManager* TheInputManager;
