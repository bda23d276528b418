// The proxy's slots for driver resources: textures, buffers, effects and
// hardware lights, and the release of what a replayed buffer left behind.
//
// Stand-in until the proxy's own resource objects are built: resources are
// created on the real driver at once, on the recording thread, and their
// handles are the driver's; frees, binds and light changes are recorded so
// that they keep their place after the draws that use them; a light command
// carries the caller's light itself rather than a snapshot of it. The proxy
// objects for textures, buffers, effects and lights replace this file.
#include <cstdlib>

#include "gk/gimage.h"
#include "gk/gkassert.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyrecord.h"

namespace {

// Deferred-release codes of the items a release ring holds.
constexpr uint32_t kReleaseImage = 0;
constexpr uint32_t kReleaseBlock = 2;

enum LightChange : int32_t { kLightSet, kLightEnable, kLightRemove };

struct LightCommand {
  GKGL_Proxy* proxy;
  GKLight* light;
  int32_t slot;
  int32_t change;  // a LightChange
  int32_t on;
  int32_t reserved;
};

}  // namespace

// --- Textures.

GKGLTexture* GKGL_Proxy::CreateTexture(GImage* image, int32_t flags) {
  GKGLTexture* texture = m_real ? m_real->CreateTexture(image, flags) : nullptr;
  if (texture && image) m_textureSizes[texture] = {static_cast<float>(image->width), static_cast<float>(image->height)};
  return texture;
}

bool GKGL_Proxy::TextureSize(GKGLTexture* texture, float* width, float* height) const {
  auto it = m_textureSizes.find(texture);
  if (it == m_textureSizes.end()) return false;
  *width = it->second.first;
  *height = it->second.second;
  return true;
}

void GKGL_Proxy::FreeTexture(GKGLTexture* texture) {
  if (!texture) return;
  if (texture == m_renderTarget) m_renderTarget = nullptr;
  m_textureSizes.erase(texture);
  RecordCall<&GKGL::FreeTexture>(texture);
}

void GKGL_Proxy::FreeAllTextures() {
  RecordCommand(
      [](GKGL* driver, void*) {
        driver->FreeAllTextures();
        // Textures the proxy handed out would keep stale driver textures.
        GKAssertReport(__FILE__, __LINE__, "false");
      },
      0);
}

void GKGL_Proxy::BindTexture(int32_t stage, GKGLTexture* texture) { RecordCall<&GKGL::BindTexture>(stage, texture); }

void GKGL_Proxy::SetTextureFilter(GKGLTexture* texture, int32_t a, int32_t b) {
  if (texture) RecordCall<&GKGL::SetTextureFilter>(texture, a, b);
}

int32_t GKGL_Proxy::SetMaterial(SuperMaterial* material) {
  m_material = material;
  if (!material) return -1;
  RecordCall<&GKGL::SetMaterial>(material);
  return 0;
}

// --- Buffers.

GKGLCB* GKGL_Proxy::CreateCB(int32_t byteSize, int32_t second) {
  if (byteSize <= 0 || !m_real) return nullptr;
  return m_real->CreateCB(byteSize, second);
}

void GKGL_Proxy::FreeCB(GKGLCB* buffer) {
  if (buffer) RecordCall<&GKGL::FreeCB>(buffer);
}

GKGLVB* GKGL_Proxy::CreateVB(int32_t count, int32_t stride, int32_t vertexFormat, int32_t dynamic) {
  if (count <= 0 || stride <= 0 || !m_real) return nullptr;
  return m_real->CreateVB(count, stride, vertexFormat, dynamic);
}

void GKGL_Proxy::FreeVB(GKGLVB* buffer) {
  if (buffer) RecordCall<&GKGL::FreeVB>(buffer);
}

GKGLIB* GKGL_Proxy::CreateIB(int32_t byteSize, int32_t indexSize, int32_t third) {
  if (byteSize <= 0 || !m_real) return nullptr;
  return m_real->CreateIB(byteSize, indexSize, third);
}

void GKGL_Proxy::FreeIB(GKGLIB* buffer) {
  if (buffer) RecordCall<&GKGL::FreeIB>(buffer);
}

// --- Effects.

void GKGL_Proxy::BindVertexEffect(GKGLEffect* effect) { RecordCall<&GKGL::BindVertexEffect>(effect); }
void GKGL_Proxy::BindPixelEffect(GKGLEffect* effect) { RecordCall<&GKGL::BindPixelEffect>(effect); }
void GKGL_Proxy::BindExtraEffect(GKGLEffect* effect) { RecordCall<&GKGL::BindExtraEffect>(effect); }

// --- Hardware lights.

void GKGL_Proxy::ReplayAddLight(GKGL* driver, void* payload) {
  auto* c = static_cast<LightCommand*>(payload);
  c->proxy->m_lightDriverIndex[c->slot] = driver->AddLight(c->light);
}

void GKGL_Proxy::ReplayLightSlot(GKGL* driver, void* payload) {
  auto* c = static_cast<LightCommand*>(payload);
  int32_t& driverIndex = c->proxy->m_lightDriverIndex[c->slot];
  switch (c->change) {
    case kLightSet:
      driver->SetLight(driverIndex, c->light);
      break;
    case kLightEnable:
      driver->EnableLight(driverIndex, c->on);
      break;
    default:
      driver->RemoveLight(driverIndex);
      driverIndex = -1;
      break;
  }
}

int32_t GKGL_Proxy::AddLight(GKLight* light) {
  if (!light) return -1;
  for (int32_t i = 0; i < kLights; ++i) {
    if (m_lights[i]) continue;
    m_lights[i] = light;
    new (RecordCommand(&ReplayAddLight, sizeof(LightCommand))) LightCommand{this, light, i, kLightSet, 1, 0};
    return i;
  }
  return -1;
}

void GKGL_Proxy::SetLight(int32_t index, GKLight* light) {
  if (index < 0 || index >= kLights || !m_lights[index] || !light) return;
  new (RecordCommand(&ReplayLightSlot, sizeof(LightCommand))) LightCommand{this, light, index, kLightSet, 1, 0};
}

void GKGL_Proxy::EnableLight(int32_t index, int32_t on) {
  if (index < 0 || index >= kLights || !m_lights[index]) return;
  new (RecordCommand(&ReplayLightSlot, sizeof(LightCommand)))
      LightCommand{this, m_lights[index], index, kLightEnable, on, 0};
}

void GKGL_Proxy::RemoveLight(int32_t index) {
  if (index < 0 || index >= kLights || !m_lights[index]) return;
  m_lights[index] = nullptr;
  new (RecordCommand(&ReplayLightSlot, sizeof(LightCommand))) LightCommand{this, nullptr, index, kLightRemove, 0, 0};
}

GKLight* GKGL_Proxy::GetLight(int32_t index) { return index >= 0 && index < kLights ? m_lights[index] : nullptr; }

// --- Deferred release.

void GKGL_Proxy::ReleaseDeferred(int i) {
  GKRingBuffer& ring = *m_releaseRings[i];
  while (ring.GetUsedSpace() >= 12) {
    uint32_t code = 0;
    void* pointer = nullptr;
    ring.Read(&code, 4);
    ring.Read(&pointer, 8);
    switch (code) {
      case kReleaseImage: {
        auto* image = static_cast<GImage*>(pointer);
        image->Free();
        delete image;
        break;
      }
      case kReleaseBlock:
        std::free(pointer);
        break;
      default:
        break;
    }
  }
}
