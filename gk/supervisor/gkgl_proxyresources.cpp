// The proxy's slots for driver resources: textures, materials, buffers,
// effect binds and hardware lights, and the release of what a replayed
// buffer left behind. Creation answers the proxy's own object at once; the
// real driver makes its object when the creation is replayed.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "gk/gimage.h"
#include "gk/gkassert.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyobjects.h"
#include "gk/supervisor/gkgl_proxyrecord.h"
#include "gk/supervisor/supervisor.h"

using proxyrecord::RecordedTexture;

namespace {

// The largest buffer the proxy makes: a sane bound for one driver buffer.
constexpr int64_t kMaxBufferBytes = 0x40000000;

// Payload of a recorded CreateTexture. The replay borrows the image and does not free it;
// CreateTexture queues it for deferred release separately.
struct TextureCreate {
  TextureProxy* record;
  GImage* image;  // the moved image, or null
  int32_t flags;
  int32_t reserved;
};

// SetMaterial fills this by value, so the caller may change its material as soon as the call
// returns. The effects are copied as pointers and must therefore outlive the replay.
struct MaterialCopy {
  GKGL_Proxy* proxy;
  GKEffect* programs[3];
  GKGLTexture* textures[kTextureSlots];  // texture records
  float diffuse[4], ambient[4], specular[4], extra[4];
  float specularExponent;
  float selfIllumination;
  float alphaReference;
  uint32_t flags;
};

// What a light command carries: the light's world transform and values when
// it was recorded, so the caller may change or free its light at once.
struct LightSnapshot {
  GKGL_Proxy* proxy;
  // Index into the proxy's own m_lightRecords; the driver's index for the same light is kept there
  // and may differ.
  int32_t slot;
  int32_t type;
  Float3 position;
  Quat orientation;
  float colour[3];
  float range;
  float falloff[3];
  float coneAngle;
};

// One payload serves both EnableLight and RemoveLight, told apart by the remove field.
struct LightChange {
  GKGL_Proxy* proxy;
  int32_t slot;
  int32_t on;      // EnableLight's argument
  int32_t remove;  // 1: RemoveLight, 0: EnableLight
  int32_t reserved;
};

// The assertion texts of the material's texture slots, in slot order.
constexpr const char* kTextureLoaded[kTextureSlots] = {
    "mat->texturemap ? mat->texturemap->IsLoaded() : true", "mat->bumpmap ? mat->bumpmap->IsLoaded() : true",
    "mat->envmap ? mat->envmap->IsLoaded() : true",         "mat->illummap ? mat->illummap->IsLoaded() : true",
    "mat->texture5 ? mat->texture5->IsLoaded() : true",     "mat->texture6 ? mat->texture6->IsLoaded() : true",
    "mat->texture7 ? mat->texture7->IsLoaded() : true",     "mat->texture8 ? mat->texture8->IsLoaded() : true"};

// Gives a replay function its payload back in its own type. Nothing checks the cast, so T must be
// the type that was constructed when the command was recorded.
template <class T>
T* Resolve(void* payload) {
  return static_cast<T*>(payload);
}

}  // namespace

// --- Textures.

void GKGL_Proxy::ReplayTextureCreate(GKGL* driver, void* payload) {
  // Runs at replay and fills in the record that CreateTexture already handed out. Commands
  // replayed later find the driver texture through that record.
  auto* c = Resolve<TextureCreate>(payload);
  c->record->driverTexture = driver->CreateTexture(c->image, c->flags);
  if (c->image) {
    // The driver writes the size it made back into the image.
    c->record->width.store(c->image->width, std::memory_order_relaxed);
    c->record->height.store(c->image->height, std::memory_order_relaxed);
  }
  // Stored last and with release order: a thread that reads this state with acquire, as
  // TextureRefused does, then also sees the driver texture and sizes written above.
  c->record->creation.store(c->record->driverTexture ? TextureProxy::kMade : TextureProxy::kRefused,
                            std::memory_order_release);
}

// Looks the record up in m_textureRecords before reading it, so a texture that has been freed
// answers false instead of being read. The answer is also false while the creation still waits to
// be replayed.
bool GKGL_Proxy::TextureRefused(GKGLTexture* texture) const {
  TextureProxy* record = TextureProxy::From(texture);
  return record && m_textureRecords.count(record) &&
         record->creation.load(std::memory_order_acquire) == TextureProxy::kRefused;
}

// Returns a record before the driver has made anything, so a failure in the driver cannot show in
// the return value; it appears later through TextureRefused.
GKGLTexture* GKGL_Proxy::CreateTexture(GImage* image, int32_t flags) {
  auto* record = new TextureProxy;
  m_textureRecords.insert(record);
  record->flags = flags;
  GImage* copy = nullptr;
  if (image) {
    // Must be read before TakeFrom, which moves the pixels out of the caller's image.
    const bool hadPixels = image->ptr != nullptr;
    copy = new GImage;
    copy->TakeFrom(*image);
    image->count = 0;  // the pixel size went with the pixels
    // A render target given without pixels takes the current render size, with fractions cut off:
    // 639.5 becomes 639. Both images are set, so the caller sees the size at once and the driver
    // gets the same one at replay.
    if ((flags & kTextureRenderTarget) && !hadPixels) {
      image->width = static_cast<int32_t>(m_renderSize[0]);
      image->height = static_cast<int32_t>(m_renderSize[1]);
      copy->width = image->width;
      copy->height = image->height;
    }
    // These sizes serve until the replay, which overwrites them with what the driver wrote into
    // the moved image.
    record->width.store(image->width, std::memory_order_relaxed);
    record->height.store(image->height, std::memory_order_relaxed);
  } else if (flags & kTextureRenderTarget) {
    record->width.store(static_cast<int32_t>(m_renderSize[0]), std::memory_order_relaxed);
    record->height.store(static_cast<int32_t>(m_renderSize[1]), std::memory_order_relaxed);
  }
  // The image is queued for release after the command that reads it is recorded, because the
  // driver still needs its pixels at replay.
  new (RecordCommand(&ReplayTextureCreate, sizeof(TextureCreate))) TextureCreate{record, copy, flags, 0};
  if (copy) DeferRelease(kReleaseImage, copy);
  return record->AsTexture();
}

void GKGL_Proxy::ReplayTextureFree(GKGL* driver, void* payload) {
  // The payload is just the record pointer. The record itself outlives this call and is deleted by
  // ReleaseDeferred.
  TextureProxy* record = *Resolve<TextureProxy*>(payload);
  driver->FreeTexture(record->driverTexture);
  record->driverTexture = nullptr;
}

// Taking the record out of m_textureRecords doubles as the check: a second free of the same
// texture, or a pointer the proxy did not hand out, erases nothing and records nothing.
void GKGL_Proxy::FreeTexture(GKGLTexture* texture) {
  if (!texture) return;
  TextureProxy* record = TextureProxy::From(texture);
  if (m_textureRecords.erase(record) == 0) return;
  // The record is about to be released, so the proxy must not keep pointing at it as the current
  // target.
  if (texture == m_renderTarget) m_renderTarget = nullptr;
  *static_cast<TextureProxy**>(RecordCommand(&ReplayTextureFree, sizeof(TextureProxy*))) = record;
  // Commands recorded earlier may still name this record, so it is deleted through the release
  // ring and not here.
  DeferRelease(kReleaseTexture, record);
}

void GKGL_Proxy::FreeAllTextures() {
  RecordCommand(
      [](GKGL* driver, void*) {
        driver->FreeAllTextures();
        // The texture records the proxy handed out would keep stale driver
        // textures: the call does not belong on a proxy.
        GKAssertReport(__FILE__, __LINE__, "false");
      },
      0);
}

// The command keeps the record, not the driver texture, so a texture created earlier in the same
// recording can be bound before the driver has made it.
void GKGL_Proxy::BindTexture(int32_t stage, GKGLTexture* texture) {
  RecordCall<&GKGL::BindTexture>(stage, RecordedTexture{texture});
}

void GKGL_Proxy::SetTextureFilter(GKGLTexture* texture, int32_t a, int32_t b) {
  if (texture) RecordCall<&GKGL::SetTextureFilter>(RecordedTexture{texture}, a, b);
}

// --- Materials.

void GKGL_Proxy::ReplayMaterial(GKGL* driver, void* payload) {
  // Rebuilds a material in m_replayMaterial and m_replayTextures and passes the driver a pointer
  // to it. Each replayed material overwrites the same scratch objects, so two replays on one proxy
  // must not overlap.
  const auto* c = Resolve<MaterialCopy>(payload);
  GKGL_Proxy* proxy = c->proxy;
  SuperMaterial& m = proxy->m_replayMaterial;
  m.fragmentProgram = c->programs[0];
  m.vertexProgram = c->programs[1];
  m.pairProgram = c->programs[2];
  for (int i = 0; i < kTextureSlots; ++i) {
    SuperTexture& t = proxy->m_replayTextures[i];
    // An empty slot clears the material's pointer. The scratch texture keeps its old values, but
    // the material no longer leads to it.
    if (!c->textures[i]) {
      m.textures[i] = nullptr;
      continue;
    }
    const TextureProxy* record = TextureProxy::From(c->textures[i]);
    // Read now and not when recording, since the driver texture exists only after its creation has
    // been replayed.
    t.handle = record->driverTexture;
    t.flags = record->flags;
    t.width = record->width.load(std::memory_order_relaxed);
    t.height = record->height.load(std::memory_order_relaxed);
    m.textures[i] = &t;
  }
  std::memcpy(m.diffuse, c->diffuse, sizeof m.diffuse);
  std::memcpy(m.ambient, c->ambient, sizeof m.ambient);
  std::memcpy(m.specular, c->specular, sizeof m.specular);
  std::memcpy(m.extra, c->extra, sizeof m.extra);
  m.specularExponent = c->specularExponent;
  m.selfIllumination = c->selfIllumination;
  m.alphaReference = c->alphaReference;
  m.flags = c->flags;
  driver->SetMaterial(&m);
}

// A null material is remembered in m_material but nothing is recorded, so the driver is not
// called, and the result is -1. Otherwise textures are loaded first, then checked, then copied,
// because the copy takes the handles that loading provides.
int32_t GKGL_Proxy::SetMaterial(SuperMaterial* material) {
  m_material = material;
  if (!material) return -1;
  for (SuperTexture* t : material->textures)
    if (t && !t->IsLoaded() && g_supervisor) g_supervisor->LoadTexture(t);
  // A texture still not loaded is reported but does not stop the call. The slot picks the text:
  // slot 1 reports the bumpmap line.
  for (int i = 0; i < kTextureSlots; ++i) {
    const SuperTexture* t = material->textures[i];
    if (t && !t->IsLoaded()) GKAssertReport(__FILE__, __LINE__, kTextureLoaded[i]);
  }
  auto* c = new (RecordCommand(&ReplayMaterial, sizeof(MaterialCopy))) MaterialCopy{};
  c->proxy = this;
  c->programs[0] = material->fragmentProgram;
  c->programs[1] = material->vertexProgram;
  c->programs[2] = material->pairProgram;
  // These handles are the proxy's texture records, which ReplayMaterial turns into driver
  // textures. A texture without a handle is recorded as an empty slot.
  for (int i = 0; i < kTextureSlots; ++i)
    c->textures[i] = material->textures[i] ? material->textures[i]->handle : nullptr;
  std::memcpy(c->diffuse, material->diffuse, sizeof c->diffuse);
  std::memcpy(c->ambient, material->ambient, sizeof c->ambient);
  std::memcpy(c->specular, material->specular, sizeof c->specular);
  std::memcpy(c->extra, material->extra, sizeof c->extra);
  c->specularExponent = material->specularExponent;
  c->selfIllumination = material->selfIllumination;
  c->alphaReference = material->alphaReference;
  c->flags = material->flags;
  if (m_watcher) m_watcher->MaterialSet(*material);
  return 0;
}

// --- Buffers.

namespace {

// Payload of a buffer creation. The values stand in the order of the driver's arguments, and those
// a buffer kind does not use are zero.
template <class Proxy>
struct BufferCreate {
  Proxy* object;
  int32_t values[4];
};

template <class Proxy>
struct BufferFree {
  Proxy* object;
};

// Accepts 1 up to and including 0x40000000 bytes. The argument is 64-bit so that a product of two
// 32-bit numbers can be tested before it wraps.
bool BufferSizeIsSane(int64_t bytes) { return bytes > 0 && bytes <= kMaxBufferBytes; }

}  // namespace

// A size of zero or less gives null quietly, while one above the limit also raises an assertion.
// In both cases nothing is recorded.
GKGLCB* GKGL_Proxy::CreateCB(int32_t byteSize, int32_t second) {
  if (byteSize <= 0) return nullptr;
  if (!GK_ASSERT(BufferSizeIsSane(byteSize))) return nullptr;
  auto* object = new GKGLCB_Proxy(this, byteSize, second);
  new (RecordCommand(
      [](GKGL* driver, void* payload) {
        auto* c = Resolve<BufferCreate<GKGLCB_Proxy>>(payload);
        // Until this runs the proxy object has no driver buffer behind it. If the driver returns
        // null, m_real is null and FreeCB's replay skips the driver call.
        c->object->m_real = driver->CreateCB(c->values[0], c->values[1]);
      },
      sizeof(BufferCreate<GKGLCB_Proxy>))) BufferCreate<GKGLCB_Proxy>{object, {byteSize, second, 0, 0}};
  return object;
}

GKGLVB* GKGL_Proxy::CreateVB(int32_t count, int32_t stride, int32_t vertexFormat, int32_t dynamic) {
  if (count <= 0 || stride <= 0) return nullptr;
  // Widened before multiplying: 65536 vertices of 65536 bytes make 4294967296, which is refused
  // here but would wrap to 0 in 32 bits.
  if (!GK_ASSERT(BufferSizeIsSane(int64_t{count} * stride))) return nullptr;
  auto* object = new GKGLVB_Proxy(this, count, stride, vertexFormat, dynamic);
  new (RecordCommand(
      [](GKGL* driver, void* payload) {
        auto* c = Resolve<BufferCreate<GKGLVB_Proxy>>(payload);
        c->object->m_real = driver->CreateVB(c->values[0], c->values[1], c->values[2], c->values[3]);
      },
      sizeof(BufferCreate<GKGLVB_Proxy>))) BufferCreate<GKGLVB_Proxy>{object, {count, stride, vertexFormat, dynamic}};
  return object;
}

// Sized in bytes, not in indices, so the byte size alone is checked against the limit.
GKGLIB* GKGL_Proxy::CreateIB(int32_t byteSize, int32_t indexSize, int32_t third) {
  if (byteSize <= 0) return nullptr;
  if (!GK_ASSERT(BufferSizeIsSane(byteSize))) return nullptr;
  auto* object = new GKGLIB_Proxy(this, byteSize, indexSize, third);
  new (RecordCommand(
      [](GKGL* driver, void* payload) {
        auto* c = Resolve<BufferCreate<GKGLIB_Proxy>>(payload);
        c->object->m_real = driver->CreateIB(c->values[0], c->values[1], c->values[2]);
      },
      sizeof(BufferCreate<GKGLIB_Proxy>))) BufferCreate<GKGLIB_Proxy>{object, {byteSize, indexSize, third, 0}};
  return object;
}

// Freeing has three stages: the command is recorded here, the replay frees the driver's buffer and
// the copy, and ReleaseDeferred deletes the proxy object. The object must last that long because
// earlier commands may still use it.
void GKGL_Proxy::FreeCB(GKGLCB* buffer) {
  if (!buffer) return;
  auto* object = dynamic_cast<GKGLCB_Proxy*>(buffer);
  if (!GK_ASSERT(object != nullptr)) return;  // not one of the proxy's
  new (RecordCommand(
      [](GKGL* driver, void* payload) {
        GKGLCB_Proxy* o = Resolve<BufferFree<GKGLCB_Proxy>>(payload)->object;
        if (o->m_real) driver->FreeCB(o->m_real);
        // Runs even when there was no driver buffer to free.
        o->ReleaseCopy();
      },
      sizeof(BufferFree<GKGLCB_Proxy>))) BufferFree<GKGLCB_Proxy>{object};
  DeferRelease(kReleaseCB, object);
}

// Follows the same stages as FreeCB; the cast rejects a buffer that is not a GKGLVB_Proxy before
// anything is recorded.
void GKGL_Proxy::FreeVB(GKGLVB* buffer) {
  if (!buffer) return;
  auto* object = dynamic_cast<GKGLVB_Proxy*>(buffer);
  if (!GK_ASSERT(object != nullptr)) return;
  new (RecordCommand(
      [](GKGL* driver, void* payload) {
        GKGLVB_Proxy* o = Resolve<BufferFree<GKGLVB_Proxy>>(payload)->object;
        if (o->m_real) driver->FreeVB(o->m_real);
        o->ReleaseCopy();
      },
      sizeof(BufferFree<GKGLVB_Proxy>))) BufferFree<GKGLVB_Proxy>{object};
  DeferRelease(kReleaseVB, object);
}

// Follows the same stages as FreeCB, with a GKGLIB_Proxy required.
void GKGL_Proxy::FreeIB(GKGLIB* buffer) {
  if (!buffer) return;
  auto* object = dynamic_cast<GKGLIB_Proxy*>(buffer);
  if (!GK_ASSERT(object != nullptr)) return;
  new (RecordCommand(
      [](GKGL* driver, void* payload) {
        GKGLIB_Proxy* o = Resolve<BufferFree<GKGLIB_Proxy>>(payload)->object;
        if (o->m_real) driver->FreeIB(o->m_real);
        o->ReleaseCopy();
      },
      sizeof(BufferFree<GKGLIB_Proxy>))) BufferFree<GKGLIB_Proxy>{object};
  DeferRelease(kReleaseIB, object);
}

// --- Effects.

void GKGL_Proxy::BindVertexEffect(GKGLEffect* effect) {
  // The watcher learns only whether an effect is bound, not which one. RealEffectOf is applied
  // while recording, unlike textures, whose driver object is looked up at replay.
  if (m_watcher) m_watcher->EffectBound(RecordWatcher::EffectStage::kVertex, effect != nullptr);
  RecordCall<&GKGL::BindVertexEffect>(RealEffectOf(effect));
}

void GKGL_Proxy::BindPixelEffect(GKGLEffect* effect) {
  if (m_watcher) m_watcher->EffectBound(RecordWatcher::EffectStage::kPixel, effect != nullptr);
  RecordCall<&GKGL::BindPixelEffect>(RealEffectOf(effect));
}

void GKGL_Proxy::BindExtraEffect(GKGLEffect* effect) {
  if (m_watcher) m_watcher->EffectBound(RecordWatcher::EffectStage::kExtra, effect != nullptr);
  RecordCall<&GKGL::BindExtraEffect>(RealEffectOf(effect));
}

// --- Hardware lights.

namespace {

// Fills a light record from a snapshot.
void FillLight(GKLight& light, const LightSnapshot& s) {
  light.m_pos = s.position;
  light.m_orient = s.orientation;
  light.m_lighttype = s.type;
  std::memcpy(light.m_lightcolor, s.colour, sizeof light.m_lightcolor);
  light.m_range = s.range;
  std::memcpy(light.m_falloff, s.falloff, sizeof light.m_falloff);
  light.m_coneangle = s.coneAngle;
  // The spot terms are derived from the cone angle in radians. For 30 degrees (about 0.524) the
  // sine is 0.5 and the squared cosine 0.75, giving 2 and 0.75. An angle of zero or less gets 0
  // and 1, which also avoids dividing by a zero sine.
  if (s.coneAngle > 0) {
    const float c = std::cos(s.coneAngle);
    light.m_spot[0] = 1.0f / std::sin(s.coneAngle);
    light.m_spot[1] = c * c;
  } else {
    light.m_spot[0] = 0;
    light.m_spot[1] = 1;
  }
}

bool SlotInRange(int32_t index) { return index >= 0 && index < GKGL_Proxy::kLights; }

}  // namespace

// Shared by AddLight and SetLight, which pass the replay function to use. The light must not be
// null; both callers check that first.
void GKGL_Proxy::RecordLightSnapshot(ReplayFunc replay, int32_t slot, GKLight* light) {
  auto* s = new (RecordCommand(replay, sizeof(LightSnapshot))) LightSnapshot{};
  s->proxy = this;
  s->slot = slot;
  // Taken while recording, so later movement of the light does not alter this command.
  light->GetWorldTransform(&s->position, &s->orientation);
  s->type = light->m_lighttype;
  std::memcpy(s->colour, light->m_lightcolor, sizeof s->colour);
  s->range = light->m_range;
  std::memcpy(s->falloff, light->m_falloff, sizeof s->falloff);
  s->coneAngle = light->m_coneangle;
}

void GKGL_Proxy::ReplayAddLight(GKGL* driver, void* payload) {
  const auto* s = Resolve<LightSnapshot>(payload);
  // The driver is given the light held in the proxy's record, not the payload, so the pointer
  // stays valid after the command's memory is reused.
  LightRecord& r = s->proxy->m_lightRecords[s->slot];
  FillLight(r.light, *s);
  // The driver chooses its own index, which is kept for later commands on this slot. A negative
  // one means the driver did not take the light.
  r.driverIndex = driver->AddLight(&r.light);
}

void GKGL_Proxy::ReplaySetLight(GKGL* driver, void* payload) {
  const auto* s = Resolve<LightSnapshot>(payload);
  LightRecord& r = s->proxy->m_lightRecords[s->slot];
  FillLight(r.light, *s);
  // A driver that had no free slot for the light holds nothing to change.
  if (r.driverIndex >= 0) driver->SetLight(r.driverIndex, &r.light);
}

// Both changes reach the driver only if it holds the light, that is, if driverIndex is not
// negative.
void GKGL_Proxy::ReplayLightChange(GKGL* driver, void* payload) {
  const auto* c = Resolve<LightChange>(payload);
  LightRecord& r = c->proxy->m_lightRecords[c->slot];
  if (!c->remove) {
    if (r.driverIndex >= 0) driver->EnableLight(r.driverIndex, c->on);
    return;
  }
  if (r.driverIndex >= 0) driver->RemoveLight(r.driverIndex);
  // Resets the record, so that a later change replayed for this slot does nothing in the driver
  // until another light is added there.
  r.driverIndex = -1;
  r.light = GKLight();
}

// Takes the lowest free slot and returns its index at once, whatever the driver does at replay.
// With slots 0 and 2 taken the answer is 1; with none free it is -1 and nothing is recorded.
int32_t GKGL_Proxy::AddLight(GKLight* light) {
  if (!light) return -1;
  for (int32_t i = 0; i < kLights; ++i) {
    if (m_lights[i]) continue;
    m_lights[i] = light;
    if (m_watcher) m_watcher->LightsChanged();
    RecordLightSnapshot(&ReplayAddLight, i, light);
    return i;
  }
  return -1;
}

// Records new values for an occupied slot. The slot's pointer in m_lights is left as AddLight set
// it.
void GKGL_Proxy::SetLight(int32_t index, GKLight* light) {
  if (!SlotInRange(index) || !m_lights[index] || !light) return;
  if (m_watcher) m_watcher->LightsChanged();
  RecordLightSnapshot(&ReplaySetLight, index, light);
}

void GKGL_Proxy::EnableLight(int32_t index, int32_t on) {
  if (!SlotInRange(index) || !m_lights[index]) return;
  // Switching a light off is recorded too, but the watcher is not told.
  if (on && m_watcher) m_watcher->LightsChanged();
  new (RecordCommand(&ReplayLightChange, sizeof(LightChange))) LightChange{this, index, on, 0, 0};
}

void GKGL_Proxy::RemoveLight(int32_t index) {
  if (!SlotInRange(index) || !m_lights[index]) return;
  // The slot is free for AddLight immediately. Reuse in the same recording works because the
  // commands replay in order, the removal before the new add.
  m_lights[index] = nullptr;
  new (RecordCommand(&ReplayLightChange, sizeof(LightChange))) LightChange{this, index, 0, 1, 0};
}

// Answers with the caller's own light object, or null for an empty slot or an index out of range.
GKLight* GKGL_Proxy::GetLight(int32_t index) { return SlotInRange(index) ? m_lights[index] : nullptr; }

// --- Deferred release.

void GKGL_Proxy::ReleaseDeferred(int i) {
  // Empties release ring i. It must run only after the commands that use the queued objects have
  // been replayed, since they are destroyed here.
  GKRingBuffer& ring = *m_releaseRings[i];
  // Messages are written whole, 12 bytes each.
  while (ring.GetUsedSpace() >= 12) {
    // Each message is a 4-byte code followed by an 8-byte pointer, and the reads must keep that
    // order and those sizes or the messages after it would be misread.
    uint32_t code = 0;
    void* pointer = nullptr;
    ring.Read(&code, 4);
    ring.Read(&pointer, 8);
    switch (code) {
      case kReleaseImage: {
        auto* image = static_cast<GImage*>(pointer);
        // The pixels are freed separately, before the image object that refers to them is deleted.
        image->Free();
        delete image;
        break;
      }
      case kReleaseTexture:
        delete static_cast<TextureProxy*>(pointer);
        break;
      case kReleaseBlock:
        std::free(pointer);
        break;
      // The ring carries untyped pointers, so the code must name the exact class for the right
      // destructor to run.
      case kReleaseVB:
        delete static_cast<GKGLVB_Proxy*>(pointer);
        break;
      case kReleaseIB:
        delete static_cast<GKGLIB_Proxy*>(pointer);
        break;
      case kReleaseCB:
        delete static_cast<GKGLCB_Proxy*>(pointer);
        break;
      // An unknown code leaves its pointer alone. The whole message has already been read, so the
      // loop continues at the next one.
      default:
        break;
    }
  }
}
