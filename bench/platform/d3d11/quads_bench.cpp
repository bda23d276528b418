// 10,000 instanced quads a frame drawn through the Direct3D 11 layer, beside
// the same draws issued in OpenGL directly on a context of their own.
// "time_vs_raw_gl" is layer / OpenGL: what the layer adds to the draws.
//   InstancedQuads: one draw of 10,000 instances, instance data rewritten
//                   each frame through a discarding map.
//   QuadDraws:      10,000 draws of one instance each (start instance i),
//                   the per-draw cost of state checks and the draw call.
// Each frame clears, draws and reads the 256x256 target back, so the
// drawing is finished inside the frame on both sides.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <benchmark/benchmark.h>

// Has to come before the GL headers: glext.h declares the functions themselves, such as
// glCreateBuffers, only when this is defined, and otherwise just their pointer types.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/testhooks.h"
#include "tools/bundlewriter.h"

namespace {

// FillInstances lays these out as 100 columns by 100 rows, which just fills clip space; more quads
// would land beyond its edge.
constexpr UINT kQuads = 10000;
constexpr UINT kSize = 256;

// Corners of -1 to 1 shrink to a quad 0.02 wide, about 2.56 pixels of the 256, which is also the
// grid's spacing, so neighbours meet without overlapping. The inputs carry no locations: RawScene
// binds them by these names, and the layer gets them as semantics.
const char* kVertexGlsl = R"(#version 450
in vec2 a_POSITION;
in vec2 a_TEXCOORD0;
in vec4 a_COLOR;
layout(location = 0) out vec4 v_COLOR0;
void main() {
  gl_Position = vec4(a_POSITION * 0.01 + a_TEXCOORD0, 0.5, 1.0);
  v_COLOR0 = a_COLOR;
}
)";

const char* kPixelGlsl = R"(#version 450
layout(location = 0) in vec4 v_COLOR0;
layout(location = 0) out vec4 o_TARGET;
void main() { o_TARGET = v_COLOR0; }
)";

// 12 bytes, with the colour at offset 8. Both scenes write that offset as a plain number in their
// vertex layouts, so a change here has to be made in both.
struct Instance {
  float x, y;
  uint8_t r, g, b, a;
};

const float kCorners[] = {-1, 1, 1, 1, 1, -1, -1, -1};
// Both triangles run clockwise with y pointing up, which is the front face for both sides;
// reversing the order would get every quad culled.
const uint16_t kIndices[] = {0, 1, 2, 0, 2, 3};

// Writes all kQuads entries and never reads them back, as the memory is mapped for writing only.
// Entry 1234 is column 34, row 12: x = 0.68 - 0.99 = -0.31, y = 0.24 - 0.99 = -0.75, red 1234 mod
// 256 = 210, green 4.
void FillInstances(Instance* out) {
  for (UINT i = 0; i < kQuads; ++i)
    out[i] = {static_cast<float>(i % 100) / 50.0f - 0.99f,
              static_cast<float>(i / 100) / 50.0f - 0.99f,
              static_cast<uint8_t>(i),
              static_cast<uint8_t>(i >> 8),
              128,
              255};
}

// Owns one COM reference and releases it at the end of its scope. The overloaded & hands out the
// bare slot without releasing what it holds, so each one is filled only once, and a copy would
// release the same reference twice.
template <class T>
struct Releaser {
  T* p = nullptr;
  ~Releaser() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// The layer's side: a device, a target and the quad pipeline.
struct LayerScene {
  // Members are destroyed in reverse order, so the device, declared first, is released last.
  Releaser<ID3D11Device> device;
  Releaser<ID3D11DeviceContext> context;
  Releaser<ID3D11Texture2D> target, staging;
  Releaser<ID3D11RenderTargetView> rtv;
  Releaser<ID3D11VertexShader> vs;
  Releaser<ID3D11PixelShader> ps;
  Releaser<ID3D11InputLayout> layout;
  Releaser<ID3D11Buffer> corners, instances, indices;
  Releaser<ID3D11BlendState> blend;
  bool ok = false;

  LayerScene() {
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    if (D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, nullptr,
                          &context) != S_OK)
      return;
    D3D11_TEXTURE2D_DESC td{
        kSize, kSize, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
    device->CreateTexture2D(&td, nullptr, &target);
    // The same description, turned into a texture the CPU can read: a staging texture takes no
    // bind flags and needs read access.
    td.Usage = D3D11_USAGE_STAGING;
    td.BindFlags = 0;
    td.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    device->CreateTexture2D(&td, nullptr, &staging);
    device->CreateRenderTargetView(target.p, nullptr, &rtv);
    shaderbundle::Section s;
    s.source = kVertexGlsl;
    s.inputs = {{"POSITION", 0}, {"TEXCOORD", 0}, {"COLOR", 0}};
    const std::string vsc = shaderbundle::BuildContainer(s);
    // Cleared so that the vertex inputs do not carry over into the pixel shader's section.
    s = {};
    s.stage = shaderbundle::Stage::kPixel;
    s.source = kPixelGlsl;
    const std::string psc = shaderbundle::BuildContainer(s);
    device->CreateVertexShader(vsc.data(), vsc.size(), nullptr, &vs);
    device->CreatePixelShader(psc.data(), psc.size(), nullptr, &ps);
    // Slot 0 advances per vertex and slot 1 once per instance. The UNORM format turns colour bytes
    // 0 to 255 into 0 to 1, as the normalised attribute does in RawScene.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 8, D3D11_INPUT_PER_INSTANCE_DATA, 1}};
    device->CreateInputLayout(elements, 3, vsc.data(), vsc.size(), &layout);
    D3D11_BUFFER_DESC bd{sizeof kCorners, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA init{kCorners, 0, 0};
    device->CreateBuffer(&bd, &init, &corners);
    bd = {sizeof kIndices, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
    init.pSysMem = kIndices;
    device->CreateBuffer(&bd, &init, &indices);
    // Dynamic and CPU-writable, as the discarding map in Frame requires. It starts without data
    // because Frame fills it before drawing.
    bd = {kQuads * sizeof(Instance), D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    device->CreateBuffer(&bd, nullptr, &instances);
    D3D11_BLEND_DESC blendDesc{};
    blendDesc.RenderTarget[0] = {TRUE,
                                 D3D11_BLEND_SRC_ALPHA,
                                 D3D11_BLEND_INV_SRC_ALPHA,
                                 D3D11_BLEND_OP_ADD,
                                 D3D11_BLEND_ONE,
                                 D3D11_BLEND_ZERO,
                                 D3D11_BLEND_OP_ADD,
                                 D3D11_COLOR_WRITE_ENABLE_ALL};
    device->CreateBlendState(&blendDesc, &blend);
    // The creation calls above are not checked one by one: a failed one leaves its pointer null,
    // which shows here before anything is bound.
    ok = target.p && staging.p && rtv.p && vs.p && ps.p && layout.p && corners.p && indices.p && instances.p && blend.p;
    if (!ok) return;
    // All pipeline state is bound once and stays on the context, so a timed frame holds only the
    // clear, the map, the draws and the read-back.
    ID3D11RenderTargetView* targets[] = {rtv.p};
    context->OMSetRenderTargets(1, targets, nullptr);
    const D3D11_VIEWPORT vp{0, 0, kSize, kSize, 0, 1};
    context->RSSetViewports(1, &vp);
    context->VSSetShader(vs.p, nullptr, 0);
    context->PSSetShader(ps.p, nullptr, 0);
    context->IASetInputLayout(layout.p);
    ID3D11Buffer* vbs[] = {corners.p, instances.p};
    const UINT strides[] = {8, sizeof(Instance)}, offsets[] = {0, 0};
    context->IASetVertexBuffers(0, 2, vbs, strides, offsets);
    context->IASetIndexBuffer(indices.p, DXGI_FORMAT_R16_UINT, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->OMSetBlendState(blend.p, nullptr, 0xffffffff);
  }

  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize * 4);

  void Frame(bool oneDraw) {
    const FLOAT black[4] = {0, 0, 0, 1};
    context->ClearRenderTargetView(rtv.p, black);
    D3D11_MAPPED_SUBRESOURCE m{};
    if (context->Map(instances.p, 0, D3D11_MAP_WRITE_DISCARD, 0, &m) == S_OK) {
      FillInstances(static_cast<Instance*>(m.pData));
      context->Unmap(instances.p, 0);
    }
    // Both ways draw the same picture. With one instance per draw, the start instance i makes slot
    // 1 fetch entry i; without it every draw would repeat entry 0.
    if (oneDraw)
      context->DrawIndexedInstanced(6, kQuads, 0, 0, 0);
    else
      for (UINT i = 0; i < kQuads; ++i) context->DrawIndexedInstanced(6, 1, 0, 0, i);
    // The target itself cannot be mapped, so it is copied to the staging texture. Mapping that for
    // reading waits for the drawing, which puts the draws' cost inside the frame.
    context->CopyResource(staging.p, target.p);
    if (context->Map(staging.p, 0, D3D11_MAP_READ, 0, &m) == S_OK) {
      // Copied row by row because RowPitch may be larger than the 1024 bytes of pixels in a row;
      // the result is packed tightly, like RawScene's.
      for (UINT y = 0; y < kSize; ++y)
        std::memcpy(pixels.data() + y * kSize * 4, static_cast<const uint8_t*>(m.pData) + y * m.RowPitch, kSize * 4);
      context->Unmap(staging.p, 0);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
};

// Returns a compiled shader object, not a program. Compile errors are not looked at here; they
// surface as a failed link, which RawScene checks.
GLuint Program(GLenum type, const char* glsl) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &glsl, nullptr);
  glCompileShader(shader);
  return shader;
}

// The same draws on an OpenGL context of their own.
struct RawScene {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  // The buffers are, in order, corners, indices and instances.
  GLuint program = 0, vao = 0, buffers[3] = {}, texture = 0, framebuffer = 0;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize * 4);
  bool ok = false;

  RawScene() {
    // The same display as the layer's, so it is never terminated here.
    display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // The API has to be bound before the context is created, since EGL otherwise creates an OpenGL
    // ES context.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return;
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !MakeCurrent()) return;
    // Takes on Direct3D's conventions, with row 0 at the top and clip depth from 0 to 1. Without
    // the upper-left origin the picture would come out upside down beside the layer's.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    program = glCreateProgram();
    const GLuint vs = Program(GL_VERTEX_SHADER, kVertexGlsl), fs = Program(GL_FRAGMENT_SHADER, kPixelGlsl);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Locations take effect only at the link, so they are set before it; they are the attribute
    // indices of the loop below.
    glBindAttribLocation(program, 0, "a_POSITION");
    glBindAttribLocation(program, 1, "a_TEXCOORD0");
    glBindAttribLocation(program, 2, "a_COLOR");
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glCreateBuffers(3, buffers);
    glNamedBufferStorage(buffers[0], sizeof kCorners, kCorners, 0);
    glNamedBufferStorage(buffers[1], sizeof kIndices, kIndices, 0);
    // The storage is immutable, so the write bit must be given now for Frame to be able to map it.
    glNamedBufferStorage(buffers[2], kQuads * sizeof(Instance), nullptr, GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, 8);
    glVertexArrayVertexBuffer(vao, 1, buffers[2], 0, sizeof(Instance));
    glVertexArrayBindingDivisor(vao, 1, 1);
    glVertexArrayElementBuffer(vao, buffers[1]);
    const GLint sizes[] = {2, 2, 4};
    const GLenum types[] = {GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE};
    const GLuint offsets[] = {0, 0, 8}, bindings[] = {0, 1, 1};
    // Attribute 0 reads the corners, 1 and 2 the instance buffer; only the colour (i == 2) is
    // normalised.
    for (GLuint i = 0; i < 3; ++i) {
      glEnableVertexArrayAttrib(vao, i);
      glVertexArrayAttribFormat(vao, i, sizes[i], types[i], i == 2, offsets[i]);
      glVertexArrayAttribBinding(vao, i, bindings[i]);
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, kSize, kSize);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kSize, kSize);
    glUseProgram(program);
    glBindVertexArray(vao);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    // The layer side sets no rasteriser state, so Direct3D's default holds there: clockwise is
    // front and back faces are culled. These two lines give OpenGL the same.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // OpenGL keeps an error until it is asked for, so this one query covers the calls made on this
    // context above.
    ok = linked && glGetError() == GL_NO_ERROR;
  }

  // The names belong to this context, so they are deleted only while it is current. It is then
  // unbound, because EGL puts off destroying a context that is still current.
  ~RawScene() {
    if (context == EGL_NO_CONTEXT) return;
    if (MakeCurrent()) {
      glDeleteFramebuffers(1, &framebuffer);
      glDeleteTextures(1, &texture);
      glDeleteVertexArrays(1, &vao);
      glDeleteBuffers(3, buffers);
      glDeleteProgram(program);
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, context);
  }

  // Skips the EGL call when the context is already current. Frame asks each time, as the layer's
  // frames run in between.
  bool MakeCurrent() {
    return eglGetCurrentContext() == context ||
           eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
  }

  void Frame(bool oneDraw) {
    MakeCurrent();
    const GLfloat black[4] = {0, 0, 0, 1};
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, black);
    // Invalidating the buffer is the counterpart of the layer's discarding map: the old contents
    // are given up, so there is no need to wait for draws still using them.
    void* p = glMapNamedBufferRange(buffers[2], 0, kQuads * sizeof(Instance),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (p) {
      FillInstances(static_cast<Instance*>(p));
      glUnmapNamedBuffer(buffers[2]);
    }
    if (oneDraw)
      glDrawElementsInstancedBaseVertexBaseInstance(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, kQuads, 0, 0);
    else
      for (UINT i = 0; i < kQuads; ++i)
        glDrawElementsInstancedBaseVertexBaseInstance(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, 1, 0, i);
    // Reading into client memory returns only once the draws are done, so their cost falls inside
    // the frame here too.
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()), pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
};

void Quads(benchmark::State& state, bool oneDraw) {
  LayerScene layer;
  if (!layer.ok) {
    state.SkipWithError("no OpenGL 4.5 device for the layer");
    return;
  }
  RawScene raw;
  if (!raw.ok) {
    state.SkipWithError("no OpenGL 4.5 context for the reference");
    return;
  }
  // The same draws: the same picture, and not an empty one.
  layer.Frame(oneDraw);
  raw.Frame(oneDraw);
  if (layer.pixels != raw.pixels ||
      std::all_of(raw.pixels.begin(), raw.pixels.end(), [&](uint8_t b) { return b == raw.pixels[3]; })) {
    state.SkipWithError("the layer and OpenGL drew different pictures");
    return;
  }
  // Frames alternate between the two, so that a change in the machine's
  // load falls on both alike; the reported time is the layer's. Times are
  // the process's CPU time: the software rasteriser draws on threads of its
  // own, which the calling thread's time would miss.
  const double ratio = kesbench::AlternateCallsOnProcessCpu(
      state, [&] { layer.Frame(oneDraw); }, [&] { raw.Frame(oneDraw); });
  // Left out when no positive ratio came back, rather than reported as a meaningless figure.
  if (ratio > 0) state.counters["time_vs_raw_gl"] = ratio;
  // Items are quads, not draw calls, so the rates of the two benchmarks can be compared although
  // one issues a single draw a frame and the other 10,000.
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void InstancedQuads(benchmark::State& state) { Quads(state, true); }
void QuadDraws(benchmark::State& state) { Quads(state, false); }

// With manual time the library reports the times handed to it instead of its own clock; nothing
// here hands them over, so that falls to the alternating helper.
BENCHMARK(InstancedQuads)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(QuadDraws)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
