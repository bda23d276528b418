// The supervisor's texture and material caches.
#include "gk/supervisor/supermat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gk/gimage.h"
#include "gk/gkmalloc.h"
#include "gk/progressticker.h"
#include "gk/supervisor/lookuptextures.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "platform/cnames.h"

namespace {

// The source name the loading screen is ticked with.
constexpr const char* kTickSource = "supermat";

// Reserved names: a slot for render targets that other code fills, and the
// copy of the background.
constexpr const char* kRenderTargetName = "RENDERTARGET";
constexpr const char* kBackgroundCopyName = "BGBUFFER";
constexpr int32_t kBackgroundCopySize = 512;
constexpr int32_t kBackgroundCopyFlags = static_cast<int32_t>(0xe0000050u);

// The current loading screen's answer; going on (1) without one.
int TickLoadingScreen(int line) { return g_current_ticker ? g_current_ticker->Tick(kTickSource, line) : 1; }

}  // namespace

// Null compares as the empty string. Since the cache maps order by this, "Stone.tga" and
// "STONE.TGA" find the same record.
int CaseInsensitiveLess::Compare(const char* a, const char* b) { return plat::CCompareNoCase(a ? a : "", b ? b : ""); }

// --- Textures.

GKGLTexture* SuperTexture::GetHandle() {
  // Loads on demand, which is how a texture comes back after UnloadTexture. A failed load leaves
  // the handle null, and the next call tries again.
  if (!handle && g_supervisor) g_supervisor->LoadTexture(this);
  return handle;
}

// A cached record is returned even if its reload fails, so the handle may still be null. It also
// keeps the flags it was first made with; the flags passed here then decide just the ticking.
SuperTexture* Supervisor::GetTexture(const char* name, int32_t flags) {
  if (!name || !*name) return nullptr;
  const bool tick = (flags & kTextureNoTick) == 0;
  if (auto found = m_textures.find(name); found != m_textures.end()) {
    SuperTexture* texture = found->second;
    ++texture->references;
    if (!texture->handle) {
      LoadTexture(texture);
      if (tick) TickLoadingScreen(235);
    }
    return texture;
  }
  // Asked before anything is allocated, so a stop leaves nothing to undo. The ticks for cached
  // records ignore the answer, as their reference is already taken.
  if (tick && TickLoadingScreen(243) == 0) return nullptr;

  auto* texture = new SuperTexture;
  texture->flags = flags;
  texture->name = gkstrdup(name);
  texture->references = 2;
  // LoadTexture also returns true when the driver made no texture, hence the second test. A
  // failure is not cached: the next request for the name reads the file again.
  if (LoadTexture(texture) && texture->handle) {
    m_textures.emplace(texture->name, texture);
    return texture;
  }
  std::free(texture->name);
  delete texture;
  return nullptr;
}

// False also means that there was nothing to do, as for a record that already has a handle.
bool Supervisor::LoadTexture(SuperTexture* texture) {
  if (!texture || texture->handle || !m_gkgl || !texture->name) return false;
  if (std::strcmp(texture->name, kRenderTargetName) == 0) return false;
  GImage image;
  if (std::strcmp(texture->name, kBackgroundCopyName) == 0) {
    // With the copy buffer turned off, GetTexture therefore returns null for this name.
    if (!m_copyBufferEnabled) return false;
    image.SetEmpty888(kBackgroundCopySize, kBackgroundCopySize);
    texture->handle = m_gkgl->CreateTexture(&image, kBackgroundCopyFlags);
    texture->width = texture->height = kBackgroundCopySize;
    return true;
  }
  if (image.loadfile(texture->name) < 0) return false;
  texture->width = image.width;
  texture->height = image.height;
  texture->handle = m_gkgl->CreateTexture(&image, texture->flags);
  return true;
}

SuperTexture* Supervisor::CreateTextureFromImage(GImage* image, int32_t flags, const char* name, GKGL* gl) {
  if (!gl) gl = m_gkgl;
  if (name) {
    // Looked up before the image and the GKGL are checked, so a cached name succeeds without
    // either, and the image passed in is then ignored.
    if (auto found = m_textures.find(name); found != m_textures.end()) {
      ++found->second->references;
      return found->second;
    }
  }
  if (!gl || !image) return nullptr;
  GKGLTexture* handle = gl->CreateTexture(image, flags);
  if (!handle) return nullptr;
  auto* texture = new SuperTexture;
  texture->handle = handle;
  texture->flags = flags;
  texture->width = image->width;
  texture->height = image->height;
  texture->references = 1;
  if (name) {
    ++texture->references;
    texture->name = gkstrdup(name);
    m_textures.emplace(texture->name, texture);
  } else {
    m_unnamedTextures.push_back(texture);
  }
  return texture;
}

SuperTexture* Supervisor::RecreateTextureFromImage(GImage* image, SuperTexture* texture, GKGL* gl) {
  if (!gl) gl = m_gkgl;
  // Without a GKGL nothing can be made: the record keeps what it has.
  if (!image || !texture || !gl) return texture;
  if (texture->handle) gl->FreeTexture(texture->handle);
  // If the driver refuses, the record stays in its container with a null handle, because the old
  // texture is already gone.
  texture->handle = gl->CreateTexture(image, texture->flags);
  return texture;
}

// Without a GKGL the handle is simply forgotten. Callers that want to keep it in that case must
// test m_gkgl first.
void Supervisor::FreeDriverTexture(SuperTexture* texture) {
  if (texture->handle && m_gkgl) m_gkgl->FreeTexture(texture->handle);
  texture->handle = nullptr;
}

// A named texture starts at 2: the caller's release returns 1 and the record stays, and
// ReleaseTextureByName then brings it to 0 and deletes it.
int32_t Supervisor::ReleaseTexture(SuperTexture* texture) {
  if (!texture) return -1;
  // Only the record the container holds: a foreign record of the same name
  // must not take references from the cached one.
  if (texture->name) {
    auto found = m_textures.find(texture->name);
    if (found == m_textures.end() || found->second != texture) return -1;
    if (--texture->references > 0) return texture->references;
    // Erased before the name is freed below, since the map's key is that same pointer.
    m_textures.erase(found);
  } else {
    auto found = std::find(m_unnamedTextures.begin(), m_unnamedTextures.end(), texture);
    if (found == m_unnamedTextures.end()) return -1;
    if (--texture->references > 0) return texture->references;
    m_unnamedTextures.erase(found);
  }
  const int32_t left = texture->references;
  FreeDriverTexture(texture);
  std::free(texture->name);
  delete texture;
  return left;
}

int32_t Supervisor::ReleaseTextureByName(const char* name) {
  if (!name) return -1;
  auto found = m_textures.find(name);
  return found != m_textures.end() ? ReleaseTexture(found->second) : -1;
}

int32_t Supervisor::UnloadTexture(const char* name) {
  if (!name) return -1;
  auto found = m_textures.find(name);
  if (found == m_textures.end()) return -1;
  // Without a GKGL the handle is left in place, but the result is still 1 because the name is
  // known.
  if (m_gkgl) FreeDriverTexture(found->second);
  return 1;
}

void Supervisor::UnloadAllTextures() {
  if (!m_gkgl) return;
  // Unnamed textures keep their driver textures: they have no file name, so LoadTexture could not
  // bring them back.
  for (auto& [name, texture] : m_textures) FreeDriverTexture(texture);
}

// Reference counts are ignored, so every pointer still held to a record dangles afterwards.
// Anything that releases textures, such as FreeAllMaterials, has to run before this.
void Supervisor::FreeAllTextures() {
  // The driver goes next and takes its textures with it.
  for (auto& [name, texture] : m_textures) {
    std::free(texture->name);
    delete texture;
  }
  m_textures.clear();
  for (SuperTexture* texture : m_unnamedTextures) delete texture;
  m_unnamedTextures.clear();
  // The lookup textures were among the unnamed ones.
  ForgetLookupTextures();
}

// --- Materials.

void SuperMaterial::LoadTextures() {
  if (!g_supervisor) return;
  // Textures that still have a handle are passed over by LoadTexture, so repeated calls cost
  // little.
  for (SuperTexture* texture : textures)
    if (texture) g_supervisor->LoadTexture(texture);
}

SuperMaterial* Supervisor::GetMaterial(const char* name) {
  // An unnamed material never enters the map, so FreeAllMaterials does not reach it; its owner
  // must release it.
  if (!name) return new SuperMaterial;
  if (auto found = m_materials.find(name); found != m_materials.end()) {
    ++found->second->references;
    return found->second;
  }
  auto* material = new SuperMaterial;
  material->name = gkstrdup(name);
  m_materials.emplace(material->name, material);
  return material;
}

void Supervisor::ReleaseMaterial(SuperMaterial* material) {
  if (!material) return;
  if (material->name) {
    // The count matters just for named materials; an unnamed one skips this block and is deleted
    // at its first release.
    if (--material->references > 0) return;
    auto found = m_materials.find(material->name);
    // The entry goes before the name that serves as its key is freed. The pointer test keeps a
    // different material cached under the same name.
    if (found != m_materials.end() && found->second == material) m_materials.erase(found);
    std::free(material->name);
    material->name = nullptr;
  }
  for (SuperTexture*& texture : material->textures) {
    // Gives back one reference per slot; an empty slot is ignored, as ReleaseTexture returns at
    // once for null.
    ReleaseTexture(texture);
    texture = nullptr;
  }
  // The programs belong to the shader registry.
  material->fragmentProgram = material->vertexProgram = material->pairProgram = nullptr;
  delete material;
}

void Supervisor::FreeAllMaterials() {
  // The pointers are copied and the map is emptied first, because the loop below frees the names
  // that are its keys.
  std::vector<SuperMaterial*> materials;
  materials.reserve(m_materials.size());
  for (auto& [name, material] : m_materials) materials.push_back(material);
  m_materials.clear();
  // Without their names they count as unnamed: each goes at its release.
  for (SuperMaterial* material : materials) {
    std::free(material->name);
    material->name = nullptr;
    ReleaseMaterial(material);
  }
}
