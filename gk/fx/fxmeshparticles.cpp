/*
 * Keeps a group of particles that are separate mesh objects in the scene. The constructor copies
 * the list of candidate meshes; AddParticle picks one, builds its object and effects and stores it
 * after the last live slot. Update carries position, turn and size from the slot into the mesh
 * until its life ends, and DropMesh then takes it away. A slot owns its mesh and a share of the
 * group's build budget, so both must be released before the slot is overwritten.
 */
#include "gk/fx/fxmeshparticles.h"

#include <cmath>
#include <utility>

#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxemitter.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxshared.h"
#include "gk/fx/fxsolidparticles.h"
#include "gk/fx/fxvalues.h"
#include "gk/fx/meshfx.h"
#include "gk/random.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"

namespace {

constexpr int32_t kMeshGrowthStep = 128;

float Uniform() { return static_cast<float>(FXRandom()); }

}  // namespace

FXMeshObjectParticles::FXMeshObjectParticles(const FXDefinition& definition) : FXParticleGroup(definition) {
  m_size.Read(definition);
  // The default life ends 1 after the peak, so m_size.Read has to come first: PeakTime 2 gives a
  // final time of 3.
  const char* value = definition.Get("FinalTime");
  m_size.finalTime = value ? FXReadFloat(value) : m_size.peakTime + 1;
  m_velocityDamper = FXReadFloat(definition.Get("VelocityDamper"));
  m_maxSpin = FXReadFloat(definition.Get("MaxAngularVelocity"));
  const char* listName = definition.Get("ObjectList");
  FXInfoList* list = listName && g_fxinfo ? g_fxinfo->FindList(listName) : nullptr;
  if (list) {
    for (int row = 0; row < list->Count(); ++row) {
      const FXStringList* words = list->GetRow(row);
      if (!words->Word(0)) continue;
      m_objects.emplace_back(words->Word(0), words->Word(1) ? words->Word(1) : "");
    }
  }
}

FXMeshObjectParticles::~FXMeshObjectParticles() {
  ClearParticles();
  std::free(m_pinfo);
}

void FXMeshObjectParticles::DropMesh(int32_t i) {
  GKMeshObject* mesh = m_pinfo[i].mesh;
  m_pinfo[i].mesh = nullptr;
  // The exchange leaves 0 behind, so a slot dropped twice returns its share of the budget once.
  m_builds->GiveBack(std::exchange(m_pinfo[i].built, 0));
  if (!mesh) return;
  if (mesh->m_post != -1) mesh->Unpost(mesh->m_post);
  delete mesh;
}

void FXMeshObjectParticles::AddParticle(const Float3* position, const Float3* velocity,
                                        const Float3* inheritedVelocity, float scale, float age) {
  // Nothing to pick from: no particle.
  if (m_objects.empty() || m_count >= kFXMaxParticlesPerGroup) return;
  // Each mesh's effects are built anew: at most what one build makes, from
  // what the particles of every group carry.
  const FXBuildScope build(*m_builds, kFXMaxBuiltEmitters);
  if (FXBuildSpent()) return;
  const size_t before = FXLastBuildEmitters();
  const auto& [name, file] = m_objects[RandomU32() % m_objects.size()];
  // Without a file only a mesh already registered under the name is found.
  GKMeshObject* mesh = NewMeshObject(GetMesh(file.empty() ? nullptr : file.c_str(), name.c_str()), nullptr, nullptr);
  if (!mesh) return;

  const int32_t i = m_count++;
  // Growth comes one particle early, when the new count reaches the capacity: the first particle
  // grows 0 to 128, the 128th grows 128 to 256. At the cap the array stays as it is, and the last
  // slot, 65535, still fits.
  if (m_count >= m_capacity && m_capacity < kFXMaxParticlesPerGroup) {
    const int32_t capacity = FXGrownCapacity(m_capacity, kMeshGrowthStep);
    FXGrowArray(m_pinfo, capacity, "m_pinfo", __LINE__);
    m_capacity = capacity;
  }
  MeshParticleInfo& info = m_pinfo[i];
  // realloc leaves new slots unset, and a reused slot still has an old particle's values.
  info = MeshParticleInfo{};
  info.age = age;
  info.velocity = *velocity + *inheritedVelocity;
  info.damping = FXDamping(m_velocityDamper, m_size.finalTime, *velocity);
  info.position = *position;
  info.mesh = mesh;
  mesh->m_pos = *position;
  const float x = 1 - 2 * Uniform(), y = 1 - 2 * Uniform(), z = 1 - 2 * Uniform();
  QuatFromTo(mesh->m_orient, Float3{0, 0, 1}, Float3{x, y, z});
  // Invisible until its first update gives it a size.
  mesh->m_flags |= GK3DObject::kScaled;
  mesh->m_scale = {0, 0, 0};
  AttachMeshEffects(mesh);
  info.built = FXLastBuildEmitters() - before;
  mesh->Post(kSceneList);
  const float sx = (2 * Uniform() - 1) * m_maxSpin, sy = (2 * Uniform() - 1) * m_maxSpin,
              sz = (2 * Uniform() - 1) * m_maxSpin;
  info.spin = {sx, sy, sz};
  info.scale = scale * m_scale;
  info.stamp = Now();
}

void FXMeshObjectParticles::ClearParticles() {
  for (int32_t i = 0; i < m_count; ++i) DropMesh(i);
  m_count = 0;
}

void FXMeshObjectParticles::Update(float dt) {
  const int32_t now = Now();
  int32_t i = 0;
  while (i < m_count) {
    MeshParticleInfo& info = m_pinfo[i];
    // A particle with the current stamp was already added or moved at this clock time, so it waits
    // until the clock changes.
    if (info.stamp == now) {
      ++i;
      continue;
    }
    info.age += dt;
    if (info.age >= m_size.finalTime) {
      DropMesh(i);
      --m_count;
      // The last particle fills the gap and i stays put, so the moved one is still handled in this
      // pass.
      if (i != m_count) m_pinfo[i] = m_pinfo[m_count];
      continue;
    }
    info.stamp = now;
    info.position = info.position + dt * info.velocity;
    info.velocity = info.velocity - dt * info.damping;
    GKMeshObject* mesh = info.mesh;
    mesh->m_pos = info.position;
    mesh->m_orient.IntegrateAngularVelocity(dt * info.spin);
    float size = m_size.Size(info.age, info.scale);
    // The square-root shape gives NaN for a negative age, which must not reach the mesh's scale.
    if (std::isnan(size)) size = 0;
    mesh->m_scale = {size, size, size};
    mesh->m_flags |= GK3DObject::kScaled;
    mesh->Update(dt);
    ++i;
  }
}
