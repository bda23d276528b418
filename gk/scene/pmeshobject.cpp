/*
 * Turns an object's distance into an error allowance for its progressive mesh. Two tables, one
 * scaling the error and one shaping its growth with distance, are indexed by the global detail
 * settings plus the offsets BindFirstEntry takes from the first level entry. SelectLOD lets
 * ChooseLOD pick a mesh and steers only when that is the bound progressive mesh.
 */
#include "gk/scene/pmeshobject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "gk/gkassert.h"
#include "gk/scene/lodsettings.h"
#include "gk/supervisor/supervisor.h"

namespace {

constexpr int32_t kDetailEntries = 20;

struct DetailTables {
  std::array<float, kDetailEntries> scale{};
  std::array<float, kDetailEntries> exponent{};
  // Entry 0 holds 10^8 and exponent 3, entry 19 holds 1 and exponent 0, so beyond distance 1 a
  // higher index allows less error.
  DetailTables() {
    for (int32_t i = 0; i < kDetailEntries; ++i) {
      scale[i] = std::pow(10.0f, static_cast<float>(19 - i) * 8.0f / 19.0f);
      exponent[i] = static_cast<float>(19 - i) * 3.0f / 19.0f;
    }
  }
};

const DetailTables& Tables() {
  static const DetailTables tables;
  return tables;
}

int32_t ClampIndex(int64_t i) { return static_cast<int32_t>(std::clamp<int64_t>(i, 0, kDetailEntries - 1)); }

}  // namespace

float DetailErrorScale(int32_t e) { return Tables().scale[ClampIndex(e)]; }
float DistanceExponent(int32_t f) { return Tables().exponent[ClampIndex(f)]; }

PMeshObject::PMeshObject(GKMesh* pmesh, GKMesh* lod1, GKMesh* lod2) : GKMeshObject(pmesh, lod1, lod2) {
  BindFirstEntry();
}

PMeshObject::PMeshObject(const PMeshObject& other) : GKMeshObject(other, true), m_progressive(other.m_progressive) {
  BindFirstEntry();
}

void PMeshObject::BindFirstEntry() {
  m_pmesh = nullptr;
  m_distanceBias = 0;
  m_sceneBias = 0;
  if (m_lods.empty()) return;
  const LODEntry& first = m_lods.front();
  // The cast gives null for an ordinary mesh, and SelectLOD then keeps ChooseLOD's pick.
  m_pmesh = dynamic_cast<GKPMesh*>(first.mesh);
  m_distanceBias = first.detailB;
  m_sceneBias = first.detailA;
}

GKObject* PMeshObject::Clone() { return new PMeshObject(*this); }

GKMeshObject* PMeshObject::CloneInstanced(const char* suffix) {
  std::printf("Attempting to make PMeshObject twin: %s\n", suffix ? suffix : "(null)");
  std::fflush(stdout);
  GKAssertReport("pmobject", __LINE__, "false");
  return nullptr;
}

void PMeshObject::ReinstanceMeshes(const char* suffix) {
  std::printf("Attempting to change PMeshObject material: %s\n", suffix ? suffix : "(null)");
  std::fflush(stdout);
  GKAssertReport("pmobject", __LINE__, "false");
}

float PMeshObject::SelectLOD() {
  float distance = 0;
  m_curmesh = ChooseLOD(&distance);
  if (!(distance > 0) || !m_progressive || !m_pmesh || m_curmesh != m_pmesh || !g_supervisor) return distance;

  // Summed in 64 bits so that nothing overflows before the clamp: 15 with an offset of 10 gives
  // 19.
  const int32_t e = ClampIndex(static_cast<int64_t>(g_scene_lod_index) + m_sceneBias);
  const int32_t f = ClampIndex(static_cast<int64_t>(g_distance_lod_index) + m_distanceBias);
  const float t =
      std::tan((g_supervisor->FieldOfView() * 3.1415927f / 360.0f / g_supervisor->Aspect()) * 1.2f * 0.5f);
  const float error = std::pow(distance, DistanceExponent(f)) * t * DetailErrorScale(e) * 2.0f / 76800.0f;
  m_pmesh->SetLevelForError(error * error);
  // With the level number at the level count and the threshold still below the error, the second
  // entry takes over, provided its threshold is exactly -1.
  if (static_cast<size_t>(m_pmesh->Level()) == m_pmesh->m_levels.size() && m_pmesh->GetPrevThreshold() < error &&
      m_lods.size() > 1 && m_lods[1].threshold == -1.0f)
    m_curmesh = m_lods[1].mesh;
  return distance;
}
