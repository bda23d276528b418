// The target marker: corner brackets around the target's projected box tree
// on the screen, or its root box as lines in the world.
#include <algorithm>
#include <cmath>

#include "gk/widgets/kovirtualscreen.h"
#include "include/gkgl.h"
#include "iuplua5/radarhud.h"
#include "iuplua5/shellview.h"
#include "objectengine/obbmodel.h"

namespace {

constexpr int32_t kCornerLevel = 3;
constexpr float kLeastSize = 0.02f;
constexpr int32_t kBracketVertices = 16;
constexpr int32_t kBoxVertices = 24;

// Corner i of a box (bits 0, 1, 2: the minus or plus side of axis 0, 1, 2)
// in model space, scaled.
Float3 BoxCorner(const OBBNode& box, const Float3& scale, int i) {
  Float3 corner = box.centre;
  for (int axis = 0; axis < 3; ++axis) {
    const float sign = (i >> axis) & 1 ? 1.0f : -1.0f;
    corner = corner + box.axis[axis] * (sign * box.half[axis]);
  }
  return {corner.x * scale.x, corner.y * scale.y, corner.z * scale.z};
}

// The screen rectangle (fractions, y down) a walk of the box tree grows
// over the corners of its third-level boxes.
struct BoundsWalk {
  const RadarHUD& hud;
  GKGL* gl;
  Float3 scale;
  Float3 position;
  Matrix3 rows;
  Float3 camera;
  float x0, y0, x1, y1;

  // A point in world space to fractions of the view; false behind it.
  bool Project(const Float3& world, float& x, float& y) const {
    float sx = 0, sy = 0;
    if (!hud.ProjectView(gl, hud.m_viewOrientation.Transform(world - camera), sx, sy)) return false;
    x = sx + 0.5f;
    y = sy + 0.5f;
    return true;
  }
  // Model space to world: the rows are the model's axes.
  Float3 Place(const Float3& s) const {
    return position + Float3{rows.m[0][0], rows.m[0][1], rows.m[0][2]} * s.x +
           Float3{rows.m[1][0], rows.m[1][1], rows.m[1][2]} * s.y +
           Float3{rows.m[2][0], rows.m[2][1], rows.m[2][2]} * s.z;
  }
};

// Above the third level the walk goes down the first child, then the
// second; a box of the third level gives its corners (those behind the
// camera have no place on the screen and are left out).
void ProjectModelBounds(BoundsWalk& walk, const OBBNode* box, int level) {
  if (!box) return;
  if (level < kCornerLevel) {
    ProjectModelBounds(walk, box->first, level + 1);
    ProjectModelBounds(walk, box->second, level + 1);
    return;
  }
  for (int i = 0; i < 8; ++i) {
    float x = 0, y = 0;
    if (!walk.Project(walk.Place(BoxCorner(*box, walk.scale, i)), x, y)) continue;
    walk.x0 = std::min(walk.x0, x);
    walk.x1 = std::max(walk.x1, x);
    walk.y0 = std::min(walk.y0, y);
    walk.y1 = std::max(walk.y1, y);
  }
}

}  // namespace

bool RadarHUD::BuildTargetBrackets(GKGL* gl, const OBBNode* root, const Float3& scale, const Float3& position,
                                   const Matrix3& orientation, float size) {
  if (!gl || !root) return false;
  BoundsWalk walk{*this, gl, scale, position, orientation, TheShellView().ViewCameraPosition(), 0, 0, 0, 0};
  float cx = 0, cy = 0;
  if (!walk.Project(position, cx, cy)) return false;
  walk.x0 = walk.x1 = cx;
  walk.y0 = walk.y1 = cy;
  ProjectModelBounds(walk, root, 1);
  float x0 = walk.x0, x1 = walk.x1, y0 = walk.y0, y1 = walk.y1;
  if (x1 - x0 < kLeastSize * size) {
    x0 = cx - kLeastSize / 2 * size;
    x1 = cx + kLeastSize / 2 * size;
  }
  if (y1 - y0 < kLeastSize) {
    y0 = cy - kLeastSize / 2;
    y1 = cy + kLeastSize / 2;
  }
  if (gl->GetOption(kSurroundOption)) {
    x0 = 3 * x0 - 1;
    x1 = 3 * x1 - 1;
  }
  const float q = (x1 - x0) / 4;
  const float r = (y1 - y0) / 4;
  // Eight strokes, each from or to a corner of the rectangle.
  const float strokes[kBracketVertices][2] = {
      {x0, y0}, {x0 + q, y0}, {x1 - q, y0}, {x1, y0}, {x1, y0}, {x1, y0 + r}, {x1, y1 - r}, {x1, y1},
      {x1, y1}, {x1 - q, y1}, {x0 + q, y1}, {x0, y1}, {x0, y1}, {x0, y1 - r}, {x0, y0 + r}, {x0, y0},
  };
  const float* colour = m_selectionMaterial.diffuse;
  for (int i = 0; i < kBracketVertices; ++i) {
    m_markerPositions[3 * i] = strokes[i][0];
    m_markerPositions[3 * i + 1] = strokes[i][1];
    m_markerPositions[3 * i + 2] = 0.0f;
    // The corners are 0, 3, 4, 7, ...: the strokes fade toward the sides' middles.
    const bool corner = (i % 4 == 0) || (i % 4 == 3);
    for (int k = 0; k < 3; ++k) m_markerColours[4 * i + k] = colour[k];
    m_markerColours[4 * i + 3] = corner ? colour[3] : 0.0f;
  }
  m_marker.type = kPrimScreenSpace2 | kPrimLineList;
  m_marker.count = kBracketVertices;
  m_marker.colours = m_markerColours;
  m_selectionMaterial.flags |= kMaterialBlend | kMaterialAdditiveBlend;
  return true;
}

void RadarHUD::BuildTargetBox(const OBBNode* root, const Float3& scale) {
  if (!root) return;
  Float3 corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = BoxCorner(*root, scale, i);
  // The twelve edges join corners that differ along one axis.
  int n = 0;
  for (int i = 0; i < 8; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      if ((i >> axis) & 1) continue;
      for (const Float3& p : {corners[i], corners[i | (1 << axis)]}) {
        m_markerPositions[3 * n] = p.x;
        m_markerPositions[3 * n + 1] = p.y;
        m_markerPositions[3 * n + 2] = p.z;
        ++n;
      }
    }
  }
  m_marker.type = kPrimLineList;
  m_marker.count = kBoxVertices;
  m_marker.colours = nullptr;
}
