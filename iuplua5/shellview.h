#pragma once
// What the radar and the HUD read of the shell above them: the ship the
// player flies, the turret the player mans, where the view camera stands,
// the look modes that show the aim icon. The shell implements it (client/scripthooks.cpp) and installs it
// at start-up, before the first frame or script can reach the HUD.
//
// The view is one registration slot beside the other program-wide objects.
// Until one is installed the HUD sees no ship, no turret, a camera at the
// origin and no look mode.
// Game thread only.
#include "gk/gkvector.h"

class AddOn;
class Object;
class ShipItem;

class ShellView {
 public:
  virtual ~ShellView() = default;

  // The ship item the player controls and its world object; null for none.
  virtual ShipItem* ControlledShipItem() = 0;
  virtual Object* ControlledShipObject() = 0;
  // Whether the player mans a turret, and the turret's add-on (only while
  // manned).
  virtual bool TurretManned() = 0;
  virtual AddOn* TurretAddOn() = 0;
  // The turret proxy while one exists, null otherwise.
  virtual Object* TurretProxy() = 0;
  // The object the camera rides on (the turret's carrier) and the turret
  // mount's offset on it, in the carrier's axes.
  virtual Object* CameraAnchor() = 0;
  virtual Float3 MountOffset() = 0;
  // The view camera's world position.
  virtual Float3 ViewCameraPosition() = 0;
  // Mouse look is on.
  virtual bool MouseLook() = 0;
  // The cockpit camera looks with a fixed orientation and no cinematic runs.
  virtual bool FixedCockpitLook() = 0;
};

// Installs the view (it must outlive its use); null puts back the empty one.
void SetShellView(ShellView* view);

// The view installed, else the empty one; never null.
ShellView& TheShellView();
