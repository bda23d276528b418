/*
 * Shows a zone as a box frame: clones of the object's mesh mark the eight corners and textured
 * lines draw the twelve edges. The frame is built when the object enters the world and taken down
 * when it leaves or is destroyed. The lines use a reference-counted beam material, which an object
 * built from parameters makes and its copies share.
 */
#include "objects/safezoneobject.h"

#include <cmath>
#include <numbers>

#include "gk/fx/gktexturedline.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "objects/beammaterial.h"

namespace {

constexpr int kSceneList = 0;

// The angles of the corner markers' turns, taken in double precision, so a
// quarter turn's cosine is a tiny positive number (about 6.1e-17) rather
// than 0.
constexpr double kQuarterTurn = std::numbers::pi / 2;
constexpr double kEighthTurn = std::numbers::pi / 4;

struct Corner {
  int sx, sy, sz;  // offset signs
  Quat orientation;
};

std::array<Corner, 8> CornerTable() {
  const auto f = [](double v) { return static_cast<float>(v); };
  // A quaternion holds the sine and cosine of half its angle, so the 90-degree values here make
  // half turns and the 45-degree values make quarter turns. The row {0, 0, -s45, c45} is a quarter
  // turn backwards about z.
  const double s90 = std::sin(kQuarterTurn), c90 = std::cos(kQuarterTurn);
  const double s45 = std::sin(kEighthTurn), c45 = std::cos(kEighthTurn);
  // Two components of about 0.7071 square to 0.5 each, so the half turn about the y-z diagonal
  // keeps unit length.
  const double half = std::sqrt(2.0) / 2.0;
  return {{
      {-1, -1, -1, {0, 0, f(s90), f(c90)}},
      {+1, -1, -1, {f(s45), 0, 0, f(c45)}},
      {+1, +1, -1, {0, 0, 0, 1}},
      {-1, +1, -1, {0, 0, f(-s45), f(c45)}},
      {-1, -1, +1, {0, f(half * s90), f(half * s90), f(c90)}},
      {+1, -1, +1, {f(-s90), 0, 0, f(c90)}},
      {+1, +1, +1, {0, f(s45), 0, f(c45)}},
      {-1, +1, +1, {0, f(s90), 0, f(c90)}},
  }};
}

// A null mesh object, one without a first mesh, or a first mesh with no parts all count as no
// geometry.
bool HasGeometry(const GKMeshObject* mesh) {
  const GKMesh* first = mesh ? mesh->FirstMesh() : nullptr;
  return first && (!first->m_opaqueparts.empty() || !first->m_translucentparts.empty());
}

}  // namespace

SafeZoneObject::SafeZoneObject(const ParameterMap& params) : StdZoneObject(params) { ReadBeamTexture(params); }

SafeZoneObject::SafeZoneObject(const SafeZoneObject& prototype)
    : StdZoneObject(prototype), material(prototype.material), sharesMaterial(1) {
  // Counted, so a copy outliving its prototype keeps a live material.
  if (material) ++material->references;
}

SafeZoneObject::~SafeZoneObject() {
  // The lines were made with the material, so they are deleted before this object gives up its
  // reference to it.
  TakeDownFrame();
  ReleaseBeamMaterial(material);
}

Object* SafeZoneObject::Clone() { return new SafeZoneObject(*this); }

void SafeZoneObject::ReadBeamTexture(const ParameterMap& params) {
  const char* texture = params.GetString("BeamTexture", nullptr);
  // Without the key the current material stays; an object that never had one gets no frame, since
  // BuildFrame needs it.
  if (!texture) return;
  if (material) {
    SwapBeamTexture(material, texture);
  } else {
    material = NewBeamMaterial(texture, kZoneFrameMaterialFlags);
  }
}

void SafeZoneObject::LoadParameters(const ParameterMap& params) {
  StdZoneObject::LoadParameters(params);
  // A copy leaves the texture alone because the material is shared; the object that made it does
  // the swap on a class reload.
  if (!sharesMaterial) ReadBeamTexture(params);
}

void SafeZoneObject::AddedToWorld() {
  StdZoneObject::AddedToWorld();
  BuildFrame();
}

void SafeZoneObject::RemovedFromWorld() {
  // Mirrors AddedToWorld: the frame was added after the base had finished, so it goes before the
  // base starts.
  TakeDownFrame();
  StdZoneObject::RemovedFromWorld();
}

void SafeZoneObject::BuildFrame() {
  // A set corners[0] means the frame already stands. Building again would overwrite the pointers
  // TakeDownFrame needs to delete the old parts.
  if (!HasGeometry(mesh) || !material || corners[0]) return;
  const std::array<Corner, 8> table = CornerTable();
  for (size_t i = 0; i < table.size(); ++i) {
    auto* corner = dynamic_cast<GKMeshObject*>(mesh->Clone());
    if (!corner) continue;
    // The signs pick the end of each axis: with position.x 100 and halfSize.x 10, sx of -1 gives
    // 90 and +1 gives 110.
    corner->m_pos = position + Float3{table[i].sx * halfSize.x, table[i].sy * halfSize.y, table[i].sz * halfSize.z};
    corner->m_orient = table[i].orientation;
    corners[i] = corner;
  }
  const Float3 lo = position - halfSize;
  const Float3 hi = position + halfSize;
  size_t n = 0;
  // Along x at (y, z), along y at (x, z), along z at (x, y), each pair in
  // the order (−, −), (−, +), (+, −), (+, +), from the − end to the + end.
  for (int axis = 0; axis < 3; ++axis) {
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        // u0 and v0 are the fixed coordinates on the two axes the edge does not follow. For axis 1
        // with a = 0 and b = 1 they are lo.x and hi.z, so the line runs from (lo.x, lo.y, hi.z) to
        // (lo.x, hi.y, hi.z). Three axes with four pairs each bring n to 12.
        const float u0 = a ? (axis == 0 ? hi.y : hi.x) : (axis == 0 ? lo.y : lo.x);
        const float v0 = b ? (axis == 2 ? hi.y : hi.z) : (axis == 2 ? lo.y : lo.z);
        Float3 from, to;
        switch (axis) {
          case 0:
            from = {lo.x, u0, v0};
            to = {hi.x, u0, v0};
            break;
          case 1:
            from = {u0, lo.y, v0};
            to = {u0, hi.y, v0};
            break;
          default:
            from = {u0, v0, lo.z};
            to = {u0, v0, hi.z};
            break;
        }
        edges[n++] = new GKTexturedLine(material, &from, &to, kZoneFrameLineWidth);
      }
    }
  }
  // The frame's places are worked out once from position, so a mesh left moving could drift out of
  // it.
  mesh->SetVelocity({});
  mesh->SetAngularVelocity({});
  // A corner is null when its clone was not a mesh object, while every edge was filled above and
  // needs no test.
  for (GKMeshObject* corner : corners)
    if (corner) corner->Post(kSceneList);
  for (GKTexturedLine* edge : edges) edge->Post(kSceneList);
}

// Each part leaves its post list before deletion, so the list keeps no pointer to freed memory.
// Clearing the pointers makes a second call harmless, as when the destructor follows
// RemovedFromWorld, and lets BuildFrame run again.
void SafeZoneObject::TakeDownFrame() {
  for (GKMeshObject*& corner : corners) {
    if (!corner) continue;
    if (corner->m_post != -1) corner->Unpost(corner->m_post);
    delete corner;
    corner = nullptr;
  }
  for (GKTexturedLine*& edge : edges) {
    if (!edge) continue;
    if (edge->m_post != -1) edge->Unpost(edge->m_post);
    delete edge;
    edge = nullptr;
  }
}

// These three are empty, so entering, leaving or switching the zone triggers nothing in this
// class.
void SafeZoneObject::OnEnter(Object* /*ship*/) {}
void SafeZoneObject::OnLeave(Object* /*ship*/) {}
void SafeZoneObject::ZoneSwitch(void* /*data*/, int /*on*/) {}

// Assigned in the body, after the base constructors have run, so it replaces whatever proximity
// value they left.
SpawnZoneObject::SpawnZoneObject(const ParameterMap& params) : SafeZoneObject(params) { proximity = 0; }

Object* SpawnZoneObject::Clone() { return new SpawnZoneObject(*this); }
