/*
 * Builds a flat sector and three lines once, then animates them with two phases that Update
 * advances. The sweep phase moves only the outer end of the third line, and the nod phase becomes
 * a rotation at draw time. When the nod phase reaches 1, Update detaches and unposts the object.
 * The primitives point into the object's own vectors, which must therefore keep their size.
 */
#include "gk/fx/gkscannereffect.h"

#include <cmath>

#include "gk/fx/fxshared.h"
#include "include/gkgl.h"

namespace {

constexpr float kDegrees = 0.017453292f;
// The centre, eight points across the arc and seven back: 1 + 8 + 7.
constexpr int kFanVertices = 16;
constexpr int kLineVertices = 6;

// A zeroed material of one colour, blended additively.
void InitMaterial(SuperMaterial& material, float r, float g, float b, float a) {
  material = SuperMaterial{};
  for (float* c : {material.diffuse, material.ambient, material.specular, material.extra})
    for (int i = 0; i < 4; ++i) c[i] = 0;
  material.diffuse[0] = r;
  material.diffuse[1] = g;
  material.diffuse[2] = b;
  material.diffuse[3] = a;
  material.flags = 7;
}

}  // namespace

GKScannerEffect::GKScannerEffect(float radius, float arc, float nod)
    : m_arc(arc),
      m_nod(nod),
      m_sweepRadius(radius),
      m_fanPositions(3 * kFanVertices, 0.0f),
      m_fanTexCoords(2 * kFanVertices, 0.0f),
      m_linePositions(3 * kLineVertices, 0.0f) {
  // Drawn from its own post list, never as a child of its parent.
  m_visible = 0;
  InitMaterial(m_fanMaterial, 0, 0.7f, 0, 0.5f);
  InitMaterial(m_lineMaterial, 0, 1, 0, 1);
  // Angle 0 lies along +z and positive angles turn toward +x, in the plane y = 0. Index 0 is not
  // written, so it stays at the origin as the centre.
  const auto put = [](std::vector<float>& to, int i, float angle, float r) {
    to[3 * i] = r * std::sin(angle * kDegrees);
    to[3 * i + 1] = 0;
    to[3 * i + 2] = r * std::cos(angle * kDegrees);
  };
  // Across the sector and back, so it shows in either winding.
  for (int i = 1; i <= 8; ++i) put(m_fanPositions, i, -arc / 2 + static_cast<float>(i - 1) * arc / 7, radius);
  // The way back skips the end already placed: with arc 80, j = 9 lies at 40 - 80/7, about 28.6
  // degrees, and j = 15 is back at -40.
  for (int j = 9; j < kFanVertices; ++j) put(m_fanPositions, j, arc / 2 - static_cast<float>(j - 8) * arc / 7, radius);
  // The two edges from the centre, then the sweep, which starts on the
  // right edge.
  for (int k = 0; k < 3; ++k) {
    // Fan offsets 3 and 24 are vertices 1 and 8, the ends at -arc/2 and +arc/2. Line vertices 0, 2
    // and 4 stay at the origin.
    m_linePositions[3 + k] = m_fanPositions[3 + k];
    m_linePositions[9 + k] = m_fanPositions[24 + k];
    m_linePositions[15 + k] = m_fanPositions[24 + k];
  }
  m_fan.material = &m_fanMaterial;
  m_fan.type = kPrimTriangleArrays;
  m_fan.count = kFanVertices;
  m_fan.positions = m_fanPositions.data();
  m_fan.texcoords = m_fanTexCoords.data();
  m_lines.material = &m_lineMaterial;
  m_lines.type = kPrimLineList;
  m_lines.count = kLineVertices;
  m_lines.positions = m_linePositions.data();
}

GKScannerEffect::~GKScannerEffect() {
  if (m_post != -1) GKScannerEffect::Unpost(m_post);
  // Unpost ends the updates only for a scanner without a parent, so the flag is checked on its
  // own.
  if (m_enableupdates) DisableUpdates();
}

GKObject* GKScannerEffect::Clone() { return new GKScannerEffect(m_sweepRadius, m_arc, m_nod); }

Float3 GKScannerEffect::FanVertex(int i) const {
  return {m_fanPositions[3 * i], m_fanPositions[3 * i + 1], m_fanPositions[3 * i + 2]};
}

Float3 GKScannerEffect::LineVertex(int i) const {
  return {m_linePositions[3 * i], m_linePositions[3 * i + 1], m_linePositions[3 * i + 2]};
}

void GKScannerEffect::Update(float dt) {
  GK3DObject::Update(dt);
  m_sweepPhase += dt;
  // Subtracting keeps the remainder, so a phase of 0.9 and a step of 0.3 go on at 0.2. One
  // subtraction keeps the phase below 1 for steps of up to a second.
  if (m_sweepPhase >= 1) m_sweepPhase -= 1;
  m_nodPhase += dt;
  if (m_nodPhase >= 1) {
    m_nodPhase -= 1;
    // One nod is all: the sweep ends itself.
    if (m_parent) m_parent->RemoveChild(this);
    // Unpost tests the parent, so it runs after the removal. It also restarts the phases, which
    // puts the sweep below back at -arc/2.
    if (m_post != -1) Unpost(m_post);
  }
  // With arc 80, phase 0.25 gives 80 * 0.25 - 40 = -20 degrees.
  const float angle = (m_arc * m_sweepPhase - m_arc / 2) * kDegrees;
  m_linePositions[15] = m_sweepRadius * std::sin(angle);
  m_linePositions[16] = 0;
  m_linePositions[17] = m_sweepRadius * std::cos(angle);
}

void GKScannerEffect::Render(GKGL* gl, int pass) {
  if (pass == 0 || gl->GetOption(kOptionScenePass) != 0) return;
  Float3 position;
  Quat orientation;
  GetWorldTransform(&position, &orientation);
  gl->PushMatrix();
  gl->Translate(&position);
  gl->RotateQuaternion(&orientation);
  const Float3 axis{1, 0, 0};
  // A nod of 20 tilts the fan about its own x axis from -10 degrees at phase 0 toward 10 as the
  // phase nears 1.
  gl->Rotate((m_nod * m_nodPhase - m_nod / 2) * kDegrees, &axis);
  m_fanMaterial.LoadTextures();
  gl->SetMaterial(&m_fanMaterial);
  gl->DrawPrimitive(&m_fan, 1);
  m_lineMaterial.LoadTextures();
  gl->SetMaterial(&m_lineMaterial);
  gl->DrawPrimitive(&m_lines, 1);
  gl->PopMatrix();
}

void GKScannerEffect::Post(int list) {
  GKObject::Post(list);
  if (!m_parent) EnableUpdates();
  Restart();
}

void GKScannerEffect::Unpost(int list) {
  GKObject::Unpost(list);
  if (!m_parent) DisableUpdates();
  Restart();
}
