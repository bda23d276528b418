// Compiled on its own: its helpers share names with other files of the folder.
#include "client/camera/flightcontrol.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "client/base/luaevents.h"
#include "client/base/sessioncvars.h"
#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "client/camera/controlledship.h"
#include "client/camera/flightcontrollers.h"
#include "client/camera/framerows.h"
#include "client/camera/turretproxy.h"
#include "client/camera/worldframe.h"
#include "client/input/inputactions.h"
#include "client/input/inputmanager.h"
#include "gk/gameclock.h"
#include "objectengine/oe.h"
#include "objects/addon.h"
#include "objects/object.h"
#include "objects/shipitem.h"
#include "objects/stdship.h"

PhysicalInput g_physical_input;
float g_desired_speed = 0.0f;

namespace {

using namespace inputaction;

constexpr int kShipStatusCommand = 2;   // a pointer to the eight-float controls
constexpr int kShipControlCommand = 3;  // takes eight floats of controls
constexpr int kMaxSpeedCommand = 19;
constexpr int kEquipmentCommand = 20;
constexpr int kFireBlockCommand = 77;  // a float that must be 0 or less to fire
constexpr int32_t kPlayerShipClassBit = 0x8000;

VelocityControllerState g_velocity_state;
AimControllerState g_aim_state;
SteeringGains g_gains;

int Input(int action) { return GetInputValue(action); }

// The actions a step reads that no reader takes this time: taps of them
// made now are dropped, not fired or flown seconds later.
void Skip(std::initializer_list<int> actions) {
  for (const int action : actions) SkipInputValue(action);
}
void SkipWeaponInputs() { Skip({kShoot1, kShoot2, kShoot3}); }
void SkipFlightInputs() {
  Skip({kTurnLeft, kTurnRight, kTurnUp, kTurnDown, kRotateCW, kRotateCCW, kStrafeLeft, kStrafeRight, kStrafeUp,
        kStrafeDown, kAccelerate, kDecelerate, kBrakes, kTurbo});
}

void SetPlayerMoved() {
  if (TheInputManager) TheInputManager->m_playerMoved = 1;
}

void SetTranslation(ShipControls& controls, const Float3& target, Object& ship, float dt) {
  float out[3];
  RunVelocityController(g_velocity_state, target, ship.velocity, ship.GetRotationMatrix(), dt, out);
  controls.value[ShipControls::kThrustX] = out[0];
  controls.value[ShipControls::kThrustY] = out[1];
  controls.value[ShipControls::kThrottle] = out[2];
}

// The controls the inputs ask for, published as the physical input.
void ReadControls(ShipControls& c) {
  float* v = c.value;
  v[ShipControls::kTurnX] =
      static_cast<float>(Input(kTurnUp) - Input(kTurnDown) + Input(kHeadFlightPitch) + Input(kPitch)) * 0.001f;
  v[ShipControls::kTurnY] =
      static_cast<float>(Input(kTurnLeft) - Input(kTurnRight) + Input(kHeadFlightTurn) + Input(kTurn)) * 0.001f;
  v[ShipControls::kTurnZ] =
      static_cast<float>(Input(kRotateCCW) - Input(kRotateCW) + Input(kHeadFlightRoll) + Input(kRoll)) * 0.001f;
  v[ShipControls::kThrustX] = static_cast<float>(Input(kStrafeRight) - Input(kStrafeLeft) + Input(kStrafeLR)) / 1000.0f;
  v[ShipControls::kThrustY] = static_cast<float>(Input(kStrafeUp) - Input(kStrafeDown) + Input(kStrafeUD)) / 1000.0f;
  const int accelerate = Input(kAccelerate);
  const int decelerate = Input(kDecelerate);
  v[ShipControls::kThrottle] =
      static_cast<float>(accelerate - decelerate + Input(kAccelTouch) + Input(kAccel)) / 1000.0f;
  // Both throttle keys at once are the brake.
  const bool brake = (accelerate != 0 && decelerate != 0) || Input(kBrakes) != 0;
  const bool turbo = Input(kTurbo) != 0;
  v[ShipControls::kBrake] = brake ? 1.0f : 0.0f;
  v[ShipControls::kTurbo] = turbo ? 1.0f : 0.0f;
  if (brake || turbo) SetPlayerMoved();
  g_physical_input.spin = {v[0], v[1], v[2]};
  g_physical_input.thrust = {v[3], v[4], v[5]};
  g_physical_input.brake = v[ShipControls::kBrake];
  g_physical_input.turbo = v[ShipControls::kTurbo];
}

}  // namespace

Float3 FlightAssistTarget(const ShipControls& c, Object& ship) {
  const float s = ObjectMaxSpeed(&ship);
  const Matrix3& r = ship.GetRotationMatrix();
  const Float3 forward = MatrixRow(r, 2);
  Float3 target = s * (c.value[ShipControls::kThrustX] * MatrixRow(r, 0) +
                       c.value[ShipControls::kThrustY] * MatrixRow(r, 1) + g_desired_speed * forward);
  if (g_desired_speed == 0.0f) {
    // At a standstill the reverse keys back up at full speed.
    if (Input(kDecelerate) != 0) target = target - s * forward;
    if (Input(kAccelTouch) < 0) target = target - s * forward;
  }
  if (c.value[ShipControls::kBrake] != 0) target = {};
  const float length = std::sqrt(LengthSquared(target));
  if (length > s && length > 0) target = target * (s / length);
  return target;
}

namespace {

void SteerControlledShip(ShipItem& item, Object& ship, const InventoryItemHandle& held) {
  const float dt = FlightStepSeconds();
  ShipControls c;
  const bool assist = g_cvars.flymodeflag != 0;
  if (g_free_camera) {
    if (assist) {
      const Float3 forward = MatrixRow(ship.GetRotationMatrix(), 2);
      SetTranslation(c, ObjectMaxSpeed(&ship) * g_desired_speed * forward, ship, dt);
    }
  } else {
    ReadControls(c);
    if (assist) SetTranslation(c, FlightAssistTarget(c, ship), ship, dt);
    const bool viewSteers = (TheInputManager && TheInputManager->m_mouseLook) || g_fixed_orientation_look;
    if (viewSteers) {
      c.value[ShipControls::kTurnX] = c.value[ShipControls::kTurnY] = c.value[ShipControls::kTurnZ] = 0;
      g_gains = SetupSteeringGains(item, ship);
      RunAimController(g_aim_state, g_gains, c, ship.GetRotationMatrix(), MatrixRow(g_view_frame, 2),
                       MatrixRow(g_view_frame, 1), dt);
    } else {
      c.value[ShipControls::kTurnY] -= g_look_yaw_delta;
      c.value[ShipControls::kTurnX] -= g_look_pitch_delta;
    }
  }
  g_look_yaw_delta = 0;
  g_look_pitch_delta = 0;
  item.SetControls(&c, held);
}

// The player's ships other than a controlled one (a manned turret's):
// flight assist and their engines run here.
void StepLocalPlayerShips() {
  ObjectEngine* engine = g_object_engine;
  if (!engine) return;
  const uint16_t local = engine->GetLocalOwner();
  const float dt = FlightStepSeconds();
  // What the engines do is added and removed after the walk, as in the
  // engine's own step.
  const uint8_t deferAdds = engine->m_DeferAdds;
  const uint8_t deferRemoves = engine->m_DeferRemoves;
  engine->m_DeferAdds = 1;
  engine->m_DeferRemoves = 1;
  for (ObjectNode* node = engine->local_objects.First(); node; node = node->next) {
    Object* object = node->value;
    if (!object || object->category != 1 || object->Owner() != local || !(object->classId & kPlayerShipClassBit))
      continue;
    ShipControls* current = nullptr;
    object->Do(kShipStatusCommand, &current);
    if (current) {
      if (current->value[ShipControls::kBrake] != 0 || current->value[ShipControls::kTurbo] != 0) SetPlayerMoved();
      if (g_cvars.flymodeflag != 0) {
        ShipControls c = *current;
        const Float3 forward = MatrixRow(object->GetRotationMatrix(), 2);
        SetTranslation(c, ObjectMaxSpeed(object) * g_desired_speed * forward, *object, dt);
        object->Do(kShipControlCommand, &c);
      }
    }
    ShipPortList* ports = nullptr;
    if (object->Do(kEquipmentCommand, &ports) && ports && !ports->empty() && ports->front().addOn)
      ports->front().addOn->Fire(0, InventoryItemHandle(), object);
  }
  engine->m_DeferAdds = deferAdds;
  engine->m_DeferRemoves = deferRemoves;
  if (!deferAdds) engine->ProcessDeferredAdds();
  if (!deferRemoves) engine->ProcessDeferredRemoves(true);
}

}  // namespace

float ObjectMaxSpeed(Object* object) {
  float speed = 0;
  if (!object || !object->Do(kMaxSpeedCommand, &speed)) return 0;
  return speed;
}

float FlightStepSeconds() { return g_object_engine ? g_object_engine->m_StepSeconds : 0.0f; }

void ResetFlightControllers() {
  g_velocity_state = {};
  g_aim_state = {};
  g_gains = {};
}

void FlightControlStep() {
  g_physical_input = {};
  if (g_current_cinematic) {
    // No camera reads them either while a cinematic runs.
    SkipFlightInputs();
    return;
  }
  // Held for the step: what the controls set off may drop the script's
  // reference.
  const InventoryItemHandle held = ControlledShipHandle();
  ShipItem* item = ControlledShipItem();
  Object* ship = item ? item->m_ship : nullptr;
  if (item && ship) {
    SteerControlledShip(*item, *ship, held);
  } else {
    // An item without its ship counts as no ship.
    if (TurretManned()) StepLocalPlayerShips();
    // The free-fly and mount cameras may read the other flight actions.
    Skip({kBrakes, kTurbo});
  }
}

void WeaponFireStep() {
  if (g_current_cinematic) {
    SkipWeaponInputs();
    return;
  }
  if (TurretManned()) {
    // The turret fires on the primary trigger alone.
    Skip({kShoot1, kShoot3});
    TurretFireStep();
    return;
  }
  const InventoryItemHandle held = ControlledShipHandle();
  ShipItem* item = ControlledShipItem();
  Object* ship = item ? item->m_ship : nullptr;
  float block = 0;
  if (!ship || !ship->Do(kFireBlockCommand, &block) || !(block <= 0)) {
    // No ship, or one that may not fire yet (its spawn protection).
    SkipWeaponInputs();
    return;
  }
  const bool shoot2 = Input(kShoot2) != 0;
  const bool shoot1 = Input(kShoot1) != 0;
  const bool shoot3 = Input(kShoot3) != 0;
  const bool enabled = g_weapons_enabled != 0;
  item->FireWeaponGroup(0, shoot2 && enabled, held);
  item->FireWeaponGroup(1, shoot1 && enabled, held);
  item->FireWeaponGroup(2, shoot3 && enabled, held);
  if (shoot1 || shoot2 || shoot3) SetPlayerMoved();
}

void DesiredSpeedUpdate() {
  Object* ship = ControlledShipObject();
  if (!ship || !ship->IsValid()) {
    Skip({kViewToggle, kCameraToggle});
    return;
  }
  if (Input(kViewToggle) != 0) CycleCameraMode();
  Input(kCameraToggle);  // read to clear the impulse
  if (g_cvars.flymodeflag == 0 || g_free_camera) return;
  const float before = g_desired_speed;
  const float change = 0.5f * (g_game_clock ? g_game_clock->frameSeconds : 0.0f);
  bool changed = false;
  if (Input(kAccelerate) != 0 || Input(kAccel) > 0 || Input(kAccelTouch) > 0) {
    g_desired_speed += change;
    changed = true;
  } else if (Input(kDecelerate) != 0 || Input(kAccel) < 0 || Input(kAccelTouch) < 0) {
    g_desired_speed -= change;
    changed = true;
  }
  if (changed) {
    g_desired_speed = std::clamp(g_desired_speed, 0.0f, 1.0f);
    SetPlayerMoved();
  }
  if (g_desired_speed != before) FireLuaEvent("DESIRED_SPEED_CHANGED");
}
