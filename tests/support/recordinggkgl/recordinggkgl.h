#pragma once
// RecordingGKGL: a GKGL (with its window side) for tests. Every slot call is
// logged as one line, "Name(arg, arg, ...)", and answered from a script, or
// else the way a simple real driver would answer.
//
// Arguments are logged by value: numbers as "%d" / "%g", texts quoted,
// vectors "(x y z)", matrices "[16 values]", primitives with their counts and
// a digest of each array, materials and lights by the values a driver reads
// of them (a material's textures by their driver textures' names). Objects the recorder made appear by name ("tex1",
// "vb1", "ib1", "cb1", "fx1"); any other pointer gets a name on first sight
// ("p1", "p2", ...), so two recorders driven alike log alike. Out-parameters
// are not logged. DriverCommand code 0 logs the value its data points at
// ("DriverCommand(0, *7, null)"), the back buffer's size code its out-array
// as "out" ("DriverCommand(19, out, null)"); the callback setters log "fn"
// and "user" (or "null") rather than naming their pointers.
//
// A script answer is keyed by the whole logged line ("GetOption(7)") or by the
// slot name ("GetOption"), the line first. Answers queued under one key are
// used in order; the last one stays. Integers answer integer slots, doubles
// float slots, pointers or texts pointer and text slots, and float lists fill
// the out-arrays of the getters (viewport, colours, matrices).
//
// The recorder is safe to call from several threads (a proxy's replay thread
// and its recording thread); the log keeps the calling thread of each line.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "include/cwindisplay.h"
#include "include/modelist.h"
#include "include/optiontable.h"

namespace kestest {

struct RecordingTexture;
using GKGLAnswer = std::variant<int64_t, double, void*, std::string, std::vector<float>>;

class RecordingGKGL : public CWinDisplay {
 public:
  explicit RecordingGKGL(GKWindowHandle window = 1);
  ~RecordingGKGL() override;

  // --- The log.
  std::vector<std::string> Calls() const;
  // The calling thread of each line (plat::CurrentThreadId), in log order.
  std::vector<uint64_t> CallThreads() const;
  // Lines of one slot (the text before the parenthesis).
  std::vector<std::string> CallsNamed(const std::string& name) const;
  size_t Count(const std::string& name) const;
  void ClearCalls();
  // Whether calls are logged (on at first). Off, a call is neither spelled
  // out nor kept, and only answers scripted under its slot name apply: for a
  // rig that drives the recorder for what the calls do, not what they say.
  void KeepCalls(bool on);

  // --- The script.
  void Answer(const std::string& key, GKGLAnswer value);
  void ClearAnswers();

  // --- Set-up.
  // The mode table (GetModeList); SetMode takes its size from it.
  void SetModes(const std::vector<ModeRecord>& modes);
  // The description the mode list names ("RecordingGKGL" at first).
  void SetDescription(const std::string& description);
  // Parameter names every effect of this recorder knows, in index order.
  void SetEffectParameters(std::vector<std::string> names);

  // --- Driving the callbacks as a driver would.
  void FireChar(int32_t code);
  void FireKey(int32_t key, int32_t pressed, int32_t modifiers);
  void FireMotion(float x, float y, int32_t flags);
  void FireMouse(int32_t code, float x, float y, int32_t modifiers);
  void FireDeviceReset();
  void FireResourcesReloaded();

  // Whether CreateTexture keeps a copy of the top level's texels of an
  // uncompressed image (off at first).
  void KeepTexels(bool on);
  // The record of a texture this recorder made; null for any other pointer.
  const RecordingTexture* TextureRecord(const GKGLTexture* texture) const;

  // Names a pointer for the log (and for scripted keys).
  std::string NameOf(const void* pointer) const;

  // --- GKGL.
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
  void Flush() override;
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
  uint32_t PackColor(uint32_t rgb) override;
  uint32_t UnpackColor(uint32_t pixel, int32_t bits) override;
  void* LockFrame(int32_t* pitch) override;
  int32_t UnlockFrame() override;
  void SaveScreenshot(const char* fileName) override;
  int32_t Clear(int32_t flags) override;
  void SetClearColor(float r, float g, float b, float a) override;
  void SetClearDepth(float depth) override;
  void SetClearStencil(int32_t value) override;
  void SetCharCallback(GKCharCallback callback, void* user) override;
  void SetKeyCallback(GKKeyCallback callback, void* user) override;
  void SetMotionCallback(GKMotionCallback callback, void* user) override;
  void SetMouseCallback(GKMouseCallback callback, void* user) override;
  void SetDeviceResetCallback(GKDeviceResetCallback callback, void* user) override;
  void SetResourcesReloadedCallback(GKReloadedCallback callback, void* user) override;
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

  // --- CWinDisplay.
  void OnActivateApp(int32_t active) override;
  void DetachWindow() override;
  void OnSize(int32_t type, int32_t width, int32_t height) override;
  void OnPaint() override;
  void OnMove() override;
  int32_t OnQueryNewPalette() override;
  int32_t OnPaletteChanged(uintptr_t wParam) override;
  int32_t ToggleWindowMode() override;

  // Used by the recorder's own buffers and effects.
  struct Impl;
  std::string Log(const std::string& line);
  std::optional<GKGLAnswer> Scripted(const std::string& line);

 private:
  template <class... Args>
  std::string Call(const char* name, const Args&... args);
  int64_t IntAnswer(const std::string& line, int64_t fallback);
  double FloatAnswer(const std::string& line, double fallback);
  bool FillFloats(const std::string& line, float* out, size_t n);
  const char* TextAnswer(const std::string& line, const char* fallback);

  std::unique_ptr<Impl> m_impl;
};

}  // namespace kestest
