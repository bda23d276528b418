#pragma once
// Shared fixtures of the mesh tests: a supervisor around a recording driver,
// an effects database and factory, and triangle parts made in code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/gkassert.h"
#include "gk/gkmalloc.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmesh.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace meshtest {

// An indexed triangle list of n vertices (position i = (i, 10 + i, 20 + i),
// normal (0.5, i, -1), texture pair (i, -i), a second pair (100 + i, 200 + i)
// with the two-set flag) and the given indices.
inline GKPrimitive* Triangles(int32_t n, const std::vector<uint16_t>& indices, bool twoSets = false) {
  auto* p = new GKPrimitive;
  p->type = kPrimIndexedTriangleList | (twoSets ? kPrimTwoTexCoordSets : 0);
  p->count = n;
  const auto count = static_cast<size_t>(n);
  p->positions = static_cast<float*>(gkmalloc(count * 3 * sizeof(float)));
  p->normals = static_cast<float*>(gkmalloc(count * 3 * sizeof(float)));
  p->texcoords = static_cast<float*>(gkmalloc(count * (twoSets ? 4 : 2) * sizeof(float)));
  for (size_t i = 0; i < count; ++i) {
    const auto f = static_cast<float>(i);
    const float position[3] = {f, 10 + f, 20 + f}, normal[3] = {0.5f, f, -1};
    std::memcpy(p->positions + 3 * i, position, sizeof position);
    std::memcpy(p->normals + 3 * i, normal, sizeof normal);
    p->texcoords[2 * i] = f;
    p->texcoords[2 * i + 1] = -f;
    if (twoSets) {
      p->texcoords[2 * (count + i)] = 100 + f;
      p->texcoords[2 * (count + i) + 1] = 200 + f;
    }
  }
  p->indexCount = static_cast<int32_t>(indices.size());
  p->indices = static_cast<uint16_t*>(gkmalloc(indices.size() * sizeof(uint16_t)));
  if (!indices.empty()) std::memcpy(p->indices, indices.data(), indices.size() * sizeof(uint16_t));
  return p;
}

// A program whose driver effect is present and which records its builds.
class BuildingEffect : public GKEffect {
 public:
  BuildingEffect() { m_driverEffect = reinterpret_cast<GKGLEffect*>(this); }
  void LookupParameters(GKGL*) override {}
  void Release(GKGL*) override {}
  int32_t BuildVertexBuffer(GKGL* gl, MeshPart* part) override {
    ++builds;
    part->vb = gl->CreateVB(part->prim->count, 12, 2, 0);
    part->ib = gl->CreateIB(6, 2, 0);
    return 1;
  }
  int builds = 0;
};

class MeshTest : public ::testing::Test {
 protected:
  MeshTest() {
    m_supervisor.SetGraphicsDriver(&m_gl);
    g_supervisor = &m_supervisor;
    g_fxinfo = &m_fxinfo;
    g_fxfactory = &m_fxfactory;
    m_previousHook =
        SetAssertHook([this](const char*, unsigned, const char* expression) { m_reports.push_back(expression); });
    m_gl.ClearCalls();
  }
  ~MeshTest() override {
    FreeAllMeshes();
    SetAssertHook(m_previousHook);
    g_fxfactory = nullptr;
    g_fxinfo = nullptr;
    g_supervisor = nullptr;
  }

  // An effect material of that name (an "FXMat" definition too, whose
  // "Flags" value records the flags), drawn with a fragment program unless
  // plain, with the given material flags.
  FXMaterial* Effect(const char* name, uint32_t flags = 0, bool withProgram = true) {
    m_fxinfo.AddScriptEntry("FXMat", name, nullptr, nullptr);
    m_fxinfo.AddScriptEntry("FXMat", name, "Flags", std::to_string(flags).c_str());
    FXMaterial* fx = m_fxfactory.CreateMaterial(m_fxinfo.FindDefinition(name), name);
    fx->GetSuperMaterial()->flags = flags;
    if (withProgram) fx->GetSuperMaterial()->fragmentProgram = &m_program;
    return fx;
  }

  kestest::RecordingGKGL m_gl;  // outlives the supervisor
  Supervisor m_supervisor;
  FXInfo m_fxinfo;
  FXFactory m_fxfactory;
  BuildingEffect m_program;
  std::vector<std::string> m_reports;
  GKAssertHook m_previousHook;
};

}  // namespace meshtest
