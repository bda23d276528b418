#include "client/cache.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/progressticker.h"
#include "gk/scene/gafman.h"
#include "gk/supervisor/supervisor.h"

namespace {

constexpr const char* kTickSource = "cache";
constexpr int kImagesLine = 30;
constexpr int kTexturesLine = 65;
constexpr int kObjectsLine = 105;

constexpr uint32_t kTextureTopBits = 0xE0000000u;
constexpr uint32_t kTextureDefaultFlags = 0xE0000001u;
constexpr uint32_t kTextureCachedBit = 0x100u;

FXInfoList* FindList(const char* name) { return g_fxinfo ? g_fxinfo->FindList(name) : nullptr; }

// Column i of a row (0 the name), or null; a row with no columns has none.
const char* Column(FXInfoList& list, int row, int column) {
  const FXStringList* words = list.GetRow(row);
  return words ? words->Word(column) : nullptr;
}

// Walks the rows of a list, ticking the loading screen before each; false
// when the screen asked to stop.
template <typename Load>
bool WalkList(const char* name, int line, Load load) {
  FXInfoList* list = FindList(name);
  if (!list) return true;
  // Rows are looked up by index; the count is read once so a loader that
  // touches the database cannot make the walk run on.
  const int rows = list->Count();
  for (int row = 0; row < rows; ++row) {
    if (g_current_ticker && g_current_ticker->Tick(kTickSource, line) == 0) return false;
    load(*list, row);
  }
  return true;
}

// The load flags of a "CachedTextures" row: the decimal value of column 2
// (a 32-bit number, clamped like the engine's other flag texts) with the three top
// bits, else the default; the cached bit always.
int32_t TextureFlags(const char* column) {
  uint32_t flags = kTextureDefaultFlags;
  if (column) {
    const long value = std::clamp<long>(std::strtol(column, nullptr, 10), INT32_MIN, INT32_MAX);
    flags = static_cast<uint32_t>(static_cast<int32_t>(value)) | kTextureTopBits;
  }
  return static_cast<int32_t>(flags | kTextureCachedBit);
}

}  // namespace

int PreloadCachedImages() {
  return WalkList("CachedImages", kImagesLine,
                  [](FXInfoList& list, int row) {
                    // The image cache keeps the reference until the unload.
                    if (g_supervisor) g_supervisor->GetImage(Column(list, row, 0));
                  })
             ? 1
             : 0;
}

int PreloadCachedTextures() {
  return WalkList("CachedTextures", kTexturesLine,
                  [](FXInfoList& list, int row) {
                    // The reference stays held until the unload.
                    if (g_supervisor)
                      g_supervisor->GetTexture(Column(list, row, 0), TextureFlags(Column(list, row, 1)));
                  })
             ? 1
             : 0;
}

int PreloadCachedObjects() {
  const bool done = WalkList("CachedObjects", kObjectsLine, [](FXInfoList& list, int row) {
    const char* name = Column(list, row, 0);
    if (!name) return;
    // Only the registry is warmed: the caller's reference goes at once.
    if (GKMesh* mesh = GetMesh(name, Column(list, row, 1), nullptr)) mesh->Release();
  });
  if (!done) return 0;
  if (g_fxfactory) g_fxfactory->CreateAll();
  return 1;
}

void UnloadCachedTextures() {
  FXInfoList* list = FindList("CachedTextures");
  if (!list || !g_supervisor) return;
  const int rows = list->Count();
  for (int row = 0; row < rows; ++row)
    if (const char* name = Column(*list, row, 0)) g_supervisor->ReleaseTextureByName(name);
}

void UnloadCachedImages() {
  FXInfoList* list = FindList("CachedImages");
  if (!list || !g_supervisor) return;
  const int rows = list->Count();
  for (int row = 0; row < rows; ++row)
    if (const char* name = Column(*list, row, 0)) g_supervisor->ReleaseImage(name);
}
