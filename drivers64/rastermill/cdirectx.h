#pragma once
// CDirectX: the graphics driver on Direct3D 11 and DXGI, one per window.
// CWinDisplay gives it the window side; every GKGL slot is filled.
//
// Life: constructed (valid or not; the mode lists are made and a probe
// device decides validity) -> SetMode creates the device and the swap chain
// and registers with the window (ready) -> frames -> CloseDisplay or the
// destructor releases them again. Everything runs on the window's thread; the
// driver starts no thread and takes no lock.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "drivers64/rastermill/boundstate.h"
#include "drivers64/rastermill/buffers.h"
#include "drivers64/rastermill/comref.h"
#include "drivers64/rastermill/d3dlibrary.h"
#include "drivers64/rastermill/dynamicbuffer.h"
#include "drivers64/rastermill/effect.h"
#include "drivers64/rastermill/guardband.h"
#include "drivers64/rastermill/modelists.h"
#include "drivers64/rastermill/pipelinestates.h"
#include "drivers64/rastermill/samplercache.h"
#include "drivers64/rastermill/settings.h"
#include "drivers64/rastermill/texturerecord.h"
#include "drivers64/rastermill/transformstate.h"
#include "include/cwindisplay.h"
#include "include/modelist.h"
#include "include/optiontable.h"
#include "include/supermaterial.h"
#include "platform/d3d11/d3d11.h"
#include "platform/window.h"

namespace rastermill {

// Process-wide frame flags: recording frames (toggled by Query "record",
// with its frame counter) and tracing presents (Query "blahblah").
bool& FrameRecordFlag();
bool& PresentTraceFlag();
int32_t& FrameRecordCounter();

class alignas(16) CDirectX final : public CWinDisplay {
 public:
  explicit CDirectX(GKWindowHandle window);
  ~CDirectX() override;

  // The driver object that last ended its construction valid; null when
  // none lives. Buffer and effect objects reach the device through it.
  static CDirectX* Current();

  // ---- GKGL slots 1-69
  char* GetClipboardText() override;
  void FreeClipboardText(char* text) override;
  int32_t SetClipboardText(const char* text, uint32_t length) override;
  ModeList* GetModeList() override;
  int32_t GetVideoMemory() override;
  int32_t SetMode(int32_t mode, const char* caption) override;
  int32_t GetMode() override;
  void CloseDisplay() override;
  int32_t Reserved9(int32_t a, int32_t b, int32_t c) override;
  int32_t HideCursor() override;
  int32_t SetCursorVisible(bool visible) override;
  int32_t SetMouseCapture(int32_t on) override;
  int32_t EnableCharEvents(int32_t on) override;
  int32_t Present() override;
  const char* Query(const char* keyword) override;
  int32_t GetTriangleCount() override;
  int32_t GetVertexCount() override;
  int32_t GetDrawCount() override;
  void SetFieldOfView(float degrees) override;
  void SetAspect(float factor) override;
  void SetProjectionOffset(const Float3* scale, const Float3* offset) override;
  void SetNearPlane(float distance) override;
  void SetFarPlane(float distance) override;
  void SetOrthographic(const Float3* min, const Float3* max) override;
  void SetAmbientColor(float r, float g, float b) override;
  void GetAmbientColor(float* r, float* g, float* b) override;
  float GetFieldOfView() override;
  float GetNearPlane() override;
  float GetFarPlane() override;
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
  int32_t ProcessCommands() override;
  void SetLookAt(int32_t camera, const Float3* eye, const Float3* forward, const Float3* up) override;
  void LoadMatrix(const Matrix4* m) override;
  void SetViewMatrix(const Matrix4* m) override;
  void SetProjectionMatrix(const Matrix4* m) override;
  void GetLookAt(int32_t camera, Float3* eye, Float3* target, Float3* up) override;
  void GetProjectionMatrix(int32_t camera, Matrix4* out) override;
  void GetModelMatrix(Matrix4* out) override;
  void GetViewMatrix(int32_t camera, Matrix4* out) override;
  void SelectMatrixStack(int32_t n) override;

  // ---- GKGL slots 70-138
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
  int32_t IsFogEnabled() override;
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

  // ---- the window side, slots 139-146
  void OnActivateApp(int32_t active) override;
  void DetachWindow() override;
  void OnSize(int32_t type, int32_t width, int32_t height) override;
  void OnPaint() override;
  void OnMove() override;
  int32_t OnQueryNewPalette() override;
  int32_t OnPaletteChanged(uintptr_t wParam) override;
  int32_t ToggleWindowMode() override;

  // ---- what the drivers own parts and the tests read
  ID3D11Device* Device() const { return m_d3dDevice.Get(); }
  ID3D11DeviceContext* Context() const { return m_context.Get(); }
  IDXGISwapChain* SwapChain() const { return m_pSwapChain.Get(); }
  D3D_FEATURE_LEVEL FeatureLevel() const { return m_featureLevel; }
  const DXGI_SWAP_CHAIN_DESC& SwapChainDesc() const { return m_swapDesc; }
  DriverSettings& Settings() { return m_settings; }
  int32_t IsReady() const { return m_ready; }
  bool TargetCleared() const { return m_targetCleared; }
  DynamicBuffer& VertexRing(int i) { return m_vertexRings[i]; }
  DynamicBuffer& IndexRing() { return m_indexRing; }
  DynamicBuffer& QuadIndices() { return m_quadIndices; }
  ID3D11DepthStencilView* DepthView() const { return m_depthView.Get(); }
  const PipelineStates& States() const { return m_states; }
  ID3D11ShaderResourceView* WhiteTexture() const { return m_whiteView.Get(); }
  const uint32_t* MsaaQuality() const { return m_msaaQuality; }
  const std::string& AdapterName() const { return m_adapterName; }
  const TransformState& Transform() const { return m_transform; }

  // The number of vertex rings.
  static constexpr int kVertexRings = 6;
  // The built-in simple effects: four vertex effects (2-D; 3-D with colour,
  // with texture, with both) and two pixel effects (textured; colour only).
  static constexpr int kBuiltinEffectCount = 6;
  GKGLEffect* BuiltinEffect(int i) const { return m_builtinEffects[i]; }
  // The parameter handles looked up on them: "scaler"; "mvp" and "diffuse"
  // for the three 3-D vertex effects; "SimpleTexture" for the pixel effects.
  // Handle k of effect i; not-found handles where the shader lacks one.
  static constexpr int kBuiltinHandles = 2;
  const GKGLEffectHandle& BuiltinHandle(int i, int k) const { return m_builtinHandles[i][k]; }

  // Effects: every one the driver made and has not freed, and the two the
  // next draw uses (null: none).
  size_t EffectCount() const { return m_effects.size(); }
  D3DEffect* BoundVertexEffect() const { return m_boundVertexEffect; }
  D3DEffect* BoundPixelEffect() const { return m_boundPixelEffect; }
  // The listed effect behind an interface pointer; null for anything else.
  D3DEffect* ListedEffect(GKGLEffect* effect) const;

  // The pixel-shader texture stages.
  static constexpr int kTextureStages = 16;
  // The view last bound to a stage, or null.
  ID3D11ShaderResourceView* StageView(int stage) const { return m_stageViews[stage]; }
  // Textures the driver made and has not freed; the listed record behind a
  // handle (null for anything else).
  size_t TextureCount() const { return m_textures.size(); }
  TextureRecord* ListedTexture(GKGLTexture* texture) const;
  // Samplers in the cache, and the depth buffers render targets share.
  size_t CachedSamplerCount() const { return m_samplers.Size(); }
  const std::vector<DepthBufferRecord>& DepthBuffers() const { return m_depthBuffers; }
  // Buffer objects the driver made and has not freed.
  size_t VertexBufferCount() const { return m_vertexBuffers.size(); }
  size_t IndexBufferCount() const { return m_indexBuffers.size(); }
  size_t ConstantBufferCount() const { return m_constantBuffers.size(); }

  // Material state: the current material (null: none), and the rasterizer,
  // depth-stencil and blend states the flags chose (numbers in the order of
  // PipelineStates) for the next draw.
  SuperMaterial* CurrentMaterial() const { return m_material; }
  int32_t BlendFlags() const { return m_blendFlags; }
  int32_t ChosenRasterizer() const { return m_chosenRasterizer; }
  int32_t ChosenDepthStencil() const { return m_chosenDepthStencil; }
  int32_t ChosenBlend() const { return m_chosenBlend; }

  // The built-in material programs: 16 vertex slots (colour 1 + texture set
  // 2 + normal 4 + second texture set 8; 8, 9, 12 and 13 stay empty) and
  // 22 pixel programs, with the parameter handles looked up on them.
  static constexpr int kMaterialVertexSlots = 16;
  static constexpr int kMaterialPixelPrograms = 22;
  static constexpr int kMaterialVertexHandles = 12;
  static constexpr int kMaterialPixelHandles = 7;
  // The programs a load makes: every slot but the four empty ones.
  static constexpr int kLoadedMaterialPrograms = 12 + kMaterialPixelPrograms;
  GKGLEffect* MaterialVertexProgram(int slot) const { return m_materialVertex[slot]; }
  GKGLEffect* MaterialPixelProgram(int n) const { return m_materialPixel[n]; }
  const GKGLEffectHandle& MaterialVertexHandle(int slot, int k) const { return m_materialVertexHandles[slot][k]; }
  const GKGLEffectHandle& MaterialPixelHandle(int n, int k) const { return m_materialPixelHandles[n][k]; }
  // The vertex slot and pixel program the last choice made (for a draw, the
  // program it was drawn with).
  int32_t ChosenVertexSlot() const { return m_chosenVertexSlot; }
  int32_t ChosenPixelProgram() const { return m_chosenPixelProgram; }
  // Whether a black draw whose textures cannot change what it writes is
  // drawn without them (on; the pixel checks compare it with off).
  void SetUntexturedBlackDraws(bool on) { m_untexturedBlackDraws = on; }
  // Immediate primitives handed to DrawPrimitive, and the last one.
  uint32_t ImmediateRequests() const { return m_immediateRequests; }
  // Points, lines and triangles of immediate primitives and sprites left
  // out for a position that is not finite (or an index past the vertices),
  // and screen-space ones cut at the guard band.
  uint32_t RefusedShapes() const { return m_refusedShapes; }
  uint32_t ClippedShapes() const { return m_clippedShapes; }
  GKPrimitive* LastImmediatePrimitive() const { return m_lastImmediate; }
  // Chooses and binds the programs for a draw of the primitive from the
  // vertex stream; the pixel program's number.
  int32_t ChooseMaterialPrograms(SuperMaterial* material, GKPrimitive* primitive, const DynamicBuffer* stream);
  // Chooses them and fills their parameters.
  void SetMaterialParameters(SuperMaterial* material, GKPrimitive* primitive, const DynamicBuffer* stream);

  // Their sizes once the device objects are restored.
  static constexpr uint32_t kIndexRingSize = 65535;
  static constexpr uint32_t kQuadIndexCount = 3072;

 private:
  // ---- construction (the mode lists and the probe device)
  void BuildModeLists();
  void FreeModeLists();
  void MakeModeListCurrent(size_t adapter);
  HRESULT ProbeDevice();
  HRESULT CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, const D3D_FEATURE_LEVEL* levels, UINT count,
                       ComRef<ID3D11Device>& device, D3D_FEATURE_LEVEL* reached, ComRef<ID3D11DeviceContext>& context);
  void ReadAdapterDescription(IDXGIAdapter1* selected);
  void FillSwapChainDesc(uint32_t width, uint32_t height);
  void CaptureWindowRect();
  void SetWindowSize(int32_t width, int32_t height);

  // ---- device and swap chain
  HRESULT CreateDeviceAndSwapChain();
  void ReleaseDevice();
  void ChangeModeFromOptions(bool antialiasingChanged);
  void SelectHmdAdapter(int32_t value);

  // ---- device objects
  HRESULT InitSizeDependentDeviceObjects();
  HRESULT InitDeviceObjects();
  HRESULT RestoreDeviceObjects();
  void InvalidateDeviceObjects();
  void DeleteDeviceObjects();
  void LoadBaseShaders();
  void LoadMaterialPrograms();
  // The compiled bundle of built-in effect i, embedded in the driver.
  struct BuiltinBundle {
    const void* data;
    int32_t size;
  };
  static BuiltinBundle BuiltinEffectBundle(int i);
  void FreeBuiltinEffects();
  // Lists a new effect; the listed pointer.
  GKGLEffect* ListEffect(std::unique_ptr<D3DEffect> effect);
  // Releases an effect's shader objects and unbinds it where it is bound.
  void ReleaseEffectPair(D3DEffect* effect);
  // Effects and texture stages go with the device objects.
  void FreeAllEffects();
  void EmptyTextureStages();
  // Textures: creation after the image checks, the DDS branch, listing.
  GKGLTexture* MakeTexture(GImage* image, uint32_t flags);
  GKGLTexture* CreateDdsTexture(GImage* image, uint32_t flags);
  GKGLTexture* ListTexture(std::unique_ptr<TextureRecord> record);
  void UnlistTexture(TextureRecord* record);
  // Address modes, filter and a reference to the cached sampler from the
  // record's flags.
  void AttachSampler(TextureRecord& record);
  // Empties every stage that shows the view.
  void RemoveFromStages(ID3D11ShaderResourceView* view);
  // A depth buffer of the target's size, samples and the main depth format
  // in the list, made when missing.
  HRESULT EnsureDepthBuffer(const D3D11_TEXTURE2D_DESC& target);
  // The view and sampler a texture binds with; false for a texture the
  // driver does not know.
  bool TextureViewAndSampler(GKGLTexture* texture, ID3D11ShaderResourceView** view, ID3D11SamplerState** sampler);
  // A texture of this driver that can be bound (it has a view, or makes
  // one when bound).
  bool UsableTexture(GKGLTexture* texture) const;
  void BindCurrentTargets();
  // Makes the back buffer and the main depth buffer current again.
  void BindBackBuffer();
  // The pixel viewport of the render size made current, and the aspect
  // factor from it.
  void ApplyTargetViewport();
  // The frame copy of a bit-6 texture after a clear; false when its texture
  // could not be remade (the stage then shows the white texture).
  bool CopyFrameInto(TextureRecord& record);
  void ReleaseTargetViews();
  void FreeAllBuffers();

  // ---- the draw path
  // The material the program choice reads: the current one, or the
  // driver's own (white, no textures, flags 0) when there is none.
  SuperMaterial* MaterialForDraw(SuperMaterial* material) { return material ? material : &m_defaultMaterial; }
  void FreeMaterialPrograms();
  // Whether pixel program n, chosen for the material and vertex format,
  // writes exactly what program 0 writes (its textures then change nothing
  // but the time the draw takes).
  bool UntexturedAlike(const SuperMaterial* m, int32_t n, uint32_t format);
  // What a texture the programs sample gives: nothing usable, finite
  // values, or finite colours with an alpha of exactly one.
  enum class Samples { kUnknown, kFinite, kOpaque };
  Samples SampledValues(const SuperTexture* texture) const;
  void DrawStreams(DynamicBuffer* vs, DynamicBuffer* is, GKPrimitive* p, D3D11_PRIMITIVE_TOPOLOGY topology,
                   int32_t count, int32_t instances);
  void BindEffectsAndDraw(DynamicBuffer* vs, DynamicBuffer* is, GKPrimitive* p, D3D11_PRIMITIVE_TOPOLOGY topology,
                          int32_t count, int32_t instances);
  // Immediate primitives: the two paths, sprites, ring growth and index
  // copies (false: the draw is skipped).
  void DrawWorldPrimitive(GKPrimitive* p, int32_t instances);
  void DrawScreenPrimitive(GKPrimitive* p, int32_t instances);
  void DrawWorldSprites(GKPrimitive* p, int32_t instances);
  void DrawScreenSprites(GKPrimitive* p, int32_t instances, const ScreenPlacement& at, const GuardBand& band);
  // The usable parts of a screen primitive whose vertices are not all
  // finite and within the band (or whose indices stray), cut at the band and
  // drawn as a list.
  void DrawScreenPieces(GKPrimitive* p, const std::vector<ScreenVertex>& vertices, const GuardBand& band,
                        int32_t instances);
  // What a world primitive's draw takes once its ring has grown for its
  // vertices: the primitive as it is when every position is finite and every
  // index names a vertex; else its usable points, lines or triangles as a
  // list of vertices in m_listOrder (the ring grown for them). Nothing to
  // draw when none is usable or the ring cannot take them.
  struct WorldDraw {
    bool draw = false;
    const std::vector<uint32_t>* order = nullptr;  // null: the vertices in their order
    uint32_t vertices = 0;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    DynamicBuffer* indices = nullptr;
    int32_t count = 0;
    int Vertex(uint32_t k) const { return static_cast<int>(order ? (*order)[k] : k); }
  };
  WorldDraw UsableWorldDraw(const GKPrimitive& p, D3D11_PRIMITIVE_TOPOLOGY topology, DynamicBuffer* indices,
                            int32_t count, DynamicBuffer& ring, int logLine);
  // Counts the shapes a draw left out, said in the log the first time.
  void NoteRefused(uint32_t shapes);
  bool GrowRing(DynamicBuffer& ring, int32_t count, int logLine);
  // Room for count indices at the end of the index ring, mapped: the caller
  // writes them and unmaps it. Null when the ring cannot take them (logged
  // when it refuses the room, as it is when refused is set).
  uint16_t* AppendIndexRoom(uint64_t count, bool refused, int logLine);
  bool CopyIndices(GKPrimitive* p, int logLine);
  // Indices (0, i, i + 1) that draw a fan of that many vertices as a
  // triangle list, appended to the index ring; their count, or 0 when the
  // fan has no triangle or they cannot be written.
  int32_t AppendFanIndices(int32_t vertices, int logLine);
  // What the context has bound is no longer known (after calls that set
  // state outside the draw path).
  void ForgetBoundState() { m_bound = BoundState{}; }

  // ---- the options table
  int32_t RecognisePreset() const;
  int32_t AntialiasingRowValue() const;
  int32_t AntialiasingCount(int32_t k) const;
  bool Surround() const;

  // ---- the window's message pump as the window side does it
  int32_t PumpWindowMessages(int32_t wait);

  // ---- transform state
  // The shift of the stereo eye in device coordinates (options 10 and 12).
  float StereoShift() const;
  // The perspective from the stored parameters, with or without the shift.
  RowMatrix BuildPerspective(bool withStereoShift) const;
  void RebuildProjection();
  // The pixel viewport from the fractions, the origin and the render size.
  void ComputePixelViewport();
  // The size of the back buffer's picture: the buffer as it stands (the
  // reported size gives an upright one's larger side as the width), or
  // while a frame is locked the locked picture's, as the reported size then
  // is.
  int32_t BackBufferWidth() const { return m_frameLocked ? m_width : m_backBufferWidth; }
  int32_t BackBufferHeight() const { return m_frameLocked ? m_height : m_backBufferHeight; }
  void ApplyPixelViewport();
  void RebuildViewFromCamera();

  // Validity.
  int32_t m_valid = 0;
  int32_t m_ready = 0;
  // Why the last attempt to make the device (the probe, or a mode set)
  // failed; S_OK when it did not.
  HRESULT m_deviceFailure = S_OK;
  bool m_fullscreenTransition = false;

  // DXGI and the device.
  D3DLibrary m_library;
  PFN_CREATE_DXGI_FACTORY1 m_createFactory = nullptr;
  ComRef<IDXGIFactory1> m_factory;
  AdapterModeLists m_adapters;
  ModeList m_modeList{};  // a copy of the current adapter's list header
  int32_t m_selectedAdapter = 0;
  int32_t m_mode = -1;
  int32_t m_videoMemory = 0;
  DXGI_ADAPTER_DESC1 m_adapterDesc{};
  std::string m_adapterName;  // upper-cased, from the probe
  ComRef<ID3D11Device> m_d3dDevice;
  ComRef<ID3D11DeviceContext> m_context;
  D3D_FEATURE_LEVEL m_featureLevel = D3D_FEATURE_LEVEL_9_1;
  ComRef<IDXGISwapChain> m_pSwapChain;
  DXGI_SWAP_CHAIN_DESC m_swapDesc{};
  uint32_t m_msaaQuality[32] = {};
  plat::Rect m_savedRect;

  // Device objects.
  // The back buffer as it stands: m_width and m_height give its larger side
  // as the width, also when the screen stands upright.
  int32_t m_backBufferWidth = 0;
  int32_t m_backBufferHeight = 0;
  ComRef<ID3D11RenderTargetView> m_backBufferView;
  ComRef<ID3D11DepthStencilView> m_depthView;
  DXGI_FORMAT m_depthFormat = DXGI_FORMAT_UNKNOWN;
  int32_t m_stencilBits = 0;
  ID3D11RenderTargetView* m_currentColour = nullptr;  // what Present and option 8 bind
  ID3D11DepthStencilView* m_currentDepth = nullptr;
  PipelineStates m_states;
  bool m_cursorHidden = false;  // by this device's objects
  GKGLEffect* m_builtinEffects[kBuiltinEffectCount] = {};
  GKGLEffectHandle m_builtinHandles[kBuiltinEffectCount][kBuiltinHandles];
  std::vector<std::unique_ptr<D3DEffect>> m_effects;
  std::unordered_set<const GKGLEffect*> m_effectSet;  // the same effects, for lookups
  D3DEffect* m_boundVertexEffect = nullptr;
  D3DEffect* m_boundPixelEffect = nullptr;
  ID3D11ShaderResourceView* m_stageViews[kTextureStages] = {};
  std::vector<std::unique_ptr<TextureRecord>> m_textures;
  std::unordered_set<const TextureRecord*> m_textureSet;  // the same records, for lookups
  TextureRecord* m_renderTarget = nullptr;                // null: the back buffer
  SamplerCache m_samplers;
  std::vector<DepthBufferRecord> m_depthBuffers;
  int32_t m_blendFlags = 0;  // the material flags last applied
  int32_t m_chosenRasterizer = 0;
  int32_t m_chosenDepthStencil = 0;
  int32_t m_chosenBlend = 0;
  SuperMaterial* m_material = nullptr;
  SuperMaterial m_defaultMaterial;
  BoundState m_bound;
  int32_t m_chosenVertexSlot = -1;
  int32_t m_chosenPixelProgram = -1;
  bool m_untexturedBlackDraws = true;
  uint32_t m_immediateRequests = 0;
  GKPrimitive* m_lastImmediate = nullptr;
  uint32_t m_refusedShapes = 0;
  uint32_t m_clippedShapes = 0;
  bool m_refusalLogged = false;
  // Scratch of the immediate paths, kept for their capacity.
  std::vector<ScreenVertex> m_screenVertices;
  std::vector<ScreenVertex> m_screenPieces;
  std::vector<uint32_t> m_listOrder;
  std::vector<uint8_t> m_usable;
  GKGLEffect* m_materialVertex[kMaterialVertexSlots] = {};
  GKGLEffect* m_materialPixel[kMaterialPixelPrograms] = {};
  GKGLEffectHandle m_materialVertexHandles[kMaterialVertexSlots][kMaterialVertexHandles];
  GKGLEffectHandle m_materialPixelHandles[kMaterialPixelPrograms][kMaterialPixelHandles];
  std::vector<std::unique_ptr<dxVB>> m_vertexBuffers;
  std::vector<std::unique_ptr<dxIB>> m_indexBuffers;
  std::vector<std::unique_ptr<dxCB>> m_constantBuffers;
  ComRef<ID3D11Texture2D> m_whiteTexture;
  ComRef<ID3D11ShaderResourceView> m_whiteView;
  DynamicBuffer m_vertexRings[kVertexRings];
  DynamicBuffer m_indexRing;
  DynamicBuffer m_quadIndices;
  bool m_targetCleared = false;
  // The open frame lock: the size it replaced, the source and the texture
  // mapped for reading.
  bool m_frameLocked = false;
  int32_t m_lockSavedWidth = 0;
  int32_t m_lockSavedHeight = 0;
  ComRef<ID3D11Resource> m_lockSource;
  ComRef<ID3D11Texture2D> m_lockStaging;
  uint32_t m_triangles = 0;
  uint32_t m_vertices = 0;
  uint32_t m_drawCalls = 0;
  uint32_t m_primitives = 0;
  float m_clearColour[4] = {0, 0, 0, 1};
  float m_clearDepth = 1.0f;
  uint8_t m_clearStencil = 0;

  // Settings.
  DriverSettings m_settings;

  // Matrices, camera, projection, viewport, scissor, fog, ambient and
  // lights; the viewport's depth range is reset with every device.
  TransformState m_transform;
  float m_viewportMinDepth = 0;
  float m_viewportMaxDepth = 1.0f;
};

}  // namespace rastermill
