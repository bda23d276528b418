/*
 * Shows one mesh object that turns by itself or under an arcball drag. LoadObject creates it, and
 * ReplaceObject swaps it in and deletes the former one, since the view owns it. The mouse handlers
 * set orientation and held; Update copies orientation to the object while held and back from the
 * object otherwise, so a drag starts from what is shown.
 */
#include "gk/widgets/gksingleobjectview.h"

#include <cmath>
#include <cstring>
#include <string>

#include "gk/gkgeometry.h"
#include "gk/gkmatrix.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/widgets/propertyvalue.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Set while a mesh loads: loading may run scripts or a loading screen that
// reach a view again.
bool g_loading_object = false;

}  // namespace

GKSingleObjectView::GKSingleObjectView() = default;

GKSingleObjectView::~GKSingleObjectView() { ReplaceObject(nullptr); }

void GKSingleObjectView::ReplaceObject(GKMeshObject* object) {
  if (m_object) {
    // Taken out of the view before it is deleted, so no dangling pointer stays behind. The new
    // object must not be the current one.
    RemoveObject(m_object);
    delete m_object;
  }
  m_object = object;
  if (object) AddObject(object);
}

void GKSingleObjectView::LoadObject(const char* meshName, const char* fileName) {
  if (g_loading_object) return;
  g_loading_object = true;
  struct Done {
    // Clears the flag on the early returns too; left set, it would block later loads in every
    // view.
    ~Done() { g_loading_object = false; }
  } done;
  // The former object goes first, so a failed load leaves the view empty.
  ReplaceObject(nullptr);
  GKMesh* mesh = GetMesh(fileName, meshName);
  if (!mesh) return;
  const float radius = mesh->m_radius;
  GKMeshObject* object = NewMeshObject(mesh, nullptr, nullptr);
  if (!object) return;
  object->m_orient.x = 0;
  object->m_orient.z = 0;
  object->m_orient.w = 1;
  object->m_pos = Float3{0, 0, 2 * radius};
  std::memcpy(object->m_secondarycolor, colour, sizeof colour);
  ReplaceObject(object);
}

void GKSingleObjectView::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  switch (property) {
    case WNDPROP_STYLE:
      mode = widgetprop::ReadInt(value);
      return;
    case WNDPROP_FGCOLOR:
      std::memcpy(colour, value, sizeof colour);
      if (m_object) std::memcpy(m_object->m_secondarycolor, colour, sizeof colour);
      return;
    case WNDPROP_LABEL: {
      const char* text = *static_cast<const char* const*>(value);
      const char* colon = text ? std::strchr(text, ':') : nullptr;
      // "parts:wheel" loads mesh wheel from file parts. Without a colon, or with nothing after it,
      // the former object is still removed.
      if (!colon || !colon[1]) {
        LoadObject(nullptr, nullptr);
        return;
      }
      const std::string file(text, static_cast<size_t>(colon - text));
      LoadObject(colon + 1, file.c_str());
      return;
    }
    case WNDPROP_IMAGE: {
      if (!m_object) return;
      const char* suffix = *static_cast<const char* const*>(value);
      GKMeshObject* copy = m_object->CloneInstanced(suffix);
      if (copy) ReplaceObject(copy);
      return;
    }
    case kPropertyTurningSpeed:
      turningSpeed = widgetprop::ReadFloat(value);
      return;
    default:
      GK3DView::SetProperty(property, value);
  }
}

int32_t GKSingleObjectView::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  switch (property) {
    case WNDPROP_LABEL: {
      const char* empty = "";
      std::memcpy(out, &empty, sizeof empty);
      return WNDPROPTYPE_STRING;
    }
    case kPropertyTurningSpeed:
      std::memcpy(out, &turningSpeed, sizeof turningSpeed);
      return WNDPROPTYPE_FLOAT;
    default:
      return GK3DView::GetProperty(property, out);
  }
}

void GKSingleObjectView::Update(float dt) {
  GK3DView::Update(dt);
  if (!m_object) return;
  if (!IsShownWithParents(this)) {
    m_object->m_pos = Float3{kParkedX, 0, 0};
    // This is past the 0.5 at which the zoom ends, so a view shown again starts at the normal
    // distance.
    angle = kPi / 2;
    return;
  }
  m_object->Update(dt);
  const GKMesh* mesh = m_object->FirstMesh();
  const float r = mesh ? mesh->m_radius : 0;
  if (mesh) m_object->m_pos = Float3{0, 0, 2 * r};
  // The distance falls from 20 radii at angle 0 through 11 at 0.25 to 2 at 0.5, where it meets the
  // normal distance without a jump.
  if (mode == kModeZoomIn && angle < 0.5f && mesh) m_object->m_pos.z = ((0.5f - angle) * 36 + 2) * r;
  if (mode == kModeZoomIn || mode == kModeTurn) {
    if (!held) {
      const float s = std::sin(angle);
      m_object->m_orient = Quat{0, std::cos(kTilt) * s, -std::sin(kTilt) * s, std::cos(angle)};
    }
    // Runs on while held, so in these two modes a release returns the object to the automatic
    // turn; otherwise it stays as dragged.
    angle += dt * turningSpeed;
    // Taking off 2 pi keeps the same sine and cosine and lands just above 2 pi, clear of the zoom
    // below 0.5.
    if (angle > 4 * kPi) angle -= 2 * kPi;
  }
  if (held)
    m_object->m_orient = orientation;
  else
    orientation = m_object->m_orient;
}

bool GKSingleObjectView::ArcballAt(float px, float py, Float3& out) const {
  // A view without area ignores the pointer: its fractions divide by zero.
  if (!(width > 0) || !(height > 0)) return false;
  // In a 200 by 100 view at the origin, pointer (150, 25) gives u 0.75 and v 0.25, hence the point
  // (0.5, 0.5); up is positive.
  const float u = (px - x) / width, v = (py - y) / height;
  ArcballPoint(out, 2 * u - 1, 1 - 2 * v);
  return true;
}

int GKSingleObjectView::HandleMouseButton(int32_t code, float px, float py, int32_t) {
  if (!IsEnabled()) return 0;
  m_lastButton = code;
  // A wheel step has no release: it would leave the object held.
  if (code & (MOUSE_WHEELUP | MOUSE_WHEELDOWN)) return 1;
  if (!(code & MOUSE_PRESSED)) {
    held = 0;
    if (CaptureTarget == this) ReleaseCapture();
    return 1;
  }
  held = 1;
  if (code & MOUSE_LEFT) {
    SetCapture();
    if (!ArcballAt(px, py, m_pressPoint)) m_pressPoint = Float3{0, 0, 1};
    m_pressOrientation = orientation;
  }
  return 1;
}

int GKSingleObjectView::HandleMouseMove(float px, float py, int32_t) {
  if (!IsEnabled()) return 0;
  if (!held) return 0;
  if (!(m_lastButton & MOUSE_LEFT)) return 1;
  if (!ArcballAt(px, py, m_currentPoint)) return 1;
  Quat arc;
  QuatArc(arc, m_pressPoint, m_currentPoint);
  NormalizeQuaternion(arc);
  // Built from the press state at each move, so rounding does not pile up and returning to the
  // press point restores the orientation.
  orientation = m_pressOrientation;
  orientation.Multiply(arc);
  return 1;
}

float GKSingleObjectView::ProjectPoint(const Float3& point, Float3* out) {
  if (!m_object) return GK3DView::ProjectPoint(point, out);
  Matrix3 turn;
  QuatToMatrix3(turn, m_object->m_orient);
  // The point is in the object's own coordinates: it is turned first and then shifted, since the
  // shift itself must not be rotated.
  return GK3DView::ProjectPoint(turn.Transform(point) + m_object->m_pos, out);
}
