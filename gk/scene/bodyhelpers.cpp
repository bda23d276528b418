/*
 * Gives the background bodies textures and materials from the supervisor, address-named registry
 * entries and small value conversions. The texture helpers do nothing or answer null without a
 * supervisor, while NewMaterial falls back to a plain allocation. RegisterByAddress and
 * UnregisterByAddress form a pair that must get the same prefix and address, since the name is
 * rebuilt from them each time.
 */
#include "gk/scene/bodyhelpers.h"

#include <cmath>
#include <cstdio>

#include "gk/gamelog.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmesh.h"
#include "gk/supervisor/supervisor.h"
#include "include/supermaterial.h"

namespace bodies {

SuperMaterial* NewMaterial() { return g_supervisor ? g_supervisor->GetMaterial(nullptr) : new SuperMaterial; }

void ReleaseTexture(SuperTexture* texture) {
  if (texture && g_supervisor) g_supervisor->ReleaseTexture(texture);
}

SuperTexture* GetTexture(const char* name, int32_t flags) {
  return g_supervisor ? g_supervisor->GetTexture(name, flags) : nullptr;
}

void LoadTexture(SuperTexture* texture) {
  if (texture && !texture->handle && g_supervisor) g_supervisor->LoadTexture(texture);
}

namespace {
void AddressName(char (&name)[64], const char* prefix, const void* address) {
  std::snprintf(name, sizeof name, "%s%p", prefix, address);
}
}  // namespace

void RegisterByAddress(GKMesh* mesh, const char* prefix, const void* address) {
  if (!mesh) return;
  char name[64];
  AddressName(name, prefix, address);
  mesh->AddRef();
  // A refused name stores nothing, so the reference just added for the registry is taken back.
  if (!RegisterMesh(mesh, name)) mesh->Release();
}

void UnregisterByAddress(GKMesh* mesh, const char* prefix, const void* address) {
  if (!mesh) return;
  char name[64];
  AddressName(name, prefix, address);
  GKMesh* registered = FindRegisteredMesh(name);
  if (!registered) return;
  registered->Release();  // the lookup's
  // Only our own entry carries the reference we gave.
  if (registered == mesh && UnregisterMesh(name)) mesh->Release();
}

uint8_t ColourByte(float value) {
  const double scaled = static_cast<double>(value) * 255.0;
  // The negated test also catches NaN, whose cast to an integer would be undefined.
  if (!(scaled > -2147483648.0 && scaled < 2147483648.0)) return 0;
  // The low byte wraps instead of saturating: 1.5 gives 382.5, truncated to 382, which leaves 126.
  return static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
}

int32_t ClampSphereCount(int32_t value, const char* what) {
  const int32_t clamped = value < 3 ? 3 : value > 255 ? 255 : value;
  if (clamped != value) LogPrintf(g_game_log, "Sphere %s %d out of range, using %d\n", what, value, clamped);
  return clamped;
}

}  // namespace bodies
