// What the HUD draws over the 3-D view: an icon with name and distance for
// every nav point, arrows beside the destination, the target marker and the
// aim-direction icon, in the virtual screen's pixels.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/base/sessioncvars.h"
#include "gk/fx/fxmaterial.h"
#include "gk/scene/gk3dobject.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/kovirtualscreen.h"
#include "gk/widgets/virtualscreen.h"
#include "include/gkgl.h"
#include "include/modelist.h"
#include "iuplua5/radarhud.h"
#include "iuplua5/radarobjects.h"
#include "iuplua5/shellview.h"
#include "lua/objecthold.h"
#include "objectengine/obbmodel.h"
#include "objectengine/oe.h"

namespace {

constexpr int kCmdGetName = 5;
constexpr int kCmdGetNavIcon = 88;
constexpr int32_t kCategoryNavPoint = 13;
constexpr int32_t kOptionRelativeViewport = 10;
constexpr float kFarOffset = 1e9f;
constexpr const char* kActivateNow = "Activate now.";

// Nav point types that say "Activate now." once reached.
bool IsActivatedNav(int32_t type) { return type == 12 || type == 13 || type == 21; }

// Direct3D-like APIs count screen y downward: the projected y turns over
// unless the driver's API name begins with "V".
bool FlipsY(GKGL* gl) {
  // A missing mode list or description counts as an API that needs the flip.
  ModeList* modes = gl->GetModeList();
  return !(modes && modes->description && modes->description[0] == 'V');
}

// The world pose of an object: its scene object's, else its own.
void WorldPose(Object* object, Float3& position, Matrix3& rows) {
  position = object->position;
  rows = object->GetRotationMatrix();
  GK3DObject* node = nullptr;
  // Position and axes are replaced together, so they come from the same source.
  if (object->Do(kCmdGetSceneNode, &node) && node) {
    Quat orientation;
    node->GetWorldTransform(&position, &orientation);
    QuatToMatrix3(rows, orientation);
  }
}

}  // namespace

// Takes a point in view axes and gives its place in the viewport, with -0.5 to 0.5 as the visible
// span and 0 as the centre. The factor 0.5 turns the projection's -1 to 1 into that span: x = 1 at
// depth 2 gives 0.25. Points at or behind the eye are refused, as the division would mirror them.
bool RadarHUD::ProjectView(GKGL* gl, const Float3& c, float& sx, float& sy) const {
  if (!(c.z > 0.0f)) return false;
  Matrix4 projection{};
  gl->GetProjectionMatrix(0, &projection);
  const auto& p = projection.m;
  const float x = p[0][0] * c.x + p[0][1] * c.y + p[0][2] * c.z + p[0][3];
  const float y = p[1][0] * c.x + p[1][1] * c.y + p[1][2] * c.z + p[1][3];
  sx = x * 0.5f / c.z;
  sy = y * 0.5f / c.z;
  if (FlipsY(gl)) sy = -sy;
  // A depth just above zero can overflow the division; such points are refused too.
  return std::isfinite(sx) && std::isfinite(sy);
}

void RadarHUD::Draw3D(GKGL* gl) {
  if (!m_showRadar || !gl) return;
  Object* target = m_target != 0 ? FindObject(m_target) : nullptr;
  ObjectHold hold(target);

  float saved[4] = {0, 0, 1, 1};
  gl->GetViewport(saved);
  float view[4] = {m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]};
  bool changed = false;
  // With this option the HUD's viewport is a fraction of the current one. Saved {100, 0, 800, 600}
  // and m_viewport {0.5, 0, 0.5, 1} give {500, 0, 400, 600}.
  if (gl->GetOption(kOptionRelativeViewport)) {
    view[0] = saved[0] + saved[2] * m_viewport[0];
    view[1] = saved[1] + saved[3] * m_viewport[1];
    view[2] = saved[2] * m_viewport[2];
    view[3] = saved[3] * m_viewport[3];
    changed = true;
  } else {
    changed = !std::equal(std::begin(saved), std::end(saved), std::begin(view));
  }
  if (changed) gl->SetViewport(view[0], view[1], view[2], view[3]);

  DrawNavPoints(gl);

  // Only a target of shape kind 1 with a model has a box to frame; without a root the frame is
  // skipped and the rest still drawn.
  const OBBNode* root = target && target->shapeKind == 1 && target->model ? target->model->Root() : nullptr;
  if (root) {
    Float3 position;
    Matrix3 rows;
    WorldPose(target, position, rows);
    // The box is built in model space and placed by the matrix below; the brackets receive the
    // pose as arguments instead and need no matrix.
    if (g_cvars.rTargetBoxMode) {
      BuildTargetBox(root, target->scale);
      // Model space to world: the rows are the axes, the position the origin.
      Matrix4 placement = Matrix4::Identity();
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) placement.m[r][c] = rows.m[c][r];
      }
      placement.m[0][3] = position.x;
      placement.m[1][3] = position.y;
      placement.m[2][3] = position.z;
      gl->PushMatrix();
      gl->MultMatrix(&placement);
      m_sprite.Render(gl, 0);
      m_sprite.Render(gl, 1);
      gl->PopMatrix();
    } else {
      const float aspect = g_supervisor ? g_supervisor->Aspect() : 0.75f;
      // Height over width, corrected by the screen's aspect; a viewport without width falls back
      // to the aspect alone.
      const float size = view[2] > 0 ? view[3] / view[2] * aspect : aspect;
      if (BuildTargetBrackets(gl, root, target->scale, position, rows, size)) {
        m_sprite.Render(gl, 0);
        m_sprite.Render(gl, 1);
      }
    }
  }

  DrawAimIcon(gl);
  // The caller's viewport is put back only here, so a return added after the change above must
  // restore it as well.
  if (changed) gl->SetViewport(saved[0], saved[1], saved[2], saved[3]);
}

// Collects the keys first and looks each object up again before drawing it, so the commands sent
// to one object cannot upset the walk over the table. The local copy is there because
// ClassifyTable fills m_walkKeys too.
void RadarHUD::DrawNavPoints(GKGL* gl) {
  if (!g_object_engine) return;
  m_walkKeys.clear();
  for (const ObjectNode* node = g_object_engine->remote_objects.First(); node; node = node->next) {
    if (node->value && node->value->category == kCategoryNavPoint) m_walkKeys.push_back(node->key);
  }
  const std::vector<ObjectKey> keys = m_walkKeys;
  for (ObjectKey key : keys) {
    Object* object = FindObject(key);
    if (!object || object->category != kCategoryNavPoint) continue;
    ObjectHold hold(object);
    float offset = 0.0f;
    if (!object->Do(kCmdGetNavRadius, &offset)) offset = 0.0f;
    int32_t type = 0;
    if (!object->Do(kCmdGetRadarBlip, &type)) type = 0;
    if (type == 13) {
      if (!m_show3000mNavpoint) continue;
      // Subtracting the huge offset brings the shown distance to 0, which makes DrawMarker print
      // the activation text. This happens when nothing blocks the jump (negative) or the nearest
      // blocker is far enough away.
      if (m_nearestDistance < 0 || m_nearestDistance >= kJumpBlockDistance) offset = kFarOffset;
    }
    const char* label = "NavPoint";
    const char* name = nullptr;
    if (object->Do(kCmdGetName, &name) && name && *name) label = name;
    int32_t icon = 0;
    // An icon number outside the table becomes 0, so the index into m_navIcons stays in range.
    if (!object->Do(kCmdGetNavIcon, &icon) || icon < 0 || icon >= m_navIconCount) icon = 0;
    const bool activated = IsActivatedNav(type);
    // Type 0 means that no destination is set, so a nav point answering 0 is not marked by
    // accident.
    const bool destination = m_destinationType != 0 && type == m_destinationType;
    DrawMarker(gl, object->position - m_viewPosition, label, offset, activated ? kActivateNow : nullptr,
               destination && activated ? m_destinationText : nullptr, m_navIcons[icon], m_sizes.navIcon, destination,
               nullptr, false);
  }
}

// Stacks a marker around the projected point: the text above, the icon centred on it, then the
// label and under that the distance. v runs from the eye to the object, and offset is taken off
// its length: 500 units with an offset of 200 shows "300m".
void RadarHUD::DrawMarker(GKGL* gl, const Float3& v, const char* label, float offset, const char* below,
                          const char* above, FXMaterial* icon, float half, bool isDestination, SuperMaterial* material,
                          bool clamp) {
  float px = 0, py = 0;
  if (!ScreenPoint(gl, v, clamp ? ScreenEdge::kClamp : ScreenEdge::kCull, px, py)) return;
  const VirtualScreenSize screen = CurrentVirtualScreen();
  const float H = static_cast<float>(screen.height);
  const float distance = std::max(0.0f, std::sqrt(LengthSquared(v)) - offset);

  SuperMaterial* drawn = material;
  if (icon) {
    // The age goes in before the material is fetched: 1 once the point is reached, 0 until then.
    icon->SetAge(distance <= 0 ? 1.0f : 0.0f);
    drawn = icon->GetSuperMaterial();
  }
  if (drawn) DrawQuad(gl, px, py, half, drawn);
  if (isDestination) DrawDestinationArrows(gl, px, py, half);

  static const float kWhite[4] = {1, 1, 1, 1};
  // The texts take the icon's own colour, and white when there is no material.
  const float* colour = drawn ? drawn->diffuse : kWhite;
  const float line = m_label ? m_label->LineHeight() : 0.0f;
  if (label && py + half < H) {
    DrawLabelText(gl, label, px, py + half, colour);
    const float next = py + half + line;
    if (next < H) {
      char text[32];
      const char* shown = text;
      // The exact comparison works because the distance was clamped to 0 above.
      if (distance == 0 && below) {
        shown = below;
      } else {
        // The cap keeps the conversion to int within range. The fraction is cut off, so 1234.9
        // prints as "1234m".
        std::snprintf(text, sizeof text, "%dm", static_cast<int>(std::min(distance, 2e9f)));
      }
      DrawLabelText(gl, shown, px, next, colour);
    }
  }
  if (above && *above && py - half > 0) DrawLabelText(gl, above, px, py - half - line, colour);
}

// Turns a vector from the eye into virtual screen pixels. kClamp pins points outside the viewport
// to its edge and kCull refuses them; any other mode lets them through with coordinates off the
// viewport. Points behind the eye fail in each mode.
bool RadarHUD::ScreenPoint(GKGL* gl, const Float3& v, ScreenEdge edge, float& px, float& py) const {
  float sx = 0, sy = 0;
  if (!ProjectView(gl, m_viewOrientation.Transform(v), sx, sy)) return false;
  if (edge == ScreenEdge::kClamp) {
    sx = std::clamp(sx, -0.5f, 0.5f);
    sy = std::clamp(sy, -0.5f, 0.5f);
  } else if (edge == ScreenEdge::kCull && (sx < -0.5f || sx > 0.5f || sy < -0.5f || sy > 0.5f)) {
    return false;
  }
  const VirtualScreenSize screen = CurrentVirtualScreen();
  const float W = static_cast<float>(screen.width);
  const float H = static_cast<float>(screen.height);
  // The offset from the centre becomes a fraction from 0 to 1, scaled by the HUD's viewport: width
  // 800, a full viewport and sx 0.25 give 600.
  px = W * (sx + 0.5f) * m_viewport[2] + W * m_viewport[0];
  py = H * (sy + 0.5f) * m_viewport[3] + H * m_viewport[1];
  if (gl->GetOption(kSurroundOption)) px -= W / 3;
  return true;
}

void RadarHUD::DrawQuad(GKGL* gl, float px, float py, float half, SuperMaterial* material) {
  // The corners run in a zigzag, the right edge first and then the left, each from top to bottom
  // as y counts downward here.
  const float corners[4][2] = {
      {px + half, py - half}, {px + half, py + half}, {px - half, py - half}, {px - half, py + half}};
  for (int i = 0; i < 4; ++i) {
    m_quadPositions[3 * i] = corners[i][0];
    m_quadPositions[3 * i + 1] = corners[i][1];
    m_quadPositions[3 * i + 2] = 0.0f;
  }
  m_quad.material = material;
  material->LoadTextures();
  gl->SetMaterial(material);
  gl->DrawPrimitive(&m_quad, 1);
}

// Draws up to three arrows on each side with a single icon, so style, colour and position are set
// again before each draw. An arrow whose envelope is missing leaves its place empty.
void RadarHUD::DrawDestinationArrows(GKGL* gl, float px, float py, float half) {
  GKIcon* arrow = m_navTargetIcon.get();
  if (!arrow) return;
  const float a = m_sizes.arrowIcon;
  for (int side = 0; side < 2; ++side) {
    const int32_t orientation = side == 0 ? 1 : 0;
    arrow->SetProperty(WNDPROP_STYLE, &orientation);
    for (int k = 1; k <= 3; ++k) {
      FXMaterial* envelope = m_arrows[k - 1];
      if (!envelope) continue;
      float colour[4];
      envelope->EvalEnvelope(colour, m_arrowClock);
      arrow->SetColor(colour[0], colour[1], colour[2], colour[3]);
      // k = 1 is next to the marker on both sides. With half 20 and arrow size 16 the left arrows
      // start at px - 36, - 52 and - 68, the right ones at px + 20, + 36 and + 52.
      const float x = side == 0 ? (px - half) - static_cast<float>(k) * a : (px + half) + static_cast<float>(k - 1) * a;
      arrow->SetPosition(x, py - a / 2);
      arrow->Draw(gl);
    }
  }
}

void RadarHUD::DrawLabelText(GKGL* gl, const char* text, float px, float top, const float colour[4]) {
  CTextDraw* label = m_label.get();
  if (!label) return;
  label->SetText(text);
  label->SetColor(colour[0], colour[1], colour[2], colour[3]);
  std::copy(colour, colour + 4, m_labelColour);
  // The width is known only once the text is set, so the position comes after it: a text 60 wide
  // starts at px - 30.
  label->SetPosition(px - label->GetTextWidth() / 2, top);
  label->Draw(gl);
}

void RadarHUD::DrawAimIcon(GKGL* gl) {
  const int32_t mode = g_cvars.flightCameraMode;
  ShellView& shell = TheShellView();
  const bool mouseLook = shell.MouseLook();
  const bool lookMode = shell.FixedCockpitLook();
  // The icon shows in camera mode 2, and in mode 0 only while the view can turn away from the
  // ship's nose.
  if (!(mode == 2 || (mode == 0 && (mouseLook || lookMode)))) return;
  // m_aimOffset starts at the HUD's view position while DrawMarker wants a vector from the eye, so
  // the camera's position is subtracted. The marker is clamped and stays on the viewport's edge
  // when the aim leaves it.
  const Float3 point = m_viewPosition + m_aimOffset - shell.ViewCameraPosition();
  DrawMarker(gl, point, nullptr, 0.0f, nullptr, nullptr, nullptr, m_sizes.aimIcon, false, &m_aimMaterial, true);
}
