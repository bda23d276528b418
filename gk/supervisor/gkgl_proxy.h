#pragma once
// GKGL_Proxy: a complete GKGL that records the calls of one thread into
// command buffers and replays them on the real driver on the thread that owns
// the window. Two buffers alternate: the recording thread fills one while the
// other is replayed, and is never more than one buffer ahead. Calls whose
// answer only the driver has wait for their replay; most answers come at once
// from the copy of the driver state that the proxy keeps.
//
// The recording thread holds the lock of the buffer it records into from
// EnterRecordLock on; GKGL::Flush and FlushAndWait move that lock to the
// other buffer. The replaying thread only ever tries the lock.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include "gk/scene/gklight.h"
#include "gk/supervisor/commandbuffer.h"
#include "gk/supervisor/criticalsection.h"
#include "gk/supervisor/gkringbuffer.h"
#include "gk/supervisor/recordwatcher.h"
#include "gk/supervisor/supermat.h"
#include "include/gkgl.h"
#include "platform/sync.h"

struct TextureProxy;

class GKGL_Proxy : public GKGL {
 public:
  // Called on replay with the real driver and the record's payload.
  using ReplayFunc = void (*)(GKGL* driver, void* payload);

  // The head of each record in a command buffer; the payload follows.
  struct CommandRecord {
    ReplayFunc replay;
    uint32_t size;  // 16 + the payload rounded up to a multiple of 8
    uint32_t reserved;
  };
  static_assert(sizeof(CommandRecord) == 16);

  static constexpr int kCameras = 3;
  static constexpr int kModelStackDepth = 8;
  static constexpr int kLights = 8;

  GKGL_Proxy();
  ~GKGL_Proxy() override;

  // --- Binding (in this order: SetRealDriver, ResetState, Bind, ReadDriverState).
  void SetRealDriver(GKGL* driver) { m_real = driver; }
  GKGL* RealDriver() const { return m_real; }
  // The state of a freshly made proxy, except the model stack, the buffers
  // and the release rings.
  void ResetState();
  // Takes the driver's input callbacks for the proxy's queues and the
  // driver's answers to the known query keywords.
  void Bind(GKGL* driver);
  // Copies size, depth and options (and, when full, the camera, viewport,
  // light and fog state) from the source, then rebuilds the view and
  // projection matrices through the real driver.
  void ReadDriverState(GKGL* source, bool full);
  // Projection of a camera from the kept parameters, flipped vertically for
  // targets that the driver stores upside down.
  void RebuildProjection(int camera);

  // --- Recording and replay.
  // Appends a record and answers its payload, valid until the next record.
  void* RecordCommand(ReplayFunc replay, uint32_t payloadSize);
  // Hands the current buffer over and waits until everything recorded so far
  // has been replayed; both buffers are then free.
  void FlushAndWait();
  // GKGL::ProcessCommands: replays the next filled buffer when its lock can
  // be taken at once; 1 when a buffer was replayed.
  int32_t TryReplayCommands();
  // The same without the lock, for a worker proxy replayed from inside the
  // replay of another proxy's buffer. 1, also when there was nothing to do.
  int32_t ReplayCommands(GKGL* driver);
  // Records a command that replays the worker proxy's filled buffer here.
  void RecordReplayOf(GKGL_Proxy* worker);
  // The thread that replays this proxy (it waits for hand-overs instead of
  // polling for them): every hand-over wakes it. Set before the recording
  // thread starts; none by default.
  void SetReplayThread(std::thread::id thread) { m_replayThread = thread; }
  // The recording thread takes the lock of its buffer before it records first,
  // and gives it back when it records no more.
  void EnterRecordLock();
  void LeaveRecordLock();
  // Appends a deferred release to the ring of the buffer being recorded: the
  // item is released once that buffer has been replayed (codes below).
  void DeferRelease(uint32_t code, void* pointer);

  // Deferred-release codes.
  static constexpr uint32_t kReleaseImage = 0;    // an image copy (GImage)
  static constexpr uint32_t kReleaseTexture = 1;  // a texture record
  static constexpr uint32_t kReleaseBlock = 2;    // a staging block or CPU data (free)
  static constexpr uint32_t kReleaseVB = 3;
  static constexpr uint32_t kReleaseIB = 4;
  static constexpr uint32_t kReleaseCB = 5;

  // --- Device work the supervisor's driver callbacks leave for the game thread.
  void SetDeviceResetPending() { m_deviceResetPending.store(1, std::memory_order_release); }
  void SetReloadedPending() { m_reloadedPending.store(1, std::memory_order_release); }
  bool QuitRequested() const { return m_quit.load(std::memory_order_acquire) != 0; }
  // Whether queued characters are delivered (the last EnableCharEvents).
  int32_t CharDelivery() const { return m_charDelivery; }

  // --- A watcher of what is recorded (none by default; the recording thread's).
  void SetRecordWatcher(RecordWatcher* watcher) { m_watcher = watcher; }
  RecordWatcher* Watcher() const { return m_watcher; }

  // --- What tests look at.
  uint32_t RecordIndex() const { return m_recordIndex; }
  uint32_t ReplayIndex() const { return m_replayIndex; }
  const CommandBuffer& Buffer(int i) const { return m_buffers[i]; }
  plat::Event& FreeEvent(int i) { return m_free[i]; }
  plat::Event& FilledEvent(int i) { return m_filled[i]; }
  bool BufferLocked(int i) const { return m_locks[i].IsTaken(); }
  SuperMaterial* CurrentMaterial() const { return m_material; }
  // Deferred releases waiting in the ring of buffer i.
  uint32_t PendingReleases(int i) const { return m_releaseRings[i]->GetUsedSpace() / 12; }

  // --- GKGL.
  char* GetClipboardText() override;
  void FreeClipboardText(char* text) override;
  int32_t SetClipboardText(const char* text, uint32_t length) override;
  ModeList* GetModeList() override;
  int32_t GetVideoMemory() override { return m_videoMemory; }
  int32_t SetMode(int32_t mode, const char* caption) override;
  int32_t GetMode() override;
  void CloseDisplay() override;
  int32_t Reserved9(int32_t a, int32_t b, int32_t c) override;
  int32_t HideCursor() override;
  int32_t SetCursorVisible(bool visible) override;
  int32_t SetMouseCapture(int32_t on) override;
  int32_t EnableCharEvents(int32_t on) override;
  int32_t Present() override;
  void Flush() override;
  const char* Query(const char* keyword) override;
  int32_t GetTriangleCount() override { return m_triangleCount.load(std::memory_order_acquire); }
  int32_t GetVertexCount() override { return m_vertexCount.load(std::memory_order_acquire); }
  int32_t GetDrawCount() override { return m_drawCount; }
  void SetFieldOfView(float degrees) override;
  void SetAspect(float factor) override;
  void SetProjectionOffset(const Float3*, const Float3*) override {}
  void SetNearPlane(float distance) override;
  void SetFarPlane(float distance) override;
  void SetOrthographic(const Float3* min, const Float3* max) override;
  void SetAmbientColor(float r, float g, float b) override;
  void GetAmbientColor(float* r, float* g, float* b) override;
  float GetFieldOfView() override { return m_fieldOfView; }
  float GetNearPlane() override { return m_near; }
  float GetFarPlane() override { return m_far; }
  void* LockFrame(int32_t* pitch) override;
  int32_t UnlockFrame() override;
  void SaveScreenshot(const char* fileName) override;
  int32_t Clear(int32_t flags) override;
  void SetClearColor(float r, float g, float b, float a) override;
  void SetClearDepth(float depth) override;
  void SetClearStencil(int32_t value) override;
  int32_t ProcessInput(int32_t value) override;
  int32_t PumpMessages(int32_t wait) override;
  int32_t IsValid() override;
  GKGLTexture* CreateTexture(GImage* image, int32_t flags) override;
  // One of this proxy's texture records whose creation the driver has
  // refused (known once the creation was replayed). Recording thread.
  bool TextureRefused(GKGLTexture* texture) const;
  void* SetRenderTarget(GKGLTexture* target, int32_t value) override;
  int32_t UpdateTexture(GImage* image, GKGLTexture* texture) override;
  void FreeTexture(GKGLTexture* texture) override;
  void FreeAllTextures() override;
  int32_t BeginScene() override;
  void SetBlendFlags(int32_t materialFlags) override;
  int32_t SetMaterial(SuperMaterial* material) override;
  void DrawVB(GKGLVB* vertices, GKGLIB* indices, GKPrimitive* primitive, int32_t instances) override;
  void DrawPrimitive(GKPrimitive* primitive, int32_t value) override;
  void EndScene() override;
  int32_t ProcessCommands() override { return TryReplayCommands(); }
  void SetLookAt(int32_t camera, const Float3* eye, const Float3* forward, const Float3* up) override;
  void LoadMatrix(const Matrix4* m) override;
  void SetViewMatrix(const Matrix4* m) override;
  void SetProjectionMatrix(const Matrix4* m) override;
  void GetLookAt(int32_t camera, Float3* eye, Float3* target, Float3* up) override;
  void GetProjectionMatrix(int32_t camera, Matrix4* out) override;
  void GetModelMatrix(Matrix4* out) override;
  void GetViewMatrix(int32_t camera, Matrix4* out) override;
  void SelectMatrixStack(int32_t n) override;
  void GetRenderSize(float* width, float* height) override;
  void PushMatrix() override;
  void PopMatrix() override;
  void MultMatrix(const Matrix4* m) override;
  void LoadIdentity() override;
  void Translate(const Float3* v) override;
  void RotateQuaternion(const Quat* q) override;
  void Rotate(float radians, const Float3* axis) override;
  void Scale(const Float3* v) override;
  void MakeOrthoMatrix(Matrix4* out, const Float3* min, const Float3* max) override;
  void MakePerspectiveMatrix(Matrix4* out, float degrees, float aspect, float nearPlane, float farPlane) override;
  void MakeLookAtMatrix(Matrix4* out, const Float3* eye, const Float3* target, const Float3* up) override;
  void SetViewport(float x, float y, float width, float height) override;
  void GetViewport(float* out) override;
  void SetScissor(float x, float y, float width, float height) override;
  void GetScissor(float* out) override;
  void SetViewportOrigin(float x, float y) override;
  void GetViewportOrigin(float* x, float* y) override;
  void SetFogMode(int32_t mode) override;
  void SetFogDensity(float density) override;
  void SetFogStart(float distance) override;
  void SetFogEnd(float distance) override;
  void SetFogColor(const float* rgba) override;
  void GetFogColor(float* rgba) override;
  void EnableFog(int32_t on) override;
  int32_t IsFogEnabled() override { return (m_optionFlags & kFogFlag) ? 1 : 0; }
  void LegacyState96(int32_t value) override;
  void LegacyState97(int32_t value) override;
  void LegacyState98(int32_t value) override;
  void Reserved99(float a, float b) override;
  int32_t GetStencilBits() override;
  void Reserved101(int32_t a) override;
  void Reserved102(int32_t a, int32_t b, int32_t c) override;
  void Reserved103(int32_t a) override;
  void Reserved104(int32_t a, int32_t b, int32_t c) override;
  void LegacyState105(int32_t value) override;
  void LegacyState106(int32_t a, int32_t b) override;
  void LegacyState107(int32_t value) override;
  void LegacyState108(int32_t a, float b) override;
  int32_t AddLight(GKLight* light) override;
  void RemoveLight(int32_t index) override;
  void EnableLight(int32_t index, int32_t on) override;
  GKLight* GetLight(int32_t index) override;
  void SetLight(int32_t index, GKLight* light) override;
  const char* GetShaderExtension() override;
  GKGLEffect* CreateVertexEffect(const void* bundle, int32_t size, int32_t third) override;
  GKGLEffect* CreatePixelEffect(const void* bundle, int32_t size) override;
  GKGLEffect* CreateExtraEffect(GKGLEffect* first, GKGLEffect* second) override;
  void FreeEffect(GKGLEffect* effect) override;
  void BindVertexEffect(GKGLEffect* effect) override;
  void BindPixelEffect(GKGLEffect* effect) override;
  void BindExtraEffect(GKGLEffect* effect) override;
  void FreeEffectPair(GKGLEffect* effect) override;
  GKGLCB* CreateCB(int32_t byteSize, int32_t second) override;
  void FreeCB(GKGLCB* buffer) override;
  GKGLVB* CreateVB(int32_t count, int32_t stride, int32_t vertexFormat, int32_t dynamic) override;
  void FreeVB(GKGLVB* buffer) override;
  GKGLIB* CreateIB(int32_t byteSize, int32_t indexSize, int32_t third) override;
  void FreeIB(GKGLIB* buffer) override;
  OptionTable* GetOptions() override;
  void SetOptions(OptionTable* values) override;
  int32_t GetOption(int32_t code) override;
  void SetOption(int32_t code, int32_t value) override;
  void BindTexture(int32_t stage, GKGLTexture* texture) override;
  void SetTextureFilter(GKGLTexture* texture, int32_t a, int32_t b) override;
  void SetRenderState(int32_t state, int32_t value) override;
  void SetTextureStageState(int32_t stage, int32_t state, int32_t value) override;
  void SetSamplerState() override;
  int32_t DriverCommand(int32_t code, void* data, void* argument) override;

 private:
  struct Camera {
    Float3 eye, forward, up;
  };
  static constexpr uint32_t kFogFlag = 1;

  template <auto Method, class... Stored>
  void RecordCall(Stored... stored);

  // Tells the replaying thread that a buffer was handed over.
  void WakeReplayThread();
  // Releases what the replay of buffer i left behind.
  void ReleaseDeferred(int i);
  // The pending device work of the game thread; false when the quit flag
  // stops it.
  bool RunPendingDeviceWork(bool fromSetOptions);
  void RebuildProjections();
  // Empties the input queues into the proxy's callbacks in the order the
  // events arrived, keys, characters and the mouse interleaved.
  void DeliverQueuedInput();
  void DeliverKeyEntry();
  void DeliverMouseEntry();
  // Asks the bound driver once to make characters of every key.
  void KeepDriverTranslatingKeys();
  // Replays every record of a buffer on the driver and empties it.
  static void ReplayBuffer(CommandBuffer& buffer, GKGL* driver);
  void RecomputeAspect();
  static uint32_t OptionFlag(int32_t code);
  static int OptionValueSlot(int32_t code);
  bool ModelStackSelected() const { return m_stackSelection < 0; }
  Matrix4& ModelTop() { return m_modelStack[m_modelDepth]; }

  static void ReplayPresent(GKGL* driver, void* payload);
  static void ReplayDrawPrimitive(GKGL* driver, void* payload);
  static void ReplayDrawVB(GKGL* driver, void* payload);
  static void ReplayWorker(GKGL* driver, void* payload);
  static void ReplayTextureCreate(GKGL* driver, void* payload);
  static void ReplayTextureFree(GKGL* driver, void* payload);
  static void ReplayMaterial(GKGL* driver, void* payload);
  static void ReplayAddLight(GKGL* driver, void* payload);
  static void ReplaySetLight(GKGL* driver, void* payload);
  static void ReplayLightChange(GKGL* driver, void* payload);
  // A light snapshot taken now of the given light for a slot.
  void RecordLightSnapshot(ReplayFunc replay, int32_t slot, GKLight* light);

  GKGL* m_real = nullptr;
  RecordWatcher* m_watcher = nullptr;
  SuperMaterial* m_material = nullptr;
  GKGLTexture* m_renderTarget = nullptr;
  float m_viewport[4] = {};
  float m_scissor[4] = {};
  float m_fieldOfView = 0, m_aspect = 0, m_near = 0, m_far = 0;
  float m_viewportOrigin[2] = {};
  float m_ambient[3] = {};
  float m_fogColor[4] = {};
  std::map<std::string, std::string> m_queryAnswers;
  Camera m_cameras[kCameras];
  Matrix4 m_modelStack[kModelStackDepth];
  int32_t m_modelDepth = 0;
  Matrix4 m_view[kCameras];
  Matrix4 m_projection[kCameras];
  GKLight* m_lights[kLights] = {};
  int32_t m_stackSelection = -1;
  float m_renderSize[2] = {};
  // The real back buffer as it stands, which m_width and m_height give
  // swapped on a screen turned upright: the render size while it is bound.
  int32_t m_backBuffer[2] = {};
  // The reported size a frame lock replaced with the locked picture's.
  bool m_frameLocked = false;
  int32_t m_lockSaved[2] = {};
  int32_t m_videoMemory = 0;
  uint32_t m_optionFlags = 0;
  int32_t m_optionValues[10] = {};
  void* m_keptCommandPointer = nullptr;
  int32_t m_charDelivery = 0;
  // Whether the bound driver was asked to translate every key.
  bool m_driverTranslates = false;
  int32_t m_captureFlag = 0;
  std::atomic<int32_t> m_triangleCount{0};
  std::atomic<int32_t> m_vertexCount{0};
  int32_t m_drawCount = 0;
  std::atomic<int32_t> m_quit{0};
  CriticalSection m_locks[2];
  plat::Event m_free[2]{plat::Event(true, true), plat::Event(true, true)};
  plat::Event m_filled[2]{plat::Event(true, false), plat::Event(true, false)};
  bool m_holdsLock = false;    // the recording thread's
  uint32_t m_recordIndex = 0;  // the recording thread's
  uint32_t m_replayIndex = 0;  // the replaying thread's
  std::thread::id m_replayThread;
  CommandBuffer m_buffers[2];
  std::unique_ptr<GKSimpleLockBuffer> m_releaseRings[2];
  // The texture records handed out and not freed yet (the recording
  // thread's): a second free of one is ignored, and the proxy deletes those
  // nobody freed (the supervisor's shutdown lets them go without a call).
  std::unordered_set<TextureProxy*> m_textureRecords;
  std::atomic<int32_t> m_deviceResetPending{0};
  std::atomic<int32_t> m_reloadedPending{0};
  // The proxy's own copies of its hardware lights, which the real driver
  // holds: filled and used by the replay only.
  struct LightRecord {
    int32_t driverIndex = 0;  // -1 while the driver holds no light for the slot
    GKLight light;
  };
  LightRecord m_lightRecords[kLights];
  // The material the real driver is given: a copy filled by each replayed
  // GKGL::SetMaterial, with its textures' driver textures. It lives with the
  // proxy, so the driver may keep it as its current material between frames.
  SuperMaterial m_replayMaterial;
  SuperTexture m_replayTextures[kTextureSlots];
};
