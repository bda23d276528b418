#pragma once
// Stand-in for the input manager: the action set-up, the loading of the key
// bindings (which only runs the bind script), what saving "wgaf.cfg" needs
// of it and the frame's poll, which reads no device yet. The input manager's
// own work replaces this class in place.
#include <cstdio>

class InputManager {
 public:
  virtual ~InputManager() = default;
  // The input actions; makes no binding.
  void Init();
  // Runs the bind script, "wgaf.cfg" when it can be opened, else
  // "dat/wgaf.cfg.master": 1 when it ran, 0 when neither was found.
  int LoadBindings();
  // Writes the bind section into the open "wgaf.cfg" (and the input
  // settings to their own files): 1 written, 0 failed.
  virtual int SaveBindings(FILE* file);
  // Once per frame: device changes, mouse look and the joysticks.
  virtual void Poll();
};

// The one input manager while the session lives; null otherwise.
extern InputManager* TheInputManager;
