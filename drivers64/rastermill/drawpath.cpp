// The one draw path of the driver: streams, topology, programs, constants,
// states and the draw call, each context call made only when what it sets
// differs from what the context has.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {

// Draws what the last appends put into the streams; count is in indices when the draw is indexed,
// else in vertices. The input side is set here, then BindEffectsAndDraw sets shaders and states
// and makes the call, so an early return there leaves the streams bound with nothing drawn.
void CDirectX::DrawStreams(DynamicBuffer* vs, DynamicBuffer* is, GKPrimitive* p, D3D11_PRIMITIVE_TOPOLOGY topology,
                           int32_t count, int32_t instances) {
  // Negative instance counts would become huge unsigned ones.
  if (count <= 0 || instances <= 0 || !m_d3dDevice || !m_context || !vs || !p) return;
  ID3D11DeviceContext* context = m_context.Get();
  // The material is applied only while neither effect is bound. Screen-space primitives skip it
  // too, unless option26 is set.
  if ((m_settings.option26 || !(p->type & (kPrimScreenSpace | kPrimScreenSpace2))) && !m_boundVertexEffect &&
      !m_boundPixelEffect)
    SetMaterialParameters(m_material, p, vs);

  if (m_bound.vertexBuffer.Change(vs->Buffer())) {
    ID3D11Buffer* buffer = vs->Buffer();
    const UINT stride = vs->Stride();
    // The offset stays 0 because the draw call carries the first vertex, so successive appends to
    // one ring need no new binding.
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  }
  // BindEffectsAndDraw repeats this test to choose the draw call; the two must agree, or an
  // indexed draw would run with a stale index buffer.
  const bool indexed =
      is && (topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST || p->Kind() == kPrimIndexedTriangleStrip);
  if (indexed && m_bound.indexBuffer.Change(is->Buffer()))
    context->IASetIndexBuffer(is->Buffer(), is->Stride() == 2 ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT, 0);
  if (m_bound.topology.Change(topology)) context->IASetPrimitiveTopology(topology);
  BindEffectsAndDraw(vs, is, p, topology, count, instances);
}

void CDirectX::BindEffectsAndDraw(DynamicBuffer* vs, DynamicBuffer* is, GKPrimitive* p,
                                  D3D11_PRIMITIVE_TOPOLOGY topology, int32_t count, int32_t instances) {
  D3DEffect* ve = m_boundVertexEffect;
  D3DEffect* pe = m_boundPixelEffect;
  // A depth-only draw needs a pixel effect with its shader here too. Returning before the counters
  // keeps skipped draws out of them.
  if (!ve || !ve->VertexShader() || !pe || !pe->PixelShader()) return;
  ID3D11DeviceContext* context = m_context.Get();

  ID3D11InputLayout* layout =
      ve->GetInputLayout(m_d3dDevice.Get(), static_cast<int32_t>(vs->VertexFormat()), vs->Elements());
  if (m_bound.inputLayout.Change(layout)) context->IASetInputLayout(layout);

  // The constant buffers go with the shader: the effect's own in slot 0
  // and, when it names one, its extra buffer in slot 1.
  const auto buffers = [](D3DEffect* e, ID3D11Buffer*(&out)[2]) -> UINT {
    out[0] = e->ConstantBuffer();
    auto* extra = static_cast<dxCB*>(e->ExtraBuffer());
    out[1] = extra ? extra->Record().Buffer() : nullptr;
    return extra ? 2 : 1;
  };
  // Uploaded outside the shader check, since values can change between two draws with the same
  // shader; the buffer object stays the same, so its binding holds.
  ve->UploadConstants(context);
  if (m_bound.vertexShader.Change(ve->VertexShader())) {
    ID3D11Buffer* constants[2];
    const UINT n = buffers(ve, constants);
    context->VSSetConstantBuffers(0, n, constants);
    context->VSSetShader(ve->VertexShader(), nullptr, 0);
  }
  if (m_settings.targetMode != 1) {
    pe->UploadConstants(context);
    if (m_bound.pixelShader.Change(pe->PixelShader())) {
      ID3D11Buffer* constants[2];
      const UINT n = buffers(pe, constants);
      context->PSSetConstantBuffers(0, n, constants);
      context->PSSetShader(pe->PixelShader(), nullptr, 0);
    }
  } else if (!m_bound.pixelShader.Known() || m_bound.pixelShader.Value()) {
    // Depth only: no pixel shader runs.
    m_bound.pixelShader.Change(nullptr);
    // The recorded null spares later depth-only draws this call and makes the next real pixel
    // shader count as a change.
    context->PSSetShader(nullptr, nullptr, 0);
  }

  const auto n = static_cast<uint32_t>(instances);
  m_primitives += n;
  m_vertices += static_cast<uint32_t>(p->count) * n;
  if (ID3D11RasterizerState* state = m_states.Rasterizer(m_chosenRasterizer); m_bound.rasterizer.Change(state))
    context->RSSetState(state);
  if (ID3D11DepthStencilState* state = m_states.DepthStencil(m_chosenDepthStencil); m_bound.depthStencil.Change(state))
    context->OMSetDepthStencilState(state, 0);
  if (ID3D11BlendState* state = m_states.Blend(m_chosenBlend); m_bound.blend.Change(state))
    context->OMSetBlendState(state, nullptr, 0xffffffffu);
  ++m_drawCalls;
  const auto c = static_cast<uint32_t>(count);
  if (is && (topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST || p->Kind() == kPrimIndexedTriangleStrip)) {
    // A list of 36 indices in 2 instances adds 36 / 3 * 2 = 24 triangles.
    m_triangles += (topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ? c / 3 : c) * n;
    // Indices count from the start of the vertex append: with a vertex lock start of 100, index 3
    // reads vertex 103.
    context->DrawIndexedInstanced(c, n, is->LockStart(), static_cast<INT>(vs->LockStart()), 0);
  } else {
    m_triangles += c * n;
    context->DrawInstanced(c, n, vs->LockStart(), 0);
  }
}

}  // namespace rastermill
