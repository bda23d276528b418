/*
 * Draws a horizontal bar with four draggable limits, a centre mark and a live raw mark, and lets
 * the mouse move the limits. A left press picks the handle under the pointer, takes the capture
 * and notes the start value; each captured move turns pixels into units and hands the sum to
 * SetHandle. That keeps the limits in order, pulls the centre along and raises ACTION on the
 * linked element. Drawing and hit testing share the same handle width, 0.3 of the height, so the
 * two must change together.
 */
#include "iuplua5/gkiupjoystick.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gk/colorconv.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/windowdisposal.h"
#include "iuplua5/hudlines.h"

namespace {

void ShapeColour(float r, float g, float b) {
  SuperMaterial& m = DebugLineMaterial();
  m.diffuse[0] = r;
  m.diffuse[1] = g;
  m.diffuse[2] = b;
  m.diffuse[3] = 1;
  m.flags = 12;
}

void Triangle(float ax, float ay, float bx, float by, float cx, float cy, GKGL* gl) {
  const float positions[9] = {ax, ay, 0, bx, by, 0, cx, cy, 0};
  const float texcoords[6] = {};
  DrawHUDStrip2D(positions, texcoords, 1, gl);
}

}  // namespace

GKiupJoystickCalibrator::GKiupJoystickCalibrator(JoystickLink* link)
    : GKWnd(nullptr, nullptr, kKind, WNDFLAG_SHOWN), m_link(link) {}

// Casting a float outside the int32 range, or NaN, is undefined, so those cases are answered
// first: NaN gives 0 and the rest stop at the nearest end.
int32_t GKiupJoystickCalibrator::Whole(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The whole height of the widget counts, not just the drawn triangle. Where handles overlap the
// first test wins, so the order here decides which one is picked.
int32_t GKiupJoystickCalibrator::HandleAt(float px, float py) const {
  if (py < y || py > y + height) return kNone;
  const float d = 0.3f * height;
  const auto inside = [px](float lo, float hi) { return px > lo && px < hi; };
  if (inside(ScreenX(leftSat), ScreenX(leftSat) + d)) return kLeftSat;
  if (inside(ScreenX(leftDead) - d, ScreenX(leftDead))) return kLeftDead;
  if (inside(ScreenX(rightDead), ScreenX(rightDead) + d)) return kRightDead;
  if (inside(ScreenX(rightSat) - d, ScreenX(rightSat))) return kRightSat;
  return kNone;
}

float GKiupJoystickCalibrator::HandleValue(int32_t handle) const {
  switch (handle) {
    case kLeftSat:
      return leftSat;
    case kLeftDead:
      return leftDead;
    case kRightDead:
      return rightDead;
    case kRightSat:
      return rightSat;
    default:
      return 0;
  }
}

void GKiupJoystickCalibrator::SetHandle(int32_t handle, float v) {
  // Limits are kept in order: each stops at its neighbours (clamp would
  // assert on limits a script stored out of order).
  const auto limit = [](float value, float lo, float hi) { return std::min(std::max(value, lo), hi); };
  float* slot = nullptr;
  switch (handle) {
    case kLeftSat:
      slot = &leftSat;
      *slot = limit(v, -1000, leftDead);
      break;
    case kLeftDead:
      slot = &leftDead;
      *slot = limit(v, leftSat, rightDead);
      break;
    case kRightDead:
      slot = &rightDead;
      *slot = limit(v, leftDead, rightSat);
      break;
    case kRightSat:
      slot = &rightSat;
      *slot = limit(v, rightDead, 1000);
      break;
    default:
      return;
  }
  // The centre must stay between the dead limits. With the centre at 0, dragging leftDead from
  // -100 to 50 moves the centre to 50 and raises a second ACTION for it.
  bool centreMoved = false;
  if (centre < leftDead) {
    centre = leftDead;
    centreMoved = true;
  } else if (centre > rightDead) {
    centre = rightDead;
    centreMoved = true;
  }
  Ihandle* e = m_link ? m_link->element : nullptr;
  koControlRaiseFound(e, "ACTION", {Ivalue::Int(handle), Ivalue::Int(Whole(*slot))});
  // The link is read again because the first ACTION may have run a script that changed it.
  if (centreMoved && m_link)
    koControlRaiseFound(m_link->element, "ACTION", {Ivalue::Int(kCentre), Ivalue::Int(Whole(centre))});
}

int GKiupJoystickCalibrator::HandleMouseButton(int32_t code, float px, float py, int32_t) {
  dragged = HandleAt(px, py);
  // While this widget holds the capture, a left release is taken even off every handle, so a drag
  // can end anywhere.
  if ((dragged == kNone && CaptureTarget != this) || !(code & MOUSE_LEFT)) return 0;
  if (code & MOUSE_PRESSED) {
    SetCapture();
    dragX = px;
    dragValue = HandleValue(dragged);
  } else {
    ReleaseCapture();
  }
  return 1;
}

int GKiupJoystickCalibrator::HandleMouseMove(float px, float, int32_t) {
  // ACTION may destroy the element: this widget stays allocated until then.
  const WindowDispatchScope scope;
  if (CaptureTarget != this) return 0;
  // A calibrator without width has no scale to drag along.
  if (!(width > 0)) return 1;
  // The full width spans 2000 units: at width 200, 10 pixels add 100. The sum itself is not
  // limited, so a pointer that overshoots must come back before the handle follows again.
  dragValue += (px - dragX) * 2000 / width;
  dragX = px;
  SetHandle(dragged, dragValue);
  return 1;
}

void GKiupJoystickCalibrator::OnKillFocus() {
  // Without the capture HandleMouseMove ignores moves, so losing the focus ends the drag.
  if (CaptureTarget == this) ReleaseCapture();
}

void GKiupJoystickCalibrator::Draw(GKGL* gl) {
  if (!gl && g_supervisor) gl = g_supervisor->CurrentGKGL();
  if (!gl || !IsShown()) return;
  const auto px = [this](float v) { return std::floor(ScreenX(v)); };
  const float d = 0.3f * height;
  const float top = y + 0.3f * height, bottom = y + 0.6f * height;
  float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  CopyColorToLinear(grey, grey);
  // Six stops bound five bands: even ones, the outer ends and the dead zone, are grey, and the two
  // live ranges between are white.
  const float stops[6] = {x, px(leftSat), px(leftDead), px(rightDead), px(rightSat), x + width};
  for (int i = 0; i < 5; ++i) {
    if (i % 2 == 0)
      ShapeColour(grey[0], grey[1], grey[2]);
    else
      ShapeColour(1, 1, 1);
    DrawHUDRect2D(stops[i], top, stops[i + 1], bottom, gl);
  }
  ShapeColour(1, 1, 1);
  const float ls = px(leftSat), rs = px(rightSat), ld = px(leftDead), rd = px(rightDead);
  Triangle(ls, bottom, ls + d, bottom + d, ls, bottom + d, gl);
  Triangle(rs, bottom, rs, bottom + d, rs - d, bottom + d, gl);
  Triangle(ld, top, ld - d, top - d, ld, top - d, gl);
  Triangle(rd, top, rd, top - d, rd + d, top - d, gl);
  const float lineTop = y + 0.25f * height, lineBottom = y + 0.75f * height;
  DrawHUDLine2D(px(centre), lineTop, px(centre), lineBottom, gl);
  // Drawn last, so the raw mark covers the centre mark where they meet.
  ShapeColour(1, 0, 0);
  DrawHUDLine2D(px(raw), lineTop, px(raw), lineBottom, gl);
}
