/*
 * Runs a beam as a swept line whose length sets its collision shape, its radius and its drawn
 * strip. For a local beam, SetTrajectory and FiredFrom cut the length at the nearest object,
 * OnCollision only records the nearest touch, and the next Simulate or Predict applies it through
 * UpdateBeam. A remote beam skips the cut and the recording, and takes its length from ReadState.
 * The strip and its material are made in AddedToWorld and dropped in RemovedFromWorld.
 */
#include "objects/beamer.h"

#include <cmath>

#include "gk/fx/gktexturedline.h"
#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objectengine/objectmanager.h"
#include "objectengine/oe.h"
#include "objects/beammaterial.h"
#include "objects/raycastnearest.h"
#include "objects/stdmissile.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

constexpr int kLengthContext = 20;
constexpr int kSceneList = 0;
constexpr uint32_t kBeamMaterialFlags = 7;
constexpr float kBeamHalfWidth = 1.0f;
constexpr float kRayRadius = 0.01f;
// The beam reaches a little into what it hits.
constexpr float kReachBeyondHit = 2.0f;
constexpr int32_t kNoClass = 0xFFFF;

int32_t ClassIdOf(const char* name) {
  const ObjectDef* definition = g_object_manager && name ? g_object_manager->FindDefByName(name) : nullptr;
  return definition ? static_cast<int32_t>(definition->classId) : kNoClass;
}

Float3 Nose(Object& object) {
  // The rows of the matrix are the object's axes in the world, and the third one is taken as the
  // beam's direction.
  const Matrix3& m = object.GetRotationMatrix();
  return {m.m[2][0], m.m[2][1], m.m[2][2]};
}

}  // namespace

Beamer::Beamer(const ParameterMap& params) : StdWeapon(params) {
  proximity = 1;
  sync = 0;
  m_hitDist2 = -1;
  ReadBeamParameters(params, 500.0f);
}

Beamer::Beamer(const Beamer& prototype)
    : StdWeapon(prototype),
      m_beamTexture(prototype.m_beamTexture),
      m_hitExplosionClassId(prototype.m_hitExplosionClassId),
      m_length(prototype.m_length),
      m_reach(prototype.m_length) {
  mass = 0;
  inverseMass = 0;
}

Beamer::~Beamer() {
  // The strip was built with the material's pointer, so it goes before the material is released.
  delete m_beamLine;
  m_beamLine = nullptr;
  ReleaseBeamMaterial(m_beamMaterial);
  if (m_hitObject) m_hitObject->Release();
  m_hitObject = nullptr;
}

Object* Beamer::Clone() { return new Beamer(*this); }

void Beamer::ReadBeamParameters(const ParameterMap& params, float defaultLength) {
  m_length = params.GetFloat("Length", defaultLength);
  m_hitExplosionClassId = ClassIdOf(params.GetString("Explosion", "LaserSparks"));
  m_beamTexture = params.GetString("BeamTexture", "");
}

void Beamer::LoadParameters(const ParameterMap& params) {
  StdWeapon::LoadParameters(params);
  // The present length serves as the default, so a table without "Length" leaves it unchanged.
  ReadBeamParameters(params, m_length);
  if (m_beamMaterial) SwapBeamTexture(m_beamMaterial, m_beamTexture.c_str());
}

void Beamer::SetTrajectory(const _object* record) {
  StdWeapon::SetTrajectory(record);
  if (!IsLocalObject(*this)) return;
  // Keeps the uncut length, so that FiredFrom can cut again from the full reach and not from a
  // length already shortened.
  m_reach = m_length;
  CutAtFirstHit(nullptr);
}

void Beamer::FiredFrom(Object* ship) {
  if (ship && IsLocalObject(*this)) CutAtFirstHit(ship);
}

void Beamer::CutAtFirstHit(Object* skip) {
  // Starts over from the whole reach on each call. The ray cast gives a squared distance: 900
  // makes the length 30 + 2 = 32. With nothing on the path the full reach stays.
  m_length = m_reach;
  float d2 = 0;
  const Float3 end = position + Nose(*this) * m_length;
  if (RayCastNearestObject(skip, position, end, kRayRadius, &d2)) m_length = std::sqrt(d2) + kReachBeyondHit;
}

void Beamer::UpdateBeamShape() {
  if (lineModel) lineModel->Extend(m_length);
  radius = m_length;
  radiusSquared = m_length * m_length;
}

void Beamer::AddedToWorld() {
  // The octree places the beam by its reach.
  if (lineModel) {
    lineModel->model.radius = m_length;
    lineModel->model.radiusSquared = m_length * m_length;
  }
  radius = m_length;
  radiusSquared = m_length * m_length;
  StdWeapon::AddedToWorld();

  const Float3 end = position + Nose(*this) * m_length;
  if (!m_beamMaterial) m_beamMaterial = NewBeamMaterial(m_beamTexture.c_str(), kBeamMaterialFlags);
  if (!m_beamLine) {
    m_beamLine = new GKTexturedLine(m_beamMaterial, &position, &end, kBeamHalfWidth);
    m_beamLine->Post(kSceneList);
  }
  // The lifetime on entering the world is the divisor for the fading in UpdateBeam.
  m_initialTimeOut = m_timeOut;
  if (shapeKind == 2) UpdateBeamShape();
}

void Beamer::RemovedFromWorld() {
  StdWeapon::RemovedFromWorld();
  delete m_beamLine;  // unposts itself
  m_beamLine = nullptr;
  ReleaseBeamMaterial(m_beamMaterial);
}

void Beamer::OnCollision(Object* other, const Float3* /*impact*/, const Float3* /*second*/, const Float3* normal,
                         const Float3* point) {
  if (!other || !IsLocalObject(*this) || other->Owner() == Owner()) return;
  m_hitFlag = 1;
  m_hitTime = EngineNowMs();
  const Float3 at = point ? *point : other->position;
  const float d2 = LengthSquared(at - position);
  // -1 means no touch so far. With 400 stored, a squared distance of 625 is dropped, while 225 or
  // another 400 replaces it.
  if (m_hitDist2 != -1 && d2 > m_hitDist2) return;
  m_hitDist2 = d2;
  m_hitPoint = at;
  m_hitNormal = normal ? *normal : Float3{0, 0, 1};
  // The new reference is taken before the old one is dropped: if other is already the recorded
  // object, releasing first could destroy it.
  other->AddRef();
  if (m_hitObject) m_hitObject->Release();
  m_hitObject = other;
}

void Beamer::ApplyHit() {
  Object* hit = m_hitObject;
  // The member is cleared first so the hit is applied once; its reference passes to the local
  // pointer and is released at the end.
  m_hitObject = nullptr;
  // With the shape kind no longer 2, UpdateBeam stops reshaping the swept line.
  shapeKind = 0;
  if (m_hitExplosionClassId != kNoClass && g_object_engine && g_object_manager) {
    ObjectKey key = id;
    g_object_engine->AllocateId(key, Owner());
    _object record;
    record.id = key;
    record.classId = m_hitExplosionClassId;
    record.position = m_hitPoint;
    record.orientation = FacingAlong(IsLocalObject(*this) ? -m_hitNormal : m_hitNormal);
    if (Object* blast = g_object_manager->CreateObject(&record)) {
      blast->AddToWorld(false);
      blast->Release();
    }
  }
  // An object that left the world since the collision pass takes no hit.
  if (hit->valid) {
    // The lifetime is put back after the base call, so a hit does not change how long the beam
    // stays and fades.
    const float timeOut = m_timeOut;
    StdWeapon::OnCollision(hit, &m_hitNormal, &m_hitNormal, &m_hitNormal, &m_hitPoint);
    m_timeOut = timeOut;
  }
  hit->Release();
}

void Beamer::UpdateBeam() {
  if (shapeKind == 2) UpdateBeamShape();
  if (m_beamMaterial) {
    // Alpha is the share of the lifetime left: 0.5 of 2 gives 0.25. Testing the initial value
    // avoids a division by zero.
    m_beamMaterial->diffuse[3] = m_timeOut > 0 && m_initialTimeOut > 0 ? m_timeOut / m_initialTimeOut : 0.0f;
  }
  // Comes last because ApplyHit sets shapeKind to 0, which would skip the shape update of this
  // step.
  if (m_hitObject) ApplyHit();
}

void Beamer::Simulate() {
  StdWeapon::Simulate();
  UpdateBeam();
}

void Beamer::Predict() {
  StdWeapon::Predict();
  UpdateBeam();
}

void Beamer::WriteState(EncodeBuffer* buffer) {
  if (!buffer) return;
  StdWeapon::WriteState(buffer);
  // The length follows the base state, and ReadState has to read in the same order and context.
  FieldWriter(*buffer).Float(m_length, kLengthContext);
}

void Beamer::ReadState(EncodeBuffer* buffer) {
  if (!buffer) return;
  StdWeapon::ReadState(buffer);
  float length = 0;
  // Read into a local, so a failed read cannot disturb m_length. A length of 0 is accepted.
  if (!FieldReader(*buffer).WholeFloat(length, kLengthContext) || !std::isfinite(length) || length < 0) {
    static constexpr const char* kNoLength = "Beamer (%u:%u): state without a usable length, length kept\n";
    LogPrintfHeld(HeldObjectLines(), g_game_log, kNoLength, kNoLength, Owner(), Serial());
    return;
  }
  m_length = length;
}
