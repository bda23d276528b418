#include "gk/scene/gafman.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/progressticker.h"
#include "platform/cnames.h"

namespace {

// Each entry holds one reference of its mesh.
using Registry = std::map<std::string, GKMesh*, plat::CNoCaseLess>;

// Made on first use, gone after FreeAllMeshes.
std::unique_ptr<Registry>& RegistrySlot() {
  static std::unique_ptr<Registry> registry;
  return registry;
}

Registry& TheRegistry() {
  auto& slot = RegistrySlot();
  if (!slot) slot = std::make_unique<Registry>();
  return *slot;
}

// The meshes in name order, each with a reference, so a ticker or a mesh
// may change the registry while the walk runs.
std::vector<GKMesh*> Snapshot() {
  std::vector<GKMesh*> meshes;
  for (auto& [name, mesh] : TheRegistry()) meshes.push_back(mesh->AddRef());
  return meshes;
}

}  // namespace

bool RegisterMesh(GKMesh* mesh, const char* name) {
  if (!mesh || !name) return false;
  Registry& registry = TheRegistry();
  if (registry.count(name)) {
    LogPrintf(g_game_log, "Warning: Loading duplicate mesh '%s'. This will leak memory.\n", LogName(name).c_str());
    return false;
  }
  registry.emplace(name, mesh);
  return true;
}

void RegisterOrReleaseMesh(GKMesh* mesh, const char* name) {
  if (!mesh) return;
  // A file read again for a name it lacks makes its meshes again: the
  // registered ones stay and the copies go, so nothing leaks and there is
  // nothing to warn of, however often the file is read.
  if (name && TheRegistry().count(name)) {
    mesh->Release();
    return;
  }
  if (!RegisterMesh(mesh, name)) mesh->Release();
}

GKMesh* LoadedMesh(GKMesh* mesh, const char* name, MeshLoaderCallback callback) {
  if (callback && callback != RegisterOrReleaseMesh) return mesh;
  GKMesh* registered = FindRegisteredMesh(name);
  if (registered) registered->Release();  // the registry keeps it
  return registered;
}

bool UnregisterMesh(const char* name) {
  if (!name) return false;
  return TheRegistry().erase(name) != 0;
}

GKMesh* FindRegisteredMesh(const char* name) {
  if (!name) return nullptr;
  Registry& registry = TheRegistry();
  auto found = registry.find(name);
  return found != registry.end() ? found->second->AddRef() : nullptr;
}

void FreeAllMeshes() {
  std::unique_ptr<Registry> registry = std::move(RegistrySlot());
  if (!registry) return;
  for (auto& [name, mesh] : *registry) mesh->Release();
}

void CreateAllMeshBuffers() {
  const std::vector<GKMesh*> meshes = Snapshot();
  bool stopped = false;
  for (GKMesh* mesh : meshes) {
    if (!stopped && g_current_ticker && g_current_ticker->Tick("gafman", 312) == 0) stopped = true;
    if (!stopped) mesh->CreateBuffers();
    mesh->Release();
  }
}

void FreeAllMeshBuffers() {
  for (GKMesh* mesh : Snapshot()) {
    if (g_current_ticker) g_current_ticker->Tick("gafman", 329);
    mesh->FreeBuffers();
    mesh->Release();
  }
}

size_t RegisteredMeshCount() { return RegistrySlot() ? RegistrySlot()->size() : 0; }
