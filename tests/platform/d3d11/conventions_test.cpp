// The conventions that make OpenGL behave as Direct3D, the device's thread,
// and the count of live OpenGL objects.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <thread>

#include "tests/platform/d3d11/d3dfixture.h"

namespace {

using d3dtest::D3DTest;
using d3dtest::Ref;

TEST_F(D3DTest, ClipControlAndFrontFaceAreDirect3Ds) {
  // The device was made on this thread, so its context is current here.
  GLint origin = 0, depthMode = 0, frontFace = 0;
  // Clip control and winding are state of the current context, so these reads tell about the
  // device only because its context is current here.
  glGetIntegerv(GL_CLIP_ORIGIN, &origin);
  glGetIntegerv(GL_CLIP_DEPTH_MODE, &depthMode);
  glGetIntegerv(GL_FRONT_FACE, &frontFace);
  // OpenGL starts with a lower-left origin. With the upper-left one, clip-space y = +1 lands in
  // framebuffer row 0, as Direct3D expects.
  EXPECT_EQ(origin, GL_UPPER_LEFT);
  // OpenGL's default range of -1 to 1 would store a clip-space depth of 0 as 0.5. Zero-to-one
  // keeps it at 0.
  EXPECT_EQ(depthMode, GL_ZERO_TO_ONE);
  EXPECT_EQ(frontFace, GL_CW);
}

TEST_F(D3DTest, ContextIsCurrentOnlyOnTheDevicesThread) {
  EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EGLContext elsewhere = EGL_NO_CONTEXT;
  // Starts as success, so the check below holds only if the other thread really stored the
  // refusal.
  HRESULT created = S_OK;
  std::thread other([&] {
    elsewhere = eglGetCurrentContext();
    D3D11_BUFFER_DESC d{16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    created = m_device->CreateBuffer(&d, nullptr, &buffer);
    const FLOAT colour[4] = {1, 1, 1, 1};
    m_context->ClearRenderTargetView(nullptr, colour);  // ignored, never a GL call here
    // Replaces the first reading. What the test checks is that neither call above made a context
    // current on this thread; the clear returns nothing, so this is its only witness.
    elsewhere = eglGetCurrentContext();
  });
  // The lambda writes locals of this function by reference, so they may be read only once the
  // thread has ended.
  other.join();
  EXPECT_EQ(elsewhere, EGL_NO_CONTEXT);
  EXPECT_EQ(created, DXGI_ERROR_INVALID_CALL);
  // Still usable on its own thread.
  D3D11_BUFFER_DESC d{16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  Ref<ID3D11Buffer> buffer;
  EXPECT_EQ(m_device->CreateBuffer(&d, nullptr, buffer.Out()), S_OK);
}

TEST_F(D3DTest, TwoDevicesOnOneThreadKeepTheirOwnObjects) {
  Ref<ID3D11Device> second;
  Ref<ID3D11DeviceContext> secondContext;
  // The calls below alternate between the two devices: a view on the first, a texture on the
  // second, then a clear and a read-back on the first. Work done in the wrong device's context
  // would show in the texels.
  ASSERT_EQ(d3dtest::MakeDevice(second, secondContext), S_OK);
  Ref<ID3D11Texture2D> a = Texture2D(2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET);
  Ref<ID3D11RenderTargetView> rtv;
  ASSERT_EQ(m_device->CreateRenderTargetView(a.get(), nullptr, rtv.Out()), S_OK);
  D3D11_TEXTURE2D_DESC d{2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
  Ref<ID3D11Texture2D> b;
  ASSERT_EQ(second->CreateTexture2D(&d, nullptr, b.Out()), S_OK);
  const FLOAT green[4] = {0, 1, 0, 1};
  m_context->ClearRenderTargetView(rtv.get(), green);
  const std::vector<uint8_t> texels = ReadBack(a.get());
  // 2 x 2 texels of 4 bytes make 16. ReadBack keeps row padding, so this also requires a row pitch
  // of exactly 8.
  ASSERT_EQ(texels.size(), 16u);
  // Byte 1 is the green of the first texel, cleared to 1.0.
  EXPECT_EQ(texels[1], 255);
}

TEST_F(D3DTest, NoOpenGLObjectOutlivesItsOwners) {
  // Taken after SetUp, so it already includes whatever the device and context hold.
  const long before = kd3d11::LiveGLObjects();
  {
    MakeSwapChain(32, 32);
    Ref<ID3D11Texture2D> backBuffer;
    ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, backBuffer.OutVoid()), S_OK);
    Ref<ID3D11RenderTargetView> rtv;
    ASSERT_EQ(m_device->CreateRenderTargetView(backBuffer.get(), nullptr, rtv.Out()), S_OK);
    Ref<ID3D11Texture2D> depth =
        Texture2D(32, 32, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL);
    Ref<ID3D11DepthStencilView> dsv;
    ASSERT_EQ(m_device->CreateDepthStencilView(depth.get(), nullptr, dsv.Out()), S_OK);
    ID3D11RenderTargetView* targets[] = {rtv.get()};
    m_context->OMSetRenderTargets(1, targets, dsv.get());
    D3D11_TEXTURE2D_DESC sd{
        8, 8, 2, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    Ref<ID3D11Texture2D> sampled;
    ASSERT_EQ(m_device->CreateTexture2D(&sd, nullptr, sampled.Out()), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC one{};
    one.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    one.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    // Level 1 and one level: of the 8 x 8 texture's two mips, only the 4 x 4 one is seen.
    one.Texture2D = {1, 1};  // a view of its own
    Ref<ID3D11ShaderResourceView> srv;
    ASSERT_EQ(m_device->CreateShaderResourceView(sampled.get(), &one, srv.Out()), S_OK);
    D3D11_BUFFER_DESC bd{64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<ID3D11Buffer> buffer;
    ASSERT_EQ(m_device->CreateBuffer(&bd, nullptr, buffer.Out()), S_OK);
    // Shows that the counter moves, without which the zero at the end would prove little.
    EXPECT_GT(kd3d11::LiveGLObjects(), before);
    // Released in the order the plug-in releases: views, swap chain, device,
    // and the context last, still holding its targets.
  }
  m_swapChain.Reset();
  m_device.Reset();
  // The context is still alive and keeps objects in being, although the test's own device
  // reference is gone.
  EXPECT_GT(kd3d11::LiveGLObjects(), 0);
  m_context.Reset();
  // Compared with zero, not with the earlier count, because the device's own objects must be gone
  // too. TearDown resets the same members again, which does nothing on empty ones.
  EXPECT_EQ(kd3d11::LiveGLObjects(), 0);
}

}  // namespace
