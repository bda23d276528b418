#pragma once
// Stand-in for the effect material of a mesh part, which the effects
// subsystem replaces with the real one: a name and the SuperMaterial the
// part draws with; no pass, parameter or age handling yet.
#include <cstdlib>
#include <string>

#include "include/supermaterial.h"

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

 private:
  std::string m_name;
  SuperMaterial* m_material;
};
