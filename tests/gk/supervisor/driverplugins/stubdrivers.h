/*
 * Supplies the objects the test plug-ins hand to the loader, so that choosing a driver can be
 * tested without a display or an audio device. The plug-in's behaviour setting becomes the
 * constructor argument, IsValid gives it back, and the loader keeps or discards the driver by that
 * answer. The flag is the only state: setters forget what they are given and no call has a lasting
 * effect. Every method is marked override, so a signature changed in either interface stops the
 * build here until the stub follows.
 */
#pragma once
// The drivers the test plug-ins make: a graphics driver that answers every
// slot with nothing and a sound driver that plays nothing, each valid or not
// as the plug-in asks.
#include <cstdint>

#include "include/gkgl.h"
#include "include/gksounddriver.h"

namespace testdriver {

// 16-byte aligned, as a graphics plug-in's driver object is; new and delete
// take the alignment from the type.
class alignas(16) StubGKGL final : public GKGL {
 public:
  // The plug-in's Create passes 1 for behaviour 0 and 0 for behaviour 1. Behaviours 2 and 3 answer
  // null or throw before any object is made.
  explicit StubGKGL(int32_t valid) : m_valid(valid) {}
  // Answering 0 makes the loader destroy this object, drop its descriptor and try the next best
  // driver.
  int32_t IsValid() override { return m_valid; }

  char* GetClipboardText() override { return nullptr; }
  void FreeClipboardText(char*) override {}
  int32_t SetClipboardText(const char*, uint32_t) override { return 0; }
  ModeList* GetModeList() override { return nullptr; }
  int32_t GetVideoMemory() override { return 0; }
  int32_t SetMode(int32_t, const char*) override { return 0; }
  int32_t GetMode() override { return 0; }
  void CloseDisplay() override {}
  int32_t Reserved9(int32_t, int32_t, int32_t) override { return 0; }
  int32_t HideCursor() override { return 0; }
  int32_t SetCursorVisible(bool) override { return 0; }
  int32_t SetMouseCapture(int32_t) override { return 0; }
  int32_t EnableCharEvents(int32_t) override { return 0; }
  int32_t Present() override { return 0; }
  const char* Query(const char*) override { return nullptr; }
  int32_t GetTriangleCount() override { return 0; }
  int32_t GetVertexCount() override { return 0; }
  int32_t GetDrawCount() override { return 0; }
  // The value is not kept, so GetFieldOfView still answers 0 after a call with 90. Tests that need
  // to see what was sent use a recording driver instead.
  void SetFieldOfView(float) override {}
  void SetAspect(float) override {}
  void SetProjectionOffset(const Float3*, const Float3*) override {}
  void SetNearPlane(float) override {}
  void SetFarPlane(float) override {}
  void SetOrthographic(const Float3*, const Float3*) override {}
  void SetAmbientColor(float, float, float) override {}
  // The outputs are left unwritten, here and in the other getters that answer through pointers. A
  // caller has to initialise its variables first, or it reads whatever they held before.
  void GetAmbientColor(float*, float*, float*) override {}
  float GetFieldOfView() override { return 0; }
  float GetNearPlane() override { return 0; }
  float GetFarPlane() override { return 0; }
  // Answers null and does not write the integer output, so a caller must test the pointer before
  // using either.
  void* LockFrame(int32_t*) override { return nullptr; }
  int32_t UnlockFrame() override { return 0; }
  void SaveScreenshot(const char*) override {}
  int32_t Clear(int32_t) override { return 0; }
  void SetClearColor(float, float, float, float) override {}
  void SetClearDepth(float) override {}
  void SetClearStencil(int32_t) override {}
  int32_t ProcessInput(int32_t) override { return 0; }
  int32_t PumpMessages(int32_t) override { return 0; }
  // No texture is ever made, so the caller owns nothing afterwards and the matching free calls
  // have nothing to release.
  GKGLTexture* CreateTexture(GImage*, int32_t) override { return nullptr; }
  void* SetRenderTarget(GKGLTexture*, int32_t) override { return nullptr; }
  int32_t UpdateTexture(GImage*, GKGLTexture*) override { return 0; }
  void FreeTexture(GKGLTexture*) override {}
  void FreeAllTextures() override {}
  int32_t BeginScene() override { return 0; }
  void SetBlendFlags(int32_t) override {}
  int32_t SetMaterial(SuperMaterial*) override { return 0; }
  void DrawVB(GKGLVB*, GKGLIB*, GKPrimitive*, int32_t) override {}
  void DrawPrimitive(GKPrimitive*, int32_t) override {}
  void EndScene() override {}
  int32_t ProcessCommands() override { return 0; }
  void SetLookAt(int32_t, const Float3*, const Float3*, const Float3*) override {}
  void LoadMatrix(const Matrix4*) override {}
  void SetViewMatrix(const Matrix4*) override {}
  void SetProjectionMatrix(const Matrix4*) override {}
  void GetLookAt(int32_t, Float3*, Float3*, Float3*) override {}
  void GetProjectionMatrix(int32_t, Matrix4*) override {}
  void GetModelMatrix(Matrix4*) override {}
  void GetViewMatrix(int32_t, Matrix4*) override {}
  void SelectMatrixStack(int32_t) override {}
  void GetRenderSize(float*, float*) override {}
  // There is no matrix stack behind these calls, so an unbalanced push or pop goes unnoticed here.
  void PushMatrix() override {}
  void PopMatrix() override {}
  void MultMatrix(const Matrix4*) override {}
  void LoadIdentity() override {}
  void Translate(const Float3*) override {}
  void RotateQuaternion(const Quat*) override {}
  void Rotate(float, const Float3*) override {}
  void Scale(const Float3*) override {}
  // The target matrix is not filled in, not even with the identity; the same holds for the two
  // methods after it.
  void MakeOrthoMatrix(Matrix4*, const Float3*, const Float3*) override {}
  void MakePerspectiveMatrix(Matrix4*, float, float, float, float) override {}
  void MakeLookAtMatrix(Matrix4*, const Float3*, const Float3*, const Float3*) override {}
  void SetViewport(float, float, float, float) override {}
  void GetViewport(float*) override {}
  void SetScissor(float, float, float, float) override {}
  void GetScissor(float*) override {}
  void SetViewportOrigin(float, float) override {}
  void GetViewportOrigin(float*, float*) override {}
  void SetFogMode(int32_t) override {}
  void SetFogDensity(float) override {}
  void SetFogStart(float) override {}
  void SetFogEnd(float) override {}
  void SetFogColor(const float*) override {}
  void GetFogColor(float*) override {}
  void EnableFog(int32_t) override {}
  int32_t IsFogEnabled() override { return 0; }
  void LegacyState96(int32_t) override {}
  void LegacyState97(int32_t) override {}
  void LegacyState98(int32_t) override {}
  void Reserved99(float, float) override {}
  int32_t GetStencilBits() override { return 0; }
  void Reserved101(int32_t) override {}
  void Reserved102(int32_t, int32_t, int32_t) override {}
  void Reserved103(int32_t) override {}
  void Reserved104(int32_t, int32_t, int32_t) override {}
  void LegacyState105(int32_t) override {}
  void LegacyState106(int32_t, int32_t) override {}
  void LegacyState107(int32_t) override {}
  void LegacyState108(int32_t, float) override {}
  // The light is neither copied nor remembered: GetLight answers null for every index, including
  // the 0 returned here.
  int32_t AddLight(GKLight*) override { return 0; }
  void RemoveLight(int32_t) override {}
  void EnableLight(int32_t, int32_t) override {}
  GKLight* GetLight(int32_t) override { return nullptr; }
  void SetLight(int32_t, GKLight*) override {}
  const char* GetShaderExtension() override { return nullptr; }
  // Null stands for every effect, and likewise for the constant, vertex and index buffers below,
  // so code that draws with this driver has to cope with missing resources.
  GKGLEffect* CreateVertexEffect(const void*, int32_t, int32_t) override { return nullptr; }
  GKGLEffect* CreatePixelEffect(const void*, int32_t) override { return nullptr; }
  GKGLEffect* CreateExtraEffect(GKGLEffect*, GKGLEffect*) override { return nullptr; }
  void FreeEffect(GKGLEffect*) override {}
  void BindVertexEffect(GKGLEffect*) override {}
  void BindPixelEffect(GKGLEffect*) override {}
  void BindExtraEffect(GKGLEffect*) override {}
  void FreeEffectPair(GKGLEffect*) override {}
  GKGLCB* CreateCB(int32_t, int32_t) override { return nullptr; }
  void FreeCB(GKGLCB*) override {}
  GKGLVB* CreateVB(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
  void FreeVB(GKGLVB*) override {}
  GKGLIB* CreateIB(int32_t, int32_t, int32_t) override { return nullptr; }
  void FreeIB(GKGLIB*) override {}
  // There is no option table, and SetOption stores nothing, so GetOption answers 0 for every
  // index.
  OptionTable* GetOptions() override { return nullptr; }
  void SetOptions(OptionTable*) override {}
  int32_t GetOption(int32_t) override { return 0; }
  void SetOption(int32_t, int32_t) override {}
  void BindTexture(int32_t, GKGLTexture*) override {}
  void SetTextureFilter(GKGLTexture*, int32_t, int32_t) override {}
  void SetRenderState(int32_t, int32_t) override {}
  void SetTextureStageState(int32_t, int32_t, int32_t) override {}
  void SetSamplerState() override {}

 private:
  // Set once by the constructor and never changed, so an object gives the same answer for its
  // whole life.
  int32_t m_valid;
};

// Plays nothing but describes a plausible format. It needs no special alignment, unlike the
// graphics stub. The plug-in passes it on as a GKSoundDriver pointer and casts back to this class
// before deleting, so that pointer conversion has to stay the same in both places.
class StubSoundDriver final : public GKSoundDriver {
 public:
  explicit StubSoundDriver(int32_t valid) : m_valid(valid) {}
  int32_t IsValid() override { return m_valid; }
  // Answers -1 whatever the arguments and drops the callback, so the callback is never called from
  // here.
  int32_t Init(int32_t, int32_t, SoundCallback*) override { return -1; }
  void Shutdown() override {}
  void Lock() override {}
  // The null pointer goes with the zero frames reported below: a caller that writes only the
  // available frames never touches it.
  void* GetWritePointer() override { return nullptr; }
  // With the two channels below, a frame comes to 2 * 2 = 4 bytes. Both values are non-zero, so a
  // caller may divide by them, and 0 available frames still give 0 bytes to write.
  int32_t GetBytesPerSample() override { return 2; }
  int32_t GetFramesAvailable() override { return 0; }
  int32_t GetChannels() override { return 2; }
  // Lock takes nothing, so there is nothing to release and the pair gives no protection between
  // threads.
  void Unlock() override {}

 private:
  int32_t m_valid;
};

}  // namespace testdriver
