// The proxy's frame: drawing, presenting, the calls that wait for their
// replay, input and device work, and the driver's numbered extensions.
#include <cstring>

#include "gk/gkassert.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyobjects.h"
#include "gk/supervisor/gkgl_proxyrecord.h"
#include "gk/supervisor/supervisor.h"

namespace {

// The most one immediate draw may copy into a command buffer.
constexpr uint64_t kMaxDrawBytes = 0x40000000;

uint32_t Align8(uint64_t n) { return static_cast<uint32_t>((n + 7) & ~uint64_t{7}); }

// An immediate draw as recorded: the primitive's counts, then the byte
// length of each array in the order the arrays follow the head.
struct DrawPrimitiveHead {
  int32_t type;
  int32_t count;
  float spriteSize;
  int32_t indexCount;
  int32_t value;
  uint32_t positions, colours, sizes, rotations, indices, texcoords, normals;
};

struct DrawVBRecord {
  GKGLVB_Proxy* vertices;
  GKGLIB_Proxy* indices;
  int32_t type;
  int32_t count;
  int32_t indexCount;
  int32_t instances;
  uint32_t indexBytes;  // recorded indices follow when there is no index buffer
  uint32_t reserved;
};

struct DriverCommandRecord {
  int32_t code;
  int32_t value;     // code 0: the 32-bit value the data pointed at
  int32_t hasValue;  // code 0: the data pointer was not null
  int32_t reserved;
  void* data;
  void* argument;
};

bool PassesPointedValue(int32_t code) { return code == 1 || code == 12 || code == 13 || code == 14 || code == 17; }

}  // namespace

// --- Calls that wait for their replay.

char* GKGL_Proxy::GetClipboardText() {
  char* result = nullptr;
  auto* slot = static_cast<char***>(
      RecordCommand([](GKGL* driver, void* payload) { **static_cast<char***>(payload) = driver->GetClipboardText(); },
                    sizeof(char**)));
  *slot = &result;
  FlushAndWait();
  return result;
}

void GKGL_Proxy::FreeClipboardText(char* text) { RecordCall<&GKGL::FreeClipboardText>(text); }

int32_t GKGL_Proxy::SetClipboardText(const char* text, uint32_t length) {
  struct Payload {
    const char* text;
    int32_t* result;
    uint32_t length;
  };
  int32_t result = 0;
  // The text is not copied: the wait keeps the caller's text alive.
  new (RecordCommand(
      [](GKGL* driver, void* payload) {
        auto* p = static_cast<Payload*>(payload);
        *p->result = driver->SetClipboardText(p->text, p->length);
      },
      sizeof(Payload))) Payload{text, &result, length};
  FlushAndWait();
  return result;
}

void* GKGL_Proxy::LockFrame(int32_t* pitch) {
  struct Payload {
    int32_t* pitch;
    void** result;
  };
  void* result = nullptr;
  new (RecordCommand(
      [](GKGL* driver, void* payload) {
        auto* p = static_cast<Payload*>(payload);
        *p->result = driver->LockFrame(p->pitch);
      },
      sizeof(Payload))) Payload{pitch, &result};
  FlushAndWait();
  // While locked the reported size is the locked picture's (the back buffer
  // as it stands, or the target's), as the driver's own is.
  if (result && m_real && !m_frameLocked) {
    m_frameLocked = true;
    m_lockSaved[0] = m_width;
    m_lockSaved[1] = m_height;
    m_width = m_real->m_width;
    m_height = m_real->m_height;
  }
  return result;
}

int32_t GKGL_Proxy::UnlockFrame() {
  RecordCall<&GKGL::UnlockFrame>();
  if (m_frameLocked) {
    m_frameLocked = false;
    m_width = m_lockSaved[0];
    m_height = m_lockSaved[1];
  }
  return 1;
}

void GKGL_Proxy::CloseDisplay() {
  // Through a proxy this only waits for the replay; the display stays open.
  RecordCommand([](GKGL*, void*) {}, 0);
  FlushAndWait();
}

OptionTable* GKGL_Proxy::GetOptions() {
  RecordCommand([](GKGL*, void*) {}, 0);
  FlushAndWait();
  return m_real ? m_real->GetOptions() : nullptr;
}

void GKGL_Proxy::SetOptions(OptionTable* values) {
  // The values are read during the replay; the wait keeps them alive.
  RecordCall<&GKGL::SetOptions>(values);
  FlushAndWait();
  RunPendingDeviceWork(true);
}

// --- Passed at once.

ModeList* GKGL_Proxy::GetModeList() { return m_real ? m_real->GetModeList() : nullptr; }

int32_t GKGL_Proxy::GetMode() { return m_real ? m_real->GetMode() : -1; }

int32_t GKGL_Proxy::PumpMessages(int32_t wait) {
  const int32_t answer = m_real ? m_real->PumpMessages(wait) : 0;
  // Once the window's thread has taken the quit, the game thread's every
  // look at its input says so: a later pump that finds the queue empty
  // does not take it back.
  if (answer == 0) m_quit.store(1, std::memory_order_release);
  return answer;
}

// --- Input and device work.

bool GKGL_Proxy::RunPendingDeviceWork(bool fromSetOptions) {
  if (fromSetOptions) {
    const bool reloaded = m_reloadedPending.exchange(0, std::memory_order_acq_rel) != 0;
    const bool reset = m_deviceResetPending.exchange(0, std::memory_order_acq_rel) != 0;
    ReadDriverState(m_real, false);
    if (reset && g_supervisor) g_supervisor->ReloadAll();
    if (reloaded && g_supervisor) g_supervisor->CallReloadCallback();
    return true;
  }
  if (m_deviceResetPending.exchange(0, std::memory_order_acq_rel)) {
    ReadDriverState(m_real, false);
    if (g_supervisor) g_supervisor->ReloadAll();
  }
  if (QuitRequested()) return false;
  if (m_reloadedPending.exchange(0, std::memory_order_acq_rel) && g_supervisor) g_supervisor->CallReloadCallback();
  return !QuitRequested();
}

int32_t GKGL_Proxy::ProcessInput(int32_t value) {
  if (QuitRequested() || !RunPendingDeviceWork(false)) return 0;
  KeepDriverTranslatingKeys();
  DeliverQueuedInput();
  if (QuitRequested()) return 0;
  return m_real ? m_real->ProcessInput(value) : 0;
}

// --- The frame.

void GKGL_Proxy::ReplayPresent(GKGL* driver, void* payload) {
  GKGL_Proxy* proxy = *static_cast<GKGL_Proxy**>(payload);
  proxy->m_triangleCount.store(driver->GetTriangleCount(), std::memory_order_release);
  proxy->m_vertexCount.store(driver->GetVertexCount(), std::memory_order_release);
  driver->Present();
}

int32_t GKGL_Proxy::Present() {
  *static_cast<GKGL_Proxy**>(RecordCommand(&ReplayPresent, sizeof(GKGL_Proxy*))) = this;
  Flush();
  return 1;
}

int32_t GKGL_Proxy::BeginScene() {
  // The lights' parameters may have changed since the last frame.
  for (int i = 0; i < kLights; ++i)
    if (m_lights[i]) SetLight(i, m_lights[i]);
  RecordCall<&GKGL::BeginScene>();
  m_drawCount = 0;
  return 1;
}

void GKGL_Proxy::EndScene() { RecordCall<&GKGL::EndScene>(); }

int32_t GKGL_Proxy::Clear(int32_t flags) {
  if (m_watcher) m_watcher->Cleared(flags);
  RecordCall<&GKGL::Clear>(flags);
  return 1;
}

void GKGL_Proxy::SetClearColor(float r, float g, float b, float a) { RecordCall<&GKGL::SetClearColor>(r, g, b, a); }
void GKGL_Proxy::SetClearDepth(float depth) { RecordCall<&GKGL::SetClearDepth>(depth); }
void GKGL_Proxy::SetClearStencil(int32_t value) { RecordCall<&GKGL::SetClearStencil>(value); }
void GKGL_Proxy::SetBlendFlags(int32_t flags) { RecordCall<&GKGL::SetBlendFlags>(flags); }

void GKGL_Proxy::ReplayDrawPrimitive(GKGL* driver, void* payload) {
  const auto* head = static_cast<const DrawPrimitiveHead*>(payload);
  auto* data = static_cast<uint8_t*>(payload) + sizeof(DrawPrimitiveHead);
  auto take = [&data](uint32_t bytes) -> void* {
    if (!bytes) return nullptr;
    void* p = data;
    data += Align8(bytes);
    return p;
  };
  GKPrimitive p;
  p.type = head->type;
  p.count = head->count;
  p.positions = static_cast<float*>(take(head->positions));
  p.colours = static_cast<float*>(take(head->colours));
  if (p.IsSprites()) {
    p.sizes = static_cast<float*>(take(head->sizes));
    p.rotations = static_cast<float*>(take(head->rotations));
    p.spriteSize = head->spriteSize;
  }
  if (p.IsIndexed()) {
    p.indices = static_cast<uint16_t*>(take(head->indices));
    p.indexCount = head->indexCount;
  }
  if (p.HasTexCoords()) {
    p.texcoords = static_cast<float*>(take(head->texcoords));
    p.normals = static_cast<float*>(take(head->normals));
  }
  driver->DrawPrimitive(&p, head->value);
}

void GKGL_Proxy::DrawPrimitive(GKPrimitive* primitive, int32_t value) {
  if (!GK_ASSERT(primitive != nullptr)) return;
  const GKPrimitive& p = *primitive;
  const bool indexed = p.IsIndexed(), sprites = p.IsSprites(), textured = p.HasTexCoords();
  // Negative counts would turn into enormous copies.
  if (!GK_ASSERT(p.count >= 0 && (!indexed || p.indexCount >= 0))) return;
  // Nor may one draw fill the command buffer with more than a sane amount.
  if (!GK_ASSERT(uint64_t(p.count) <= kMaxDrawBytes / 16 && (!indexed || uint64_t(p.indexCount) <= kMaxDrawBytes / 2)))
    return;
  const uint64_t n = static_cast<uint64_t>(p.count);
  DrawPrimitiveHead head{};
  head.type = p.type;
  head.count = p.count;
  head.value = value;
  if (p.Kind() <= kPrimSpriteArrays) {
    head.positions = p.positions ? static_cast<uint32_t>(n * 12) : 0;
    head.colours = p.colours ? static_cast<uint32_t>(n * 16) : 0;
  }
  if (sprites) {
    head.spriteSize = p.spriteSize;
    head.sizes = p.sizes ? static_cast<uint32_t>(n * 4) : 0;
    head.rotations = p.rotations ? static_cast<uint32_t>(n * 4) : 0;
  }
  if (indexed) {
    head.indexCount = p.indexCount;
    head.indices = p.indices ? static_cast<uint32_t>(uint64_t(p.indexCount) * 2) : 0;
  }
  if (textured) {
    head.texcoords = p.texcoords ? static_cast<uint32_t>(n * ((p.type & kPrimTwoTexCoordSets) ? 16 : 8)) : 0;
    head.normals = p.normals ? static_cast<uint32_t>(n * 12) : 0;
  }
  const uint64_t total = sizeof head + uint64_t{Align8(head.positions)} + Align8(head.colours) + Align8(head.sizes) +
                         Align8(head.rotations) + Align8(head.indices) + Align8(head.texcoords) + Align8(head.normals);
  if (!GK_ASSERT(total <= kMaxDrawBytes)) return;

  ++m_drawCount;
  if (!m_material) SetMaterial(p.material);
  auto* out = static_cast<uint8_t*>(RecordCommand(&ReplayDrawPrimitive, static_cast<uint32_t>(total)));
  std::memcpy(out, &head, sizeof head);
  out += sizeof head;
  auto put = [&out](const void* source, uint32_t bytes) {
    if (!bytes) return;
    std::memcpy(out, source, bytes);
    out += Align8(bytes);
  };
  if (m_watcher) m_watcher->Drawn(*this, p, nullptr);
  put(p.positions, head.positions);
  put(p.colours, head.colours);
  if (sprites) {
    put(p.sizes, head.sizes);
    put(p.rotations, head.rotations);
  }
  if (indexed) put(p.indices, head.indices);
  if (textured) {
    put(p.texcoords, head.texcoords);
    put(p.normals, head.normals);
  }
}

void GKGL_Proxy::ReplayDrawVB(GKGL* driver, void* payload) {
  auto* r = static_cast<DrawVBRecord*>(payload);
  // A vertex buffer the driver could not make cannot be drawn.
  if (!r->vertices->m_real) return;
  GKPrimitive p;
  p.type = r->type;
  p.count = r->count;
  p.indexCount = r->indexCount;
  GKGLIB* indices = nullptr;
  if (r->indices) {
    indices = r->indices->m_real;
    if (!indices && r->indices->m_cpuCopy) {
      // The driver could not make the index buffer: its copy serves as the
      // index array, never read past its end.
      p.indices = reinterpret_cast<uint16_t*>(r->indices->m_cpuCopy);
      const int32_t held = r->indices->m_byteSize / 2;
      if (p.indexCount > held) p.indexCount = held;
    }
  } else if (r->indexBytes) {
    p.indices = reinterpret_cast<uint16_t*>(r + 1);
  }
  driver->DrawVB(r->vertices->m_real, indices, &p, r->instances);
}

void GKGL_Proxy::DrawVB(GKGLVB* vertices, GKGLIB* indices, GKPrimitive* primitive, int32_t instances) {
  if (!vertices && indices) {
    // An index buffer without vertices cannot be drawn.
    GK_ASSERT(vertices != nullptr);
    return;
  }
  if (!vertices) {
    DrawPrimitive(primitive, instances);
    return;
  }
  if (!GK_ASSERT(primitive != nullptr)) return;
  // Only the proxy's own buffers can be drawn through it.
  auto* vb = dynamic_cast<GKGLVB_Proxy*>(vertices);
  auto* ib = indices ? dynamic_cast<GKGLIB_Proxy*>(indices) : nullptr;
  if (!GK_ASSERT(vb != nullptr && (ib != nullptr) == (indices != nullptr))) return;
  const GKPrimitive& p = *primitive;
  uint32_t indexBytes = 0;
  if (!indices && p.IsIndexed() && p.indices) {
    if (!GK_ASSERT(p.indexCount >= 0 && uint64_t(p.indexCount) <= kMaxDrawBytes / 2)) return;
    indexBytes = static_cast<uint32_t>(p.indexCount) * 2;
  }
  ++m_drawCount;
  if (!m_material) SetMaterial(p.material);
  auto* out = static_cast<uint8_t*>(RecordCommand(&ReplayDrawVB, sizeof(DrawVBRecord) + indexBytes));
  const DrawVBRecord record{vb, ib, p.type, p.count, p.IsIndexed() ? p.indexCount : 0, instances, indexBytes, 0};
  std::memcpy(out, &record, sizeof record);
  if (indexBytes) std::memcpy(out + sizeof record, p.indices, indexBytes);
  if (m_watcher) m_watcher->Drawn(*this, p, vb);
}

// --- The driver's numbered extensions.

int32_t GKGL_Proxy::DriverCommand(int32_t code, void* data, void* argument) {
  switch (code) {
    case kCommandBackBufferSize:  // the copy read from the driver
      if (!data) return 0;
      static_cast<int32_t*>(data)[0] = m_backBuffer[0];
      static_cast<int32_t*>(data)[1] = m_backBuffer[1];
      return 1;
    case 10:  // keep the pointer (one per proxy); null clears it
      m_keptCommandPointer = data;
      return 1;
    case 11:  // hand the kept pointer out
      if (data) *static_cast<void**>(data) = m_keptCommandPointer;
      return 1;
    case 3:
      Flush();
      return 0;
    default:
      break;
  }
  if (m_watcher) m_watcher->Unmodelled();
  DriverCommandRecord record{code, 0, 0, 0, data, argument};
  if (code == 0 && data) {
    std::memcpy(&record.value, data, sizeof(int32_t));
    record.hasValue = 1;
  }
  auto* out = RecordCommand(
      [](GKGL* driver, void* payload) {
        auto* r = static_cast<DriverCommandRecord*>(payload);
        void* data = r->data;
        if (r->code == 0) {
          data = r->hasValue ? &r->value : nullptr;
        } else if (PassesPointedValue(r->code) && data) {
          // Read now: the value may be filled in by commands replayed before this one.
          std::memcpy(&data, r->data, sizeof(void*));
        }
        driver->DriverCommand(r->code, data, r->argument);
      },
      sizeof record);
  std::memcpy(out, &record, sizeof record);
  return 0;
}
