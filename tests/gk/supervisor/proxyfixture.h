#pragma once
// A recording proxy bound to a RecordingGKGL, as the supervisor binds its
// proxies, and a scripted frame that exercises the recorded slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gimage.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyobjects.h"
#include "gk/supervisor/supermat.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace supervisortest {

// Binds the proxy to the driver in the supervisor's order.
inline void BindProxy(GKGL_Proxy& proxy, GKGL& driver) {
  proxy.SetRealDriver(&driver);
  proxy.ResetState();
  proxy.Bind(&driver);
  proxy.ReadDriverState(&driver, false);
}

// A render target of the size made through gl (recorded on a proxy). With
// pixels the target keeps the image's size.
inline GKGLTexture* MakeRenderTarget(GKGL& gl, int32_t width, int32_t height) {
  GImage image;
  image.width = width;
  image.height = height;
  image.ptr = std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), 4);
  return gl.CreateTexture(&image, kTextureRenderTarget);
}

// Hands the recorded buffer over and replays everything on this thread.
inline void ReplayAll(GKGL_Proxy& proxy) {
  proxy.Flush();
  for (int i = 0; i < 4 && proxy.ProcessCommands(); ++i) {
  }
}

class BoundProxy : public testing::Test {
 protected:
  BoundProxy() {
    driver.SetMode(0, "test");  // 1024 x 768, 32 bits
    BindProxy(proxy, driver);
    driver.ClearCalls();
  }

  std::vector<std::string> Replayed() {
    driver.ClearCalls();
    ReplayAll(proxy);
    return driver.Calls();
  }

  kestest::RecordingGKGL driver;
  GKGL_Proxy proxy;
};

// Objects a frame draws with. The effect is made on the real driver (a proxy
// refuses effect creation) and, for a proxy, wrapped as the supervisor wraps
// it; textures and buffers are made through the GKGL that draws, in the same
// order for every driver, so a driver called directly and one replaying a
// proxy log the same calls.
struct FrameObjects {
  explicit FrameObjects(GKGL& real) { realEffect = real.CreateVertexEffect("abcd", 4, 0); }
  ~FrameObjects() { delete wrapped; }
  FrameObjects(const FrameObjects&) = delete;
  FrameObjects& operator=(const FrameObjects&) = delete;

  // Makes the texture and the buffers through gl (recorded on a proxy).
  void Make(GKGL& gl) {
    if (auto* proxy = dynamic_cast<GKGL_Proxy*>(&gl)) wrapped = GKGLEffect_Proxy::Create(proxy, realEffect);
    effect = wrapped ? wrapped : realEffect;
    texture = gl.CreateTexture(nullptr, 0);
    vb = gl.CreateVB(16, 32, 0x142, 0);
    cb = gl.CreateCB(64, 0);
    baseTexture.handle = texture;
    material.textures[kTextureBase] = &baseTexture;
  }
  // Frees them through the same gl.
  void Free(GKGL& gl) {
    gl.FreeVB(vb);
    gl.FreeCB(cb);
    gl.FreeTexture(texture);
  }

  GKGLEffect* realEffect;
  GKGLEffect_Proxy* wrapped = nullptr;
  GKGLEffect* effect = nullptr;
  GKGLTexture* texture = nullptr;
  GKGLVB* vb = nullptr;
  GKGLCB* cb = nullptr;
  SuperTexture baseTexture;
  SuperMaterial material;
  int32_t commandValue = 77;
};

// One frame of every kind of recorded call; frame n varies the values.
// Only recorded slots are used, so that a driver called directly and a
// driver replaying the proxy see the same calls.
inline void ScriptedFrame(GKGL& gl, FrameObjects& o, int n) {
  const float f = static_cast<float>(n);
  const Float3 eye{1 + f, 2, 3}, forward{0, 0, 1}, up{0, 1, 0}, lo{-1, -2, -3}, hi{4, 5, 6};
  const Quat q{0, 0, 0.70710677f, 0.70710677f};
  Matrix4 m = Matrix4::Identity();
  m.m[0][3] = f;
  const float fog[4] = {0.1f, 0.2f, 0.3f, 1};
  static float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  static float colours[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
  static float texcoords[] = {0, 0, 1, 0, 0, 1, 1, 1, 0.5f, 0, 0, 0.5f, 1, 1, 0, 0};
  static float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  static float sizes[] = {1, 2, 3, 4};
  static float rotations[] = {0.1f, 0.2f, 0.3f, 0.4f};
  static uint16_t indices[] = {0, 1, 2, 2, 1, 3};

  gl.BeginScene();
  gl.Clear(kClearColour | kClearDepth | kClearStencil);
  gl.SetClearColor(0.25f, 0.5f, 0.75f, 1);
  gl.SetClearDepth(1);
  gl.SetClearStencil(n);
  gl.SetMaterial(&o.material);
  gl.SetBlendFlags(3);
  gl.SetViewport(0, 0, 1, 1);
  gl.SetScissor(0.25f, 0.25f, 0.5f, 0.5f);
  gl.SetViewportOrigin(2, 3);
  gl.SetFieldOfView(60 + f);
  gl.SetAspect(1.5f);
  gl.SetNearPlane(0.5f);
  gl.SetFarPlane(5000);
  gl.SetOrthographic(&lo, &hi);
  gl.SetAmbientColor(0.1f, 0.2f, 0.3f);
  gl.SetLookAt(0, &eye, &forward, &up);
  gl.SelectMatrixStack(-1);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Translate(&eye);
  gl.RotateQuaternion(&q);
  gl.Rotate(0.5f, &up);
  gl.Scale(&hi);
  gl.MultMatrix(&m);
  gl.LoadMatrix(&m);
  gl.PopMatrix();
  gl.SetViewMatrix(&m);
  gl.SetProjectionMatrix(&m);
  gl.SetFogMode(1);
  gl.SetFogDensity(0.5f);
  gl.SetFogStart(10);
  gl.SetFogEnd(100);
  gl.SetFogColor(fog);
  gl.EnableFog(1);
  gl.SetMouseCapture(1);
  gl.EnableCharEvents(1);
  gl.SetOption(8, n);
  gl.BindTexture(0, o.texture);
  gl.SetTextureFilter(o.texture, 2, 16);
  gl.SetRenderTarget(o.texture, 0);
  gl.SetRenderTarget(nullptr, 0);
  gl.BindVertexEffect(o.effect);
  gl.BindPixelEffect(nullptr);

  GKPrimitive list;
  list.type = kPrimIndexedTriangleList;
  list.count = 4;
  list.positions = positions;
  list.colours = colours;
  list.texcoords = texcoords;
  list.normals = normals;
  list.indexCount = 6;
  list.indices = indices;
  gl.DrawPrimitive(&list, n);

  GKPrimitive strip;
  strip.type = kPrimTriangleStrip | kPrimTwoTexCoordSets;
  strip.count = 2;
  strip.positions = positions;
  strip.texcoords = texcoords;
  gl.DrawPrimitive(&strip, 0);

  GKPrimitive sprites;
  sprites.type = kPrimSprites;
  sprites.count = 4;
  sprites.positions = positions;
  sprites.spriteSize = 2.5f;
  sprites.sizes = sizes;
  sprites.rotations = rotations;
  gl.DrawPrimitive(&sprites, 0);

  gl.DrawVB(o.vb, nullptr, &list, 2);
  void* staged = nullptr;
  if (o.vb->Lock(32, 64, &staged, 0)) {
    std::memset(staged, n + 1, 64);
    o.vb->Unlock();
  }
  const GKGLEffectHandle handle{n, -1};
  const float value[4] = {f, 1, 2, 3};
  o.effect->SetFloat4(&handle, value, &gl, 1);
  o.effect->SetMatrix(&handle, &m, &gl, 0);
  o.effect->SetTexture(&handle, o.texture, 2, &gl);
  o.effect->SelectPass(&handle, o.cb, &gl);
  gl.DriverCommand(0, &o.commandValue, nullptr);
  gl.DriverCommand(5, &o.commandValue, &o.material);
  gl.UnlockFrame();
  gl.FreeClipboardText(nullptr);
  gl.EnableFog(0);
  gl.EndScene();
  gl.Present();
}

}  // namespace supervisortest
