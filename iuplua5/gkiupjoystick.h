#pragma once
// The widget of the toolkit's "joystick" control: one joystick axis on a
// -1000..1000 scale with its saturation and dead-zone limits, centre and raw
// value; the player drags the four limits with the left button, and each
// change is reported to the element's ACTION. Game thread only.
#include <cstdint>

#include "gk/widgets/gkwnd.h"
#include "iuplua5/kocontrol.h"

class GKiupJoystickCalibrator;

// The calibrator element's record: made with its widget, freed with the
// element (the widget lets go of it first).
struct JoystickLink : KoControlRecord {
  static constexpr char kKind[] = "joystick";
  static constexpr char kRecordName[] = "DATA";
  Ihandle* element = nullptr;
  GKiupJoystickCalibrator* widget = nullptr;
  // The answer of the limit reads, shared by the four names.
  char number[16] = {};
};

class GKiupJoystickCalibrator : public GKWnd {
 public:
  // Handles under the pointer; kCentre is what ACTION hears when the centre
  // followed a dead zone.
  enum Handle : int32_t { kNone = 0, kLeftSat, kLeftDead, kRightDead, kRightSat, kCentre };
  static constexpr uint8_t kKind = 13;

  explicit GKiupJoystickCalibrator(JoystickLink* link);

  // The element is going: no callback is raised from now on.
  void Detach() { m_link = nullptr; }

  // Truncated toward zero; stored values are unchecked, so a value past the
  // 32-bit range stops at its end and one that makes no number gives 0.
  static int32_t Whole(float value);

  // The screen x of an axis value.
  float ScreenX(float value) const { return (value + 1000) * width / 2000 + x; }
  // The handle under the point, kNone when none.
  int32_t HandleAt(float px, float py) const;
  // The limited value goes to the handle; the centre follows the dead zones;
  // ACTION hears both, the centre only while the element outlives the
  // first.
  void SetHandle(int32_t handle, float value);

  // ---- Window slots.
  void Draw(GKGL* gl) override;

  // ---- CmdTarget slots.
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;
  void OnKillFocus() override;

  float leftSat = 0, rightSat = 0, leftDead = 0, rightDead = 0, centre = 0, raw = 0;
  float dragX = 0;
  int32_t dragged = kNone;
  float dragValue = 0;

 private:
  float HandleValue(int32_t handle) const;
  JoystickLink* m_link;
};
