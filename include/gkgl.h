#pragma once
// GKGL: the engine's one graphics interface. The real driver of a graphics
// plug-in and the recording proxy implement it; everything that draws calls
// it. The order of the 139 virtual slots and the data members are shared by
// the program and the plug-ins (the window procedure reads the members of the
// registered driver directly), so neither may be reordered.
//
// Matrices cross the interface as 16 floats, row-major, in column-vector form
// (translation in elements 3, 7 and 11); the matrix-stack slots post-multiply
// (top = top x M).
#include <cstdint>

#include "gk/gkmatrix.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "include/gkglbuffers.h"
#include "include/gkprimitive.h"

struct GImage;
struct ModeList;
struct OptionTable;
struct SuperMaterial;
class GKLight;

// A driver texture: opaque, owned by the GKGL that made it.
struct GKGLTexture;

// The window a driver draws into, as the platform layer names it
// (plat::WindowHandle).
using GKWindowHandle = uintptr_t;

// Bit 27 of the motion flags: the motion is relative (the mouse is captured).
constexpr int32_t kMotionRelative = 0x8000000;

// GKGL::Clear flags.
constexpr int32_t kClearColour = 1;
constexpr int32_t kClearDepth = 2;
constexpr int32_t kClearStencil = 4;

// GKGL::CreateTexture load flag: the texture is a render target.
constexpr int32_t kTextureRenderTarget = 0x40;

// GKGL::Query keyword: why the driver's last attempt to make its device (as
// it starts, or for a mode) failed; null when it did not fail. A device that
// could not be had for want of memory answers kDeviceFailureOutOfMemory.
inline constexpr const char* kQueryDeviceFailure = "devicefailure";
inline constexpr const char* kDeviceFailureOutOfMemory = "out of memory";

// GKGL::DriverCommand code: writes the back buffer's width and height as it
// stands (two int32) where the data points, and answers 1. The driver's
// m_width and m_height give the larger side as the width whichever way the
// buffer stands, so a screen turned upright reports them swapped; whatever
// is placed in pixels on the back buffer itself needs this. A driver that
// answers 0 has its back buffer as m_width x m_height.
inline constexpr int32_t kCommandBackBufferSize = 19;

using GKCharCallback = void (*)(int32_t code, void* user);
using GKKeyCallback = void (*)(int32_t key, int32_t pressed, int32_t modifiers, void* user);
using GKMotionCallback = void (*)(float x, float y, float third, float fourth, int32_t flags, void* user);
using GKMouseCallback = void (*)(int32_t code, float x, float y, float third, float fourth, int32_t modifiers,
                                 void* user);
using GKDeviceResetCallback = void (*)(void* user);
using GKReloadedCallback = void (*)(void* user);

class GKGL {
 public:
  GKGL() = default;
  GKGL(const GKGL&) = delete;
  GKGL& operator=(const GKGL&) = delete;

  // 0. A plug-in's driver is destroyed only through its descriptor's Destroy.
  virtual ~GKGL() = default;

  // 1-3. The clipboard's text as a new string (free it with slot 2), or null.
  virtual char* GetClipboardText() = 0;
  virtual void FreeClipboardText(char* text) = 0;
  virtual int32_t SetClipboardText(const char* text, uint32_t length) = 0;
  // 4. The description and mode table; stays owned by the driver.
  virtual ModeList* GetModeList() = 0;
  // 5. Callers compare it with 0x10000000 (256 MB).
  virtual int32_t GetVideoMemory() = 0;
  // 6. Sets a mode of the table and the caption and creates the device; 1 or 0.
  virtual int32_t SetMode(int32_t mode, const char* caption) = 0;
  // 7. The current mode number, -1 for none.
  virtual int32_t GetMode() = 0;
  // 8. The mode becomes -1 and the device objects are released.
  virtual void CloseDisplay() = 0;
  virtual int32_t Reserved9(int32_t a, int32_t b, int32_t c) = 0;
  // 10. Nonzero when the set-cursor message was handled.
  virtual int32_t HideCursor() = 0;
  virtual int32_t SetCursorVisible(bool visible) = 0;
  // 12. On: the cursor stays at the window centre and motion is reported
  // relative (kMotionRelative). Returns its argument.
  virtual int32_t SetMouseCapture(int32_t on) = 0;
  // 13. Character delivery on or off (off purges pending characters).
  virtual int32_t EnableCharEvents(int32_t on) = 0;
  // 14. Shows the frame; 1.
  virtual int32_t Present() = 0;
  // 15. Hands recorded commands over; nothing on a real driver.
  virtual void Flush();
  // 16. The driver's answer to a keyword, or null.
  virtual const char* Query(const char* keyword) = 0;
  // 17-19. Counted since BeginScene.
  virtual int32_t GetTriangleCount() = 0;
  virtual int32_t GetVertexCount() = 0;
  virtual int32_t GetDrawCount() = 0;
  // 20-25. Projection parameters; each rebuilds the projection.
  virtual void SetFieldOfView(float degrees) = 0;
  virtual void SetAspect(float factor) = 0;
  virtual void SetProjectionOffset(const Float3* scale, const Float3* offset) = 0;
  virtual void SetNearPlane(float distance) = 0;
  virtual void SetFarPlane(float distance) = 0;
  virtual void SetOrthographic(const Float3* min, const Float3* max) = 0;
  // 26-30.
  virtual void SetAmbientColor(float r, float g, float b) = 0;
  virtual void GetAmbientColor(float* r, float* g, float* b) = 0;
  virtual float GetFieldOfView() = 0;
  virtual float GetNearPlane() = 0;
  virtual float GetFarPlane() = 0;
  // 31. 0xRRGGBB as a pixel of the current bit depth.
  virtual uint32_t PackColor(uint32_t rgb);
  // 32. A pixel of the given bit depth as 0xRRGGBB.
  virtual uint32_t UnpackColor(uint32_t pixel, int32_t bits);
  // 33-34. Reads the current frame back: the pixels and the row pitch, or null.
  virtual void* LockFrame(int32_t* pitch) = 0;
  virtual int32_t UnlockFrame() = 0;
  virtual void SaveScreenshot(const char* fileName) = 0;
  // 36-39. Clears the bound targets (kClearColour | kClearDepth | kClearStencil).
  virtual int32_t Clear(int32_t flags) = 0;
  virtual void SetClearColor(float r, float g, float b, float a) = 0;
  virtual void SetClearDepth(float depth) = 0;
  virtual void SetClearStencil(int32_t value) = 0;
  // 40-45. Store the pair; a null callback switches the event off.
  virtual void SetCharCallback(GKCharCallback callback, void* user);
  virtual void SetKeyCallback(GKKeyCallback callback, void* user);
  virtual void SetMotionCallback(GKMotionCallback callback, void* user);
  virtual void SetMouseCallback(GKMouseCallback callback, void* user);
  virtual void SetDeviceResetCallback(GKDeviceResetCallback callback, void* user);
  virtual void SetResourcesReloadedCallback(GKReloadedCallback callback, void* user);
  // 46. Per frame on the drawing thread; 0 means the window is gone.
  virtual int32_t ProcessInput(int32_t value) = 0;
  // 47. Pumps the thread's window messages; 0 after the quit message.
  virtual int32_t PumpMessages(int32_t wait) = 0;
  // 48. Nonzero when the driver can be used.
  virtual int32_t IsValid() = 0;
  // 49-53. Textures.
  // The image's pixels are the caller's to give: a driver may take them
  // (image->ptr null afterwards) and free them once it has uploaded them;
  // the caller frees whatever is left. Bytes something else keeps go as a
  // copy.
  virtual GKGLTexture* CreateTexture(GImage* image, int32_t flags) = 0;
  virtual void* SetRenderTarget(GKGLTexture* target, int32_t value) = 0;
  virtual int32_t UpdateTexture(GImage* image, GKGLTexture* texture) = 0;
  virtual void FreeTexture(GKGLTexture* texture) = 0;
  virtual void FreeAllTextures() = 0;
  // 54-60. The frame.
  virtual int32_t BeginScene() = 0;
  virtual void SetBlendFlags(int32_t materialFlags) = 0;
  // Null answers -1, else 0.
  virtual int32_t SetMaterial(SuperMaterial* material) = 0;
  virtual void DrawVB(GKGLVB* vertices, GKGLIB* indices, GKPrimitive* primitive, int32_t instances) = 0;
  virtual void DrawPrimitive(GKPrimitive* primitive, int32_t value) = 0;
  virtual void EndScene() = 0;
  // Replays recorded commands on a proxy; a real driver answers 1.
  virtual int32_t ProcessCommands() = 0;
  // 61-69. Cameras (0 to 2) and matrices. The camera looks along forward.
  virtual void SetLookAt(int32_t camera, const Float3* eye, const Float3* forward, const Float3* up) = 0;
  virtual void LoadMatrix(const Matrix4* m) = 0;
  virtual void SetViewMatrix(const Matrix4* m) = 0;
  virtual void SetProjectionMatrix(const Matrix4* m) = 0;
  // A null destination is skipped.
  virtual void GetLookAt(int32_t camera, Float3* eye, Float3* target, Float3* up) = 0;
  virtual void GetProjectionMatrix(int32_t camera, Matrix4* out) = 0;
  virtual void GetModelMatrix(Matrix4* out) = 0;
  virtual void GetViewMatrix(int32_t camera, Matrix4* out) = 0;
  // n < 0 the model stack, else stack n + 1 of six.
  virtual void SelectMatrixStack(int32_t n) = 0;

  // 70. The bound render target's size, or the back buffer's.
  virtual void GetRenderSize(float* width, float* height) = 0;
  // 71-78. Change the top of the selected stack.
  virtual void PushMatrix() = 0;
  virtual void PopMatrix() = 0;
  virtual void MultMatrix(const Matrix4* m) = 0;
  virtual void LoadIdentity() = 0;
  virtual void Translate(const Float3* v) = 0;
  virtual void RotateQuaternion(const Quat* q) = 0;
  virtual void Rotate(float radians, const Float3* axis) = 0;
  virtual void Scale(const Float3* v) = 0;
  // 79-81. Pure computations: they change no state.
  virtual void MakeOrthoMatrix(Matrix4* out, const Float3* min, const Float3* max) = 0;
  virtual void MakePerspectiveMatrix(Matrix4* out, float degrees, float aspect, float nearPlane, float farPlane) = 0;
  virtual void MakeLookAtMatrix(Matrix4* out, const Float3* eye, const Float3* target, const Float3* up) = 0;
  // 82-87. Viewport and scissor in fractions of the render size.
  virtual void SetViewport(float x, float y, float width, float height) = 0;
  virtual void GetViewport(float* out) = 0;
  virtual void SetScissor(float x, float y, float width, float height) = 0;
  virtual void GetScissor(float* out) = 0;
  virtual void SetViewportOrigin(float x, float y) = 0;
  virtual void GetViewportOrigin(float* x, float* y) = 0;
  // 88-95. Fog.
  virtual void SetFogMode(int32_t mode) = 0;
  virtual void SetFogDensity(float density) = 0;
  virtual void SetFogStart(float distance) = 0;
  virtual void SetFogEnd(float distance) = 0;
  virtual void SetFogColor(const float* rgba) = 0;
  virtual void GetFogColor(float* rgba) = 0;
  virtual void EnableFog(int32_t on) = 0;
  virtual int32_t IsFogEnabled() = 0;
  // 96-108. Fixed-function state of the effect-material passes, and slots
  // nothing calls; a real driver ignores them.
  virtual void LegacyState96(int32_t value) = 0;
  virtual void LegacyState97(int32_t value) = 0;
  virtual void LegacyState98(int32_t value) = 0;
  virtual void Reserved99(float a, float b) = 0;
  virtual int32_t GetStencilBits() = 0;
  virtual void Reserved101(int32_t a) = 0;
  virtual void Reserved102(int32_t a, int32_t b, int32_t c) = 0;
  virtual void Reserved103(int32_t a) = 0;
  virtual void Reserved104(int32_t a, int32_t b, int32_t c) = 0;
  virtual void LegacyState105(int32_t value) = 0;
  virtual void LegacyState106(int32_t a, int32_t b) = 0;
  virtual void LegacyState107(int32_t value) = 0;
  virtual void LegacyState108(int32_t a, float b) = 0;
  // 109-113. Eight hardware light slots.
  virtual int32_t AddLight(GKLight* light) = 0;
  virtual void RemoveLight(int32_t index) = 0;
  virtual void EnableLight(int32_t index, int32_t on) = 0;
  virtual GKLight* GetLight(int32_t index) = 0;
  virtual void SetLight(int32_t index, GKLight* light) = 0;
  // 114-122. Shader effects.
  virtual const char* GetShaderExtension() = 0;
  virtual GKGLEffect* CreateVertexEffect(const void* bundle, int32_t size, int32_t third) = 0;
  virtual GKGLEffect* CreatePixelEffect(const void* bundle, int32_t size) = 0;
  virtual GKGLEffect* CreateExtraEffect(GKGLEffect* first, GKGLEffect* second) = 0;
  virtual void FreeEffect(GKGLEffect* effect) = 0;
  virtual void BindVertexEffect(GKGLEffect* effect) = 0;
  virtual void BindPixelEffect(GKGLEffect* effect) = 0;
  virtual void BindExtraEffect(GKGLEffect* effect) = 0;
  virtual void FreeEffectPair(GKGLEffect* effect) = 0;
  // 123-128. Buffers; null on failure, a null free is ignored.
  virtual GKGLCB* CreateCB(int32_t byteSize, int32_t second) = 0;
  virtual void FreeCB(GKGLCB* buffer) = 0;
  virtual GKGLVB* CreateVB(int32_t count, int32_t stride, int32_t vertexFormat, int32_t dynamic) = 0;
  virtual void FreeVB(GKGLVB* buffer) = 0;
  virtual GKGLIB* CreateIB(int32_t byteSize, int32_t indexSize, int32_t third) = 0;
  virtual void FreeIB(GKGLIB* buffer) = 0;
  // 129-132. Video options.
  virtual OptionTable* GetOptions() = 0;
  virtual void SetOptions(OptionTable* values) = 0;
  // 0 for an unknown code.
  virtual int32_t GetOption(int32_t code) = 0;
  virtual void SetOption(int32_t code, int32_t value) = 0;
  // 133-137. Texture stages and legacy render states.
  virtual void BindTexture(int32_t stage, GKGLTexture* texture) = 0;
  virtual void SetTextureFilter(GKGLTexture* texture, int32_t a, int32_t b) = 0;
  virtual void SetRenderState(int32_t state, int32_t value) = 0;
  virtual void SetTextureStageState(int32_t stage, int32_t state, int32_t value) = 0;
  virtual void SetSamplerState() = 0;
  // 138. A numbered extension; 0 when the code is not known.
  virtual int32_t DriverCommand(int32_t code, void* data, void* argument);

  // The shared data members (read directly by the window procedure).
  uint8_t m_bits = 0;  // colour depth of the current mode: 8, 15, 16, 24 or 32
  int32_t m_width = 0;
  int32_t m_height = 0;
  GKCharCallback m_charCallback = nullptr;
  GKKeyCallback m_keyCallback = nullptr;
  GKMotionCallback m_motionCallback = nullptr;
  GKMouseCallback m_mouseCallback = nullptr;
  GKDeviceResetCallback m_deviceResetCallback = nullptr;
  GKReloadedCallback m_reloadedCallback = nullptr;
  void* m_charUser = nullptr;
  void* m_keyUser = nullptr;
  void* m_motionUser = nullptr;
  void* m_mouseUser = nullptr;
  void* m_deviceResetUser = nullptr;
  void* m_reloadedUser = nullptr;
};

// The back buffer's width and height as it stands: the driver's answer to
// kCommandBackBufferSize, or m_width x m_height from one that has none.
inline void GetBackBufferSize(GKGL* gl, int32_t size[2]) {
  if (gl->DriverCommand(kCommandBackBufferSize, size, nullptr) != 0 && size[0] > 0 && size[1] > 0) return;
  size[0] = gl->m_width;
  size[1] = gl->m_height;
}
