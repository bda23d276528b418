#pragma once
// The input actions by the numbers the bindings give them, as the flight
// control and the cameras read them (GetInputValue).
namespace inputaction {

enum : int {
  kTurnLeft = 1,
  kTurnRight = 2,
  kTurnUp = 3,
  kTurnDown = 4,
  kRotateCW = 5,
  kRotateCCW = 6,
  kAccelerate = 7,
  kDecelerate = 8,
  kTurbo = 9,
  kBrakes = 10,
  kShoot1 = 11,
  kShoot2 = 12,
  kShoot3 = 13,
  kCameraToggle = 14,
  kViewToggle = 15,
  kStrafeLeft = 17,
  kStrafeRight = 18,
  kStrafeUp = 19,
  kStrafeDown = 20,
  kLookX = 36,
  kLookY = 37,
  kTurn = 40,
  kPitch = 41,
  kRoll = 42,
  kAccel = 43,
  kStrafeLR = 44,
  kStrafeUD = 45,
  kLookPress = 46,
  kAccelTouch = 47,
  kHeadFlightTurn = 48,
  kHeadFlightPitch = 49,
  kHeadFlightRoll = 50,
};

}  // namespace inputaction
