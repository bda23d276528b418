// The recording proxy's command buffers, hand-over, replay and binding.
#include "gk/supervisor/gkgl_proxy.h"

#include <cstring>

#include "gk/gkassert.h"
#include "gk/supervisor/gkgl_proxyinput.h"
#include "gk/supervisor/gkgl_proxyobjects.h"
#include "platform/msgqueue.h"

namespace {

// The keywords whose answers the proxy takes from the driver at binding.
constexpr const char* kQueryKeywords[] = {"GL_RENDERER",
                                          "GL_VERSION",
                                          "hardwaredesc",
                                          "evicttextures",
                                          "dummy?",
                                          "slow?",
                                          "GL_IMG_texture_compression_pvrtc",
                                          "isnewhardware"};

// The options read from the source in ReadDriverState, in this order.
constexpr int32_t kOptionsRead[] = {4, 8, 0, 2, 15, 17, 19, 18, 20, 21, 27, 5};

// In bytes. DeferRelease writes 12 bytes per item, so 21 items take 252.
constexpr uint32_t kReleaseRingSize = 256;

}  // namespace

GKGL_Proxy::GKGL_Proxy() {
  m_modelStack[0] = Matrix4::Identity();
  for (auto& ring : m_releaseRings) ring = std::make_unique<GKSimpleLockBuffer>(kReleaseRingSize);
  ResetInputQueues();
  ResetState();
}

GKGL_Proxy::~GKGL_Proxy() {
  // Nothing recorded is replayed any more, so nothing still uses what the
  // release rings hold.
  ReleaseDeferred(0);
  ReleaseDeferred(1);
  for (TextureProxy* record : m_textureRecords) delete record;
}

// Maps an option code to its bit in m_optionFlags. Zero means the option is not kept as a flag,
// and ReadDriverState then stores it through OptionValueSlot. Bit 0x1 is not handed out here
// because it is kFogFlag.
uint32_t GKGL_Proxy::OptionFlag(int32_t code) {
  switch (code) {
    case 4:
      return 0x2;
    case 0:
      return 0x8;
    case 2:
      return 0x10;
    case 14:
      return 0x20;
    case 15:
      return 0x40;
    case 17:
      return 0x80;
    case 19:
      return 0x100;
    case 18:
      return 0x200;
    case 20:
      return 0x400;
    case 21:
      return 0x800;
    default:
      return 0;
  }
}

// Index into the ten entries of m_optionValues; codes 9 to 13 take slots 2 to 6, so code 11 gives
// 4. The answer -1 must be ruled out before it is used as an index.
int GKGL_Proxy::OptionValueSlot(int32_t code) {
  switch (code) {
    case 8:
      return 0;
    case 5:
      return 1;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      return 2 + (code - 9);
    case 25:
      return 7;
    case 26:
      return 8;
    case 27:
      return 9;
    default:
      return -1;
  }
}

void GKGL_Proxy::ResetState() {
  for (int i = 0; i < kLights; ++i) {
    m_lights[i] = nullptr;
    m_lightRecords[i].driverIndex = -1;
  }
  m_material = nullptr;
  m_renderTarget = nullptr;
  m_frameLocked = false;
  for (float& c : m_ambient) c = 0;
  for (float& c : m_fogColor) c = 0;
  m_viewport[0] = m_viewport[1] = 0;
  m_viewport[2] = m_viewport[3] = 1;
  // Any negative selection means the model stack, as ModelStackSelected tests.
  m_stackSelection = -1;
  for (int i = 0; i < kCameras; ++i) {
    m_cameras[i] = Camera{};
    m_view[i] = Matrix4::Identity();
    m_projection[i] = Matrix4::Identity();
  }
  m_fieldOfView = 0.5f;
  m_aspect = 1.0f;
  m_near = 1.0f;
  m_far = 100.0f;
  m_optionFlags = 0;
  for (int32_t& v : m_optionValues) v = 0;
  m_keptCommandPointer = nullptr;
  m_charDelivery = 0;
  m_captureFlag = 0;
  m_triangleCount.store(0, std::memory_order_relaxed);
  m_vertexCount.store(0, std::memory_order_relaxed);
  m_drawCount = 0;
}

void GKGL_Proxy::Bind(GKGL* driver) {
  m_real = driver;
  m_driverTranslates = false;
  // A null driver only unbinds: the query answers taken earlier stay.
  if (!driver) return;
  driver->SetCharCallback(QueueCharEvent, this);
  driver->SetKeyCallback(QueueKeyEvent, this);
  driver->SetMotionCallback(QueueMotionEvent, this);
  driver->SetMouseCallback(QueueMouseEvent, this);
  for (const char* keyword : kQueryKeywords) {
    const char* answer = driver->Query(keyword);
    // The answer is copied into a std::string, which cannot be built from a null pointer.
    m_queryAnswers[keyword] = answer ? answer : "";
  }
}

void GKGL_Proxy::ReadDriverState(GKGL* source, bool full) {
  if (!source) return;
  m_bits = source->m_bits;
  m_width = source->m_width;
  m_height = source->m_height;
  if (full) {
    m_fieldOfView = source->GetFieldOfView();
    m_near = source->GetNearPlane();
    m_far = source->GetFarPlane();
    source->GetAmbientColor(&m_ambient[0], &m_ambient[1], &m_ambient[2]);
    source->GetFogColor(m_fogColor);
    for (int i = 0; i < kCameras; ++i) source->GetLookAt(i, &m_cameras[i].eye, &m_cameras[i].forward, &m_cameras[i].up);
    source->GetViewport(m_viewport);
    for (int i = 0; i < kLights; ++i) m_lights[i] = source->GetLight(i);
    if (source->IsFogEnabled())
      m_optionFlags |= kFogFlag;
    else
      m_optionFlags &= ~kFogFlag;
  }
  // The loop below only sets bits, so stale ones are cleared first. Fog is spared because it is
  // not among the options read, and a partial read must not lose it.
  m_optionFlags &= kFogFlag;
  for (int32_t code : kOptionsRead) {
    const int32_t value = source->GetOption(code);
    if (const uint32_t flag = OptionFlag(code)) {
      if (value) m_optionFlags |= flag;
    } else {
      // Each code in kOptionsRead has either a flag or a slot, so the index is never -1 here. A
      // code added to that list needs one of the two.
      m_optionValues[OptionValueSlot(code)] = value;
    }
  }
  m_videoMemory = source->GetVideoMemory();
  // Asked of a proxy, the answer is its own copy.
  GetBackBufferSize(source, m_backBuffer);
  m_renderSize[0] = static_cast<float>(m_backBuffer[0]);
  m_renderSize[1] = static_cast<float>(m_backBuffer[1]);
  // Needs the render size set just above, and must precede RebuildProjections, which uses the
  // aspect and the option flags.
  RecomputeAspect();
  for (int i = 0; i < kCameras; ++i)
    source->MakeLookAtMatrix(&m_view[i], &m_cameras[i].eye, &m_cameras[i].forward, &m_cameras[i].up);
  RebuildProjections();
}

// The aspect is height over width: a 1280 by 720 target with a full viewport gives 0.5625, and
// with a viewport of half the width 1.125.
void GKGL_Proxy::RecomputeAspect() {
  const float across = m_renderSize[0] * m_viewport[2];
  // An empty viewport has no shape; keep the projection finite.
  m_aspect = across != 0 ? (m_renderSize[1] * m_viewport[3]) / across : 1.0f;
}

void GKGL_Proxy::RebuildProjection(int camera) {
  if (!m_real || camera < 0 || camera >= kCameras) return;
  Matrix4& p = m_projection[camera];
  m_real->MakePerspectiveMatrix(&p, m_fieldOfView, m_aspect, m_near, m_far);
  // Option 18 flips every projection, option 17 only while a render target is bound, so a change
  // to any of these calls for a rebuild.
  const bool flip = (m_optionFlags & OptionFlag(18)) || ((m_optionFlags & OptionFlag(17)) && m_renderTarget);
  if (flip)
    for (float& e : p.m[1]) e = -e;
}

void GKGL_Proxy::RebuildProjections() {
  for (int i = 0; i < kCameras; ++i) RebuildProjection(i);
}

// --- Command buffers.

void* GKGL_Proxy::RecordCommand(ReplayFunc replay, uint32_t payloadSize) {
  if (!m_holdsLock) EnterRecordLock();
  CommandBuffer& b = m_buffers[m_recordIndex];
  // Adds the 16-byte head and rounds up to 8: a payload of 5 gives 28, cut to 24, and an empty one
  // gives 16. The sum is made in 64 bits so that a large payload cannot wrap.
  const uint64_t size = (uint64_t{payloadSize} + 23) & ~uint64_t{7};
  // Growing may move the storage, so the record's address is taken only afterwards.
  if (b.m_capacity - b.m_used < size) b.GrowFor(size);
  auto* record = reinterpret_cast<CommandRecord*>(b.m_storage + b.m_used);
  record->replay = replay;
  record->size = static_cast<uint32_t>(size);
  record->reserved = 0;
  b.m_used += static_cast<uint32_t>(size);
  return record + 1;
}

void GKGL_Proxy::EnterRecordLock() {
  if (m_holdsLock) return;
  m_locks[m_recordIndex].Enter();
  m_holdsLock = true;
}

void GKGL_Proxy::LeaveRecordLock() {
  if (!m_holdsLock) return;
  m_locks[m_recordIndex].Leave();
  m_holdsLock = false;
}

void GKGL_Proxy::Flush() {
  uint32_t r = m_recordIndex;
  if (!m_holdsLock || m_buffers[r].m_used == 0) return;
  // Both events change while the lock is still held. Were the free event reset after Leave, a
  // quick replay could set it first, the reset would wipe that out, and a later wait would never
  // end.
  m_filled[r].Set();
  m_free[r].Reset();
  m_locks[r].Leave();
  WakeReplayThread();
  r = 1 - r;
  m_recordIndex = r;
  // Blocks until the other buffer has been replayed, which keeps the recorder at most one buffer
  // ahead.
  m_free[r].Wait();
  m_locks[r].Enter();
  // Only now are the commands recorded with these items done, so nothing in this buffer still
  // refers to them.
  ReleaseDeferred(static_cast<int>(r));
}

void GKGL_Proxy::WakeReplayThread() {
  // After the lock is given back: a replayer woken earlier would find the
  // buffer still locked and wait again.
  if (m_replayThread != std::thread::id()) plat::WakeThread(m_replayThread);
}

// Another thread must do the replaying: called on the replaying thread itself, this would wait for
// work that thread can no longer do.
void GKGL_Proxy::FlushAndWait() {
  uint32_t r = m_recordIndex;
  if (!m_holdsLock || m_buffers[r].m_used == 0) {
    // Nothing here: what was recorded before is in the other buffer.
    m_free[1 - r].Wait();
    // The record lock stays as it was, held or not, and the record index does not move.
    return;
  }
  m_filled[r].Set();
  m_free[r].Reset();
  m_locks[r].Leave();
  WakeReplayThread();
  m_free[r].Wait();
  ReleaseDeferred(static_cast<int>(r));
  r = 1 - r;
  m_recordIndex = r;
  // Buffers are replayed in turn, so anything pending in this one was replayed before the buffer
  // just waited for.
  m_free[r].Wait();
  m_locks[r].Enter();
  ReleaseDeferred(static_cast<int>(r));
}

// Runs the records in recording order, stepping by each one's size: records of 16 and 24 bytes
// start at 0 and 16, and the next at 40. The storage is kept for reuse.
void GKGL_Proxy::ReplayBuffer(CommandBuffer& b, GKGL* driver) {
  uint32_t offset = 0;
  while (offset + sizeof(CommandRecord) <= b.m_used) {
    auto* record = reinterpret_cast<CommandRecord*>(b.m_storage + offset);
    if (record->size < sizeof(CommandRecord)) break;  // never written so; stop rather than spin
    record->replay(driver, record + 1);
    offset += record->size;
  }
  b.m_used = 0;
  b.m_start = 0;
}

// Answers 0 without waiting when there is no driver, the recorder holds the buffer, or it is
// empty. The replay index then stays, so the next call tries the same buffer and the order holds.
int32_t GKGL_Proxy::TryReplayCommands() {
  const uint32_t p = m_replayIndex;
  if (!m_real || !m_locks[p].TryEnter()) return 0;
  CommandBuffer& b = m_buffers[p];
  if (b.m_used == 0) {
    m_locks[p].Leave();
    return 0;
  }
  ReplayBuffer(b, m_real);
  // The events change before the lock is given back. A recorder woken here still blocks in Enter
  // until Leave, so it cannot refill the buffer and set the filled event before the reset below.
  m_free[p].Set();
  m_filled[p].Reset();
  m_locks[p].Leave();
  m_replayIndex = 1 - p;
  return 1;
}

// Takes no lock, so the worker must have handed this buffer over before the call. The commands run
// on the driver passed in, not on the worker's own m_real.
int32_t GKGL_Proxy::ReplayCommands(GKGL* driver) {
  const uint32_t p = m_replayIndex;
  CommandBuffer& b = m_buffers[p];
  if (b.m_used == 0) return 1;
  ReplayBuffer(b, driver);
  m_free[p].Set();
  m_filled[p].Reset();
  m_replayIndex = 1 - p;
  return 1;
}

void GKGL_Proxy::ReplayWorker(GKGL* driver, void* payload) {
  (*static_cast<GKGL_Proxy**>(payload))->ReplayCommands(driver);
}

// Only the pointer is recorded, so the worker must outlive the replay of this buffer.
void GKGL_Proxy::RecordReplayOf(GKGL_Proxy* worker) {
  if (!GK_ASSERT(worker != nullptr)) return;
  if (m_watcher) m_watcher->Unmodelled();
  *static_cast<GKGL_Proxy**>(RecordCommand(&ReplayWorker, sizeof(GKGL_Proxy*))) = worker;
}

// Packs a 4-byte code and an 8-byte pointer with no padding, which presumes 64-bit pointers.
// PendingReleases divides by the same 12 bytes, so the two must change together.
void GKGL_Proxy::DeferRelease(uint32_t code, void* pointer) {
  uint8_t message[12];
  std::memcpy(message, &code, 4);
  std::memcpy(message + 4, &pointer, 8);
  m_releaseRings[m_recordIndex]->Write(message, sizeof message);
}
