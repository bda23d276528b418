#pragma once
// Stand-in for the effect material of a mesh part, which the effects
// subsystem replaces with the real one: a name and the SuperMaterial the
// part draws with, the instance limits of its normal and glow techniques,
// and a fixed number of passes that each set the SuperMaterial. Parameters
// and age are only remembered.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "include/gkgl.h"
#include "include/supermaterial.h"

class GKMeshObject;

class FXMaterial {
 public:
  // The material takes over one reference of mat.
  FXMaterial(std::string name, SuperMaterial* mat) : m_name(std::move(name)), m_material(mat) {}
  FXMaterial(const FXMaterial&) = delete;
  FXMaterial& operator=(const FXMaterial&) = delete;
  ~FXMaterial() {
    if (m_material && --m_material->references < 1) {
      std::free(m_material->name);
      delete m_material;
    }
  }

  const char* GetName() const { return m_name.c_str(); }
  SuperMaterial* GetSuperMaterial() const { return m_material; }

  // How many instances one draw may carry: the glow technique's for pass
  // kind 1, the normal one's for every other kind.
  uint32_t InstanceLimit(int32_t kind) const { return kind == 1 ? m_glowInstanceLimit : m_instanceLimit; }
  void ApplyParameters(GKMeshObject* object, int32_t kind, GKGL* /*gl*/) {
    m_lastObject = object;
    m_lastKind = kind;
  }
  void SetAge(float age) { m_age = age; }
  // True while pass index exists; the first instance of a batch sets the
  // material's state.
  bool BeginPass(GKGL* gl, int32_t index, int32_t /*kind*/, uint32_t pending) {
    if (index < 0 || index >= m_passCount) return false;
    if (pending == 0 && gl && m_material) {
      gl->SetBlendFlags(static_cast<int32_t>(m_material->flags));
      gl->SetMaterial(m_material);
    }
    return true;
  }
  void EndPass(GKGL* /*gl*/, int32_t /*kind*/) { ++m_passesEnded; }

  uint32_t m_instanceLimit = 1;
  uint32_t m_glowInstanceLimit = 1;
  int32_t m_passCount = 1;
  int32_t m_passesEnded = 0;
  float m_age = 0;
  GKMeshObject* m_lastObject = nullptr;
  int32_t m_lastKind = -1;

 private:
  std::string m_name;
  SuperMaterial* m_material;
};
