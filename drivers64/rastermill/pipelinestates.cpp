// The fixed pipeline state objects.
#include "drivers64/rastermill/pipelinestates.h"

#include <cfloat>

#include "drivers64/rastermill/comref.h"

namespace rastermill {

// Creates and owns a device's fixed rasterizer, depth-stencil, blend and sampler states, and hands
// them out by index. CreateRasterizerStates and CreateFixedStates each replace their own group, so
// the rasterizers can be rebuilt for another multisample setting while the rest stays.
// UseFirstRasterizer needs the rasterizers made first, and records which one is current.
// SetViewport and UnbindPipeline are static and touch only the context they are given.
struct PipelineStates::Objects {
  ComRef<ID3D11RasterizerState> rasterizer[4];
  // Points into the rasterizer array without owning a reference, so it must be cleared whenever
  // those states are released.
  ID3D11RasterizerState* currentRasterizer = nullptr;
  ComRef<ID3D11DepthStencilState> depth[4];
  ComRef<ID3D11BlendState> blend[5];
  ComRef<ID3D11SamplerState> sampler;
};

namespace {

// Less-or-equal lets a surface drawn again at the same depth pass the test. Stencil is off, so its
// masks and operations have no effect.
D3D11_DEPTH_STENCIL_DESC DepthState(bool test, bool write) {
  D3D11_DEPTH_STENCIL_DESC d{};
  d.DepthEnable = test ? TRUE : FALSE;
  d.DepthWriteMask = write ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
  d.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
  d.StencilEnable = FALSE;
  d.StencilReadMask = 0xFF;
  d.StencilWriteMask = 0xFF;
  d.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  d.BackFace = d.FrontFace;
  return d;
}

// Fills target 0 only, which serves all targets because independent blending is off. The factors
// apply to colour alone; the source's alpha replaces the target's. With source alpha and one,
// colour 0.5 at alpha 0.5 over 0.25 gives 0.5.
D3D11_BLEND_DESC BlendState(bool on, D3D11_BLEND source, D3D11_BLEND destination) {
  D3D11_BLEND_DESC d{};
  d.AlphaToCoverageEnable = FALSE;
  d.IndependentBlendEnable = FALSE;
  D3D11_RENDER_TARGET_BLEND_DESC& t = d.RenderTarget[0];
  t.BlendEnable = on ? TRUE : FALSE;
  t.SrcBlend = source;
  t.DestBlend = destination;
  t.BlendOp = D3D11_BLEND_OP_ADD;
  t.SrcBlendAlpha = D3D11_BLEND_ONE;
  t.DestBlendAlpha = D3D11_BLEND_ZERO;
  t.BlendOpAlpha = D3D11_BLEND_OP_ADD;
  t.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  return d;
}

}  // namespace

PipelineStates::PipelineStates() : m_objects(std::make_unique<Objects>()) {}
// Defaulted here, where Objects is complete; the unique_ptr could not delete it from the header.
PipelineStates::~PipelineStates() = default;

// In the index, bit 0 selects front culling and bit 1 the scissor test, so 3 is both. A null
// device only empties the slots. No state is current afterwards until UseFirstRasterizer runs.
void PipelineStates::CreateRasterizerStates(ID3D11Device* device, bool multisample) {
  Objects& o = *m_objects;
  o.currentRasterizer = nullptr;
  static constexpr struct {
    D3D11_CULL_MODE cull;
    bool scissor;
  } kStates[4] = {
      {D3D11_CULL_BACK, false}, {D3D11_CULL_FRONT, false}, {D3D11_CULL_BACK, true}, {D3D11_CULL_FRONT, true}};
  for (int i = 0; i < 4; ++i) {
    o.rasterizer[i].Reset();
    if (!device) continue;
    D3D11_RASTERIZER_DESC d{};
    d.FillMode = D3D11_FILL_SOLID;
    d.CullMode = kStates[i].cull;
    d.FrontCounterClockwise = FALSE;
    d.DepthBias = 0;
    d.DepthBiasClamp = 0;
    d.SlopeScaledDepthBias = 0;
    d.DepthClipEnable = TRUE;
    d.ScissorEnable = kStates[i].scissor ? TRUE : FALSE;
    d.MultisampleEnable = multisample ? TRUE : FALSE;
    d.AntialiasedLineEnable = FALSE;
    device->CreateRasterizerState(&d, o.rasterizer[i].Out());
  }
}

// Looks at the first state only, the one UseFirstRasterizer needs.
bool PipelineStates::HasRasterizerStates() const { return static_cast<bool>(m_objects->rasterizer[0]); }

void PipelineStates::UseFirstRasterizer(ID3D11DeviceContext* context) {
  Objects& o = *m_objects;
  if (!o.rasterizer[0] || !context) return;
  o.currentRasterizer = o.rasterizer[0].Get();
  context->RSSetState(o.currentRasterizer);
}

// Old states are released before the device is tested, so a null device leaves this group empty.
void PipelineStates::CreateFixedStates(ID3D11Device* device) {
  Objects& o = *m_objects;
  for (auto& s : o.depth) s.Reset();
  for (auto& s : o.blend) s.Reset();
  o.sampler.Reset();
  if (!device) return;

  D3D11_SAMPLER_DESC sampler{};
  sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  sampler.MipLODBias = 0;
  sampler.MaxAnisotropy = 1;
  sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
  for (float& c : sampler.BorderColor) c = 1.0f;
  // The full float range leaves every mip level of a texture within reach.
  sampler.MinLOD = -FLT_MAX;
  sampler.MaxLOD = FLT_MAX;
  device->CreateSamplerState(&sampler, o.sampler.Out());

  const D3D11_DEPTH_STENCIL_DESC depth[4] = {DepthState(true, true), DepthState(false, true), DepthState(true, false),
                                             DepthState(false, false)};
  for (int i = 0; i < 4; ++i) device->CreateDepthStencilState(&depth[i], o.depth[i].Out());

  // The order is the index callers pass to Blend, so a new state belongs at the end, with the
  // array sizes and loops raised to match.
  const D3D11_BLEND_DESC blend[5] = {
      BlendState(false, D3D11_BLEND_ONE, D3D11_BLEND_ZERO),
      BlendState(true, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_ONE),
      BlendState(true, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA),
      BlendState(true, D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC_ALPHA),
      BlendState(true, D3D11_BLEND_ONE, D3D11_BLEND_ONE),
  };
  for (int i = 0; i < 5; ++i) device->CreateBlendState(&blend[i], o.blend[i].Out());
}

void PipelineStates::Release() {
  Objects& o = *m_objects;
  o.currentRasterizer = nullptr;
  for (auto& s : o.rasterizer) s.Reset();
  for (auto& s : o.depth) s.Reset();
  for (auto& s : o.blend) s.Reset();
  o.sampler.Reset();
}

// The accessors do not check the index: 0 to 3 for rasterizer and depth-stencil states, 0 to 4 for
// blend states.
ID3D11RasterizerState* PipelineStates::Rasterizer(int i) const { return m_objects->rasterizer[i].Get(); }
ID3D11RasterizerState* PipelineStates::CurrentRasterizer() const { return m_objects->currentRasterizer; }
ID3D11DepthStencilState* PipelineStates::DepthStencil(int i) const { return m_objects->depth[i].Get(); }
ID3D11BlendState* PipelineStates::Blend(int i) const { return m_objects->blend[i].Get(); }
ID3D11SamplerState* PipelineStates::DefaultSampler() const { return m_objects->sampler.Get(); }

// Replaces the whole viewport set, since Direct3D disables viewports not named in the call.
void PipelineStates::SetViewport(ID3D11DeviceContext* context, float x, float y, float width, float height,
                                 float minDepth, float maxDepth) {
  if (!context) return;
  const D3D11_VIEWPORT viewport{x, y, width, height, minDepth, maxDepth};
  context->RSSetViewports(1, &viewport);
}

// The single zero serves as both stride and offset. Slots beyond those named, the render targets
// and the fixed states stay bound.
void PipelineStates::UnbindPipeline(ID3D11DeviceContext* context) {
  if (!context) return;
  ID3D11Buffer* const noBuffer = nullptr;
  const UINT zero = 0;
  context->IASetVertexBuffers(0, 1, &noBuffer, &zero, &zero);
  context->IASetIndexBuffer(nullptr, DXGI_FORMAT_R16_UINT, 0);
  context->VSSetConstantBuffers(0, 1, &noBuffer);
  context->PSSetConstantBuffers(0, 1, &noBuffer);
  ID3D11ShaderResourceView* const noViews[16] = {};
  context->PSSetShaderResources(0, 16, noViews);
  context->VSSetShader(nullptr, nullptr, 0);
  context->PSSetShader(nullptr, nullptr, 0);
}

}  // namespace rastermill
