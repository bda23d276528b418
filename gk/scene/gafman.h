#pragma once
// Meshes by name: the registry that loads each mesh file on first use, and
// mesh objects made from a registered mesh.
//
// Stand-in until the mesh loading is built: no file is read; the registry
// holds what RegisterMesh put in (tests fill it), looked up by name without
// regard to case. The mesh-loading work replaces this header in place.
#include <strings.h>

#include <cstdint>
#include <map>
#include <string>

#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"

namespace gafman_detail {
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
// Each entry holds one reference.
inline std::map<std::string, GKMesh*, NameLess>& Registry() {
  static std::map<std::string, GKMesh*, NameLess> meshes;
  return meshes;
}
}  // namespace gafman_detail

// Files the mesh under name with a reference of its own (replacing and
// releasing an earlier one).
inline void RegisterMesh(const char* name, GKMesh* mesh) {
  if (!name || !mesh) return;
  mesh->AddRef();
  GKMesh*& slot = gafman_detail::Registry()[name];
  if (slot) slot->Release();
  slot = mesh;
}
// Releases every registered mesh.
inline void ClearMeshRegistry() {
  for (auto& [name, mesh] : gafman_detail::Registry()) mesh->Release();
  gafman_detail::Registry().clear();
}

// The mesh of that name with a reference for the caller, or null.
inline GKMesh* GetMesh(const char* /*file*/, const char* name, uint32_t /*flags*/) {
  if (!name) return nullptr;
  auto found = gafman_detail::Registry().find(name);
  if (found == gafman_detail::Registry().end()) return nullptr;
  found->second->AddRef();
  return found->second;
}

// A mesh object of the named mesh, or null when there is no such mesh.
inline GKMeshObject* LoadMeshObject(const char* name, const char* file, uint32_t lodFlags) {
  return NewMeshObject(GetMesh(file, name, lodFlags), nullptr, nullptr);
}
