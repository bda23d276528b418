#include "platform/d3d11/drawpipeline.h"

#include <algorithm>

#include "platform/d3d11/log.h"
#include "platform/d3d11/trace.h"

namespace kd3d11 {
namespace {

// A single-level render target is drawn back flat: the frame target shown
// scaled in the window, the glow and blur targets over the frame, a sky-box
// face magnified. A footprint as long as it is wide calls for one bilinear
// probe of the one level, all that anisotropic filtering takes there on a
// graphics card; a software rasteriser's anisotropic path filters the
// footprint's area instead, at several times the cost (the frame target's
// draw into the window was over half of a frame) and a little softer.
// Textures with a mip chain, and single-level images, keep what their
// sampler asks.
bool FlatlySampled(const ShaderResourceView* view) {
  if (!view || view->GLTarget() != GL_TEXTURE_2D) return false;
  const TextureDesc& t = view->Target().Desc();
  return t.mipLevels == 1 && (t.bindFlags & D3D11_BIND_RENDER_TARGET);
}

}  // namespace

DrawPipeline::DrawPipeline(std::shared_ptr<DeviceCore> core) : m_core(std::move(core)) {
  m_vertexArray = CreateGLVertexArray();
  m_pipeline = CreateGLProgramPipeline();
  m_defaultSampler = SamplerState::CreateDefault(*m_core);
  TakeGLError("context set-up");
}

DrawPipeline::~DrawPipeline() {
  m_core->Delete(GLKind::kVertexArray, m_vertexArray);
  m_core->Delete(GLKind::kProgramPipeline, m_pipeline);
  m_core->Delete(GLKind::kSampler, m_defaultSampler);
}

bool DrawPipeline::Apply(DrawState& s, GLuint outputFramebuffer, uint32_t colorTargets, bool hasDepthStencil) {
  const bool hasTargets = colorTargets != 0 || hasDepthStencil;
  if (!s.vertexShader.get()) {
    if (!m_warnedNoShader) Log("draw without a vertex shader: nothing is drawn");
    m_warnedNoShader = true;
    return false;
  }
  if (!hasTargets) {
    if (!m_warnedNoTarget) Log("draw without a render target or depth-stencil view: nothing is drawn");
    m_warnedNoTarget = true;
    return false;
  }
  GLState& gl = m_core->State();
  if (gl.Generation() != m_generation) {
    // Something issued OpenGL calls behind the cache: bind everything again.
    m_generation = gl.Generation();
    m_vertexArrayKnown = false;
    s.MarkAllDirty();
  }
  gl.DrawFramebuffer(outputFramebuffer);
  gl.VertexArray(m_vertexArray);
  gl.ProgramPipeline(m_pipeline);
  if (s.dirty & DrawState::kShaders) ApplyShaders(s);
  // Which attributes read arrays depends on the layout and on which slots
  // hold a buffer.
  if ((s.dirty & DrawState::kInputLayout) || s.dirtyVertexBuffers) ApplyInputLayout(s);
  if (s.dirtyVertexBuffers) ApplyVertexBuffers(s);
  if (s.dirty & DrawState::kIndexBuffer) ApplyIndexBuffer(s);
  ApplyBindings(s);
  ApplyFixedFunction(s, colorTargets);
  s.dirty = s.dirtyVertexBuffers = s.dirtyConstants = s.dirtyResources = s.dirtySamplers = 0;
  return true;
}

void DrawPipeline::ApplyShaders(const DrawState& s) {
  Trace("glUseProgramStages");
  glUseProgramStages(m_pipeline, GL_VERTEX_SHADER_BIT, s.vertexShader.get() ? s.vertexShader.get()->Program() : 0);
  glUseProgramStages(m_pipeline, GL_FRAGMENT_SHADER_BIT, s.pixelShader.get() ? s.pixelShader.get()->Program() : 0);
}

void DrawPipeline::ApplyInputLayout(const DrawState& s) {
  const InputLayout* layout = s.inputLayout.get();
  uint32_t wanted = 0;
  if (layout) {
    for (const VertexAttribute& a : layout->Attributes()) {
      // An attribute whose slot holds no buffer reads a constant instead, as
      // Direct3D reads zeros (OpenGL refuses to draw from an empty binding).
      if (a.location >= kLocations || !s.vertexBuffers[a.slot].buffer.get()) continue;
      wanted |= 1u << a.location;
      VertexAttribute& applied = m_attributes[a.location];
      if (m_vertexArrayKnown && (m_enabledLocations & (1u << a.location)) && applied == a) continue;
      Trace("glVertexArrayAttribFormat");
      glVertexArrayAttribFormat(m_vertexArray, a.location, a.size, a.type, a.normalized ? GL_TRUE : GL_FALSE, a.offset);
      glVertexArrayAttribBinding(m_vertexArray, a.location, a.slot);
      applied = a;
    }
  }
  for (GLuint location = 0; location < kLocations; ++location) {
    const uint32_t bit = 1u << location;
    const bool on = wanted & bit;
    if (m_vertexArrayKnown && on == static_cast<bool>(m_enabledLocations & bit)) continue;
    Trace(on ? "glEnableVertexArrayAttrib" : "glDisableVertexArrayAttrib");
    if (on)
      glEnableVertexArrayAttrib(m_vertexArray, location);
    else
      glDisableVertexArrayAttrib(m_vertexArray, location);
  }
  m_enabledLocations = wanted;
  for (UINT slot = 0; slot < kVertexBufferSlots; ++slot) {
    const GLuint divisor = layout ? layout->Divisors()[slot] : 0;
    if (m_vertexArrayKnown && m_divisors[slot] == divisor) continue;
    Trace("glVertexArrayBindingDivisor");
    glVertexArrayBindingDivisor(m_vertexArray, slot, divisor);
    m_divisors[slot] = divisor;
  }
  m_vertexArrayKnown = true;
}

void DrawPipeline::ApplyVertexBuffers(const DrawState& s) {
  for (UINT slot = 0; slot < kVertexBufferSlots; ++slot) {
    if (!(s.dirtyVertexBuffers & (1u << slot))) continue;
    const DrawState::VertexBuffer& vb = s.vertexBuffers[slot];
    const GLuint name = vb.buffer.get() ? vb.buffer.get()->Name() : 0;
    Trace("glVertexArrayVertexBuffer");
    glVertexArrayVertexBuffer(m_vertexArray, slot, name, name ? vb.offset : 0, static_cast<GLsizei>(vb.stride));
  }
}

void DrawPipeline::ApplyIndexBuffer(const DrawState& s) {
  Trace("glVertexArrayElementBuffer");
  glVertexArrayElementBuffer(m_vertexArray, s.indexBuffer.get() ? s.indexBuffer.get()->Name() : 0);
}

void DrawPipeline::ApplyBindings(const DrawState& s) {
  if (s.dirtyConstants) {
    for (UINT i = 0; i < 2 * kConstantBufferSlots; ++i) {
      if (!(s.dirtyConstants & (1u << i))) continue;
      const Buffer* b =
          i < kConstantBufferSlots ? s.vertexConstants[i].get() : s.pixelConstants[i - kConstantBufferSlots].get();
      Trace("glBindBufferBase");
      glBindBufferBase(GL_UNIFORM_BUFFER, i, b ? b->Name() : 0);
    }
  }
  for (UINT stage = 0; stage < kTextureStages; ++stage) {
    const uint32_t bit = 1u << stage;
    const ShaderResourceView* view = s.pixelResources[stage].get();
    if (s.dirtyResources & bit) {
      Trace("glBindTextureUnit");
      glBindTextureUnit(stage, view ? view->Name() : 0);
    }
    // Which of a sampler's two objects applies depends on the texture too.
    if ((s.dirtySamplers | s.dirtyResources) & bit) {
      const SamplerState* sampler = s.pixelSamplers[stage].get();
      const GLuint name = !sampler ? m_defaultSampler : FlatlySampled(view) ? sampler->FlatName() : sampler->Name();
      Trace("glBindSampler");
      glBindSampler(stage, name);
    }
  }
}

void DrawPipeline::ApplyFixedFunction(const DrawState& s, uint32_t colorTargets) {
  GLState& gl = m_core->State();
  const bool stale = !m_fixedKnown || gl.Revision() != m_fixedRevision;
  if (stale || (s.dirty & DrawState::kRasterizer)) ApplyRasterizer(s);
  if (stale || (s.dirty & DrawState::kDepthStencil)) ApplyDepthStencil(s);
  if (stale || (s.dirty & DrawState::kBlend) || colorTargets != m_blendTargets) ApplyBlend(s, colorTargets);
  m_fixedRevision = gl.Revision();
  m_fixedKnown = true;
}

void DrawPipeline::ApplyRasterizer(const DrawState& s) {
  GLState& gl = m_core->State();
  const GLRasterizerSetup& r = s.rasterizer.get() ? s.rasterizer.get()->GL() : DefaultRasterizer();
  gl.Enable(GLState::kCullFace, r.cull);
  if (r.cull) gl.CullFace(r.cullFace);
  gl.FrontFace(r.frontFace);
  gl.PolygonMode(r.polygonMode);
  gl.Enable(GLState::kPolygonOffsetFill, r.offset);
  gl.Enable(GLState::kPolygonOffsetLine, r.offset);
  if (r.offset) gl.PolygonOffset(r.offsetFactor, r.offsetUnits);
  gl.Enable(GLState::kDepthClamp, r.depthClamp);
  // From feature level 10.1 the flag only chooses how lines are smoothed;
  // triangles on a multisampled target are always multisampled.
  gl.Enable(GLState::kMultisample, r.multisample || m_core->FeatureLevel() >= D3D_FEATURE_LEVEL_10_1);
  gl.ScissorTest(r.scissor);
  if (r.scissor) {
    const D3D11_RECT& rect = s.scissorCount ? s.scissor : D3D11_RECT{0, 0, 0, 0};
    gl.Scissor(rect.left, rect.top, std::max(rect.right - rect.left, 0), std::max(rect.bottom - rect.top, 0));
  }
  const D3D11_VIEWPORT& v = s.viewportCount ? s.viewport : D3D11_VIEWPORT{0, 0, 0, 0, 0, 1};
  gl.Viewport(v.TopLeftX, v.TopLeftY, std::max(v.Width, 0.0f), std::max(v.Height, 0.0f));
  gl.DepthRange(std::clamp(v.MinDepth, 0.0f, 1.0f), std::clamp(v.MaxDepth, 0.0f, 1.0f));
}

void DrawPipeline::ApplyDepthStencil(const DrawState& s) {
  GLState& gl = m_core->State();
  const GLDepthStencilSetup& d = s.depthStencil.get() ? s.depthStencil.get()->GL() : DefaultDepthStencil();
  gl.Enable(GLState::kDepthTest, d.depthTest);
  if (d.depthTest) {
    gl.DepthFunc(d.depthFunc);
    gl.DepthMask(d.depthWrite);
  }
  gl.Enable(GLState::kStencilTest, d.stencilTest);
  if (d.stencilTest) {
    gl.Stencil(d.front, d.back, static_cast<GLint>(s.stencilRef & 0xFF), d.readMask);
    gl.StencilMask(d.writeMask);
  }
}

void DrawPipeline::ApplyBlend(const DrawState& s, uint32_t colorTargets) {
  GLState& gl = m_core->State();
  const GLBlendSetup& b = s.blend.get() ? s.blend.get()->GL() : DefaultBlend();
  gl.Enable(GLState::kAlphaToCoverage, b.alphaToCoverage);
  bool usesFactor = false;
  for (UINT i = 0; i < GLState::kMaxDrawBuffers; ++i) {
    if (!(colorTargets & (1u << i))) continue;
    const GLBlend& e = b.blend[i];
    gl.Blend(i, e);
    const UINT8 m = b.writeMask[i];
    gl.ColorMask(i, m & D3D11_COLOR_WRITE_ENABLE_RED, m & D3D11_COLOR_WRITE_ENABLE_GREEN,
                 m & D3D11_COLOR_WRITE_ENABLE_BLUE, m & D3D11_COLOR_WRITE_ENABLE_ALPHA);
    auto constant = [](GLenum f) { return f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR; };
    usesFactor =
        usesFactor ||
        (e.enable && (constant(e.srcRGB) || constant(e.dstRGB) || constant(e.srcAlpha) || constant(e.dstAlpha)));
  }
  if (usesFactor) gl.BlendColor(s.blendFactor);
  const bool masked = s.sampleMask != D3D11_DEFAULT_SAMPLE_MASK;
  gl.Enable(GLState::kSampleMask, masked);
  if (masked) gl.SampleMask(s.sampleMask);
  m_blendTargets = colorTargets;
}

}  // namespace kd3d11
