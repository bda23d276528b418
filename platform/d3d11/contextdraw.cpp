// The context's input assembler, shader, rasteriser and output-merger
// bindings, and its draws.
#include <limits>

#include "platform/d3d11/context.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/trace.h"

namespace kd3d11 {
namespace {

// A buffer bound where it may serve, else null (logged): Direct3D's debug
// layer refuses the binding the same way.
Buffer* Usable(const char* call, ID3D11Buffer* given, UINT bindFlag) {
  // A null argument gives null without a log line, since that is how a caller unbinds a slot.
  Buffer* buffer = dynamic_cast<Buffer*>(given);
  if (!buffer) return nullptr;
  if (!(buffer->Desc().BindFlags & bindFlag) || buffer->InMemoryOnly()) {
    Log("%s: the buffer was not made for this binding; bound as none", call);
    return nullptr;
  }
  return buffer;
}

// On false, mode is left untouched. Undefined, adjacency and patch topologies all end there.
bool TopologyMode(D3D11_PRIMITIVE_TOPOLOGY topology, GLenum& mode) {
  switch (topology) {
    case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
      mode = GL_POINTS;
      return true;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
      mode = GL_LINES;
      return true;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
      mode = GL_LINE_STRIP;
      return true;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
      mode = GL_TRIANGLES;
      return true;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
      mode = GL_TRIANGLE_STRIP;
      return true;
    default:
      return false;
  }
}

// OpenGL takes counts and first vertices as signed 32-bit values, so 2147483647 is the largest
// UINT that survives the conversion.
constexpr auto kMaxGLInt = static_cast<UINT>(std::numeric_limits<GLint>::max());

}  // namespace

void Context::IASetInputLayout(ID3D11InputLayout* pInputLayout) {
  Trace("IASetInputLayout");
  // The dirty bit is raised only when Set reports a change, so binding the same layout again costs
  // the next draw nothing. The other setters that test Set work alike.
  if (m_draw.inputLayout.Set(dynamic_cast<InputLayout*>(pInputLayout))) m_draw.dirty |= DrawState::kInputLayout;
}

void Context::IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppVertexBuffers,
                                 const UINT* pStrides, const UINT* pOffsets) {
  Trace("IASetVertexBuffers");
  // The first test keeps the subtraction from wrapping, and subtracting avoids the overflow that
  // StartSlot + NumBuffers could have. With 32 slots, start 30 and count 3 fail because 3 is more
  // than 2.
  if (StartSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT ||
      NumBuffers > D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT - StartSlot) {
    Log("IASetVertexBuffers: slots %u to %u do not exist", StartSlot, StartSlot + NumBuffers);
    return;
  }
  for (UINT i = 0; i < NumBuffers; ++i) {
    const UINT slot = StartSlot + i;
    // The slot is valid in Direct3D but beyond what is kept here. Lower slots of the same call are
    // already bound by now and stay so.
    if (slot >= kVertexBufferSlots) {
      Log("IASetVertexBuffers: slots above %u are not offered", kVertexBufferSlots - 1);
      return;
    }
    Buffer* buffer =
        Usable("IASetVertexBuffers", ppVertexBuffers ? ppVertexBuffers[i] : nullptr, D3D11_BIND_VERTEX_BUFFER);
    UINT stride = pStrides ? pStrides[i] : 0;
    UINT offset = pOffsets ? pOffsets[i] : 0;
    if (buffer && (stride > 2048 || offset > kMaxGLInt)) {
      Log("IASetVertexBuffers: stride %u or offset %u out of range; bound as none", stride, offset);
      buffer = nullptr;
    }
    // An empty slot is always stored with zeros, so binding none over none compares equal and
    // raises no dirty bit.
    if (!buffer) stride = offset = 0;
    DrawState::VertexBuffer& vb = m_draw.vertexBuffers[slot];
    // Set must stand first: || stops at the first true operand, so after a stride or offset test
    // it could be skipped and the old buffer would stay bound.
    const bool changed = vb.buffer.Set(buffer) || vb.stride != stride || vb.offset != offset;
    vb.stride = stride;
    vb.offset = offset;
    if (changed) m_draw.dirtyVertexBuffers |= 1u << slot;
  }
}

void Context::IASetIndexBuffer(ID3D11Buffer* pIndexBuffer, DXGI_FORMAT Format, UINT Offset) {
  Trace("IASetIndexBuffer");
  Buffer* buffer = Usable("IASetIndexBuffer", pIndexBuffer, D3D11_BIND_INDEX_BUFFER);
  if (buffer && Format != DXGI_FORMAT_R16_UINT && Format != DXGI_FORMAT_R32_UINT) {
    Log("IASetIndexBuffer: format %d is not an index format; bound as none", static_cast<int>(Format));
    buffer = nullptr;
  }
  // Only the buffer needs a dirty bit. Format and offset are read from m_draw by each
  // DrawIndexedInstanced, which turns them into call arguments.
  if (m_draw.indexBuffer.Set(buffer)) m_draw.dirty |= DrawState::kIndexBuffer;
  m_draw.indexFormat = buffer ? Format : DXGI_FORMAT_UNKNOWN;
  m_draw.indexOffset = buffer ? Offset : 0;
}

void Context::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) {
  Trace("IASetPrimitiveTopology");
  // No dirty bit is needed, as PrepareDraw translates the topology anew for each draw.
  m_draw.topology = Topology;
}

void Context::VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const*, UINT NumClassInstances) {
  Trace("VSSetShader");
  // Class instances are only logged; the shader itself is still bound.
  if (NumClassInstances) Log("VSSetShader: class instances are not offered; ignored");
  if (m_draw.vertexShader.Set(dynamic_cast<VertexShader*>(pVertexShader))) m_draw.dirty |= DrawState::kShaders;
}

void Context::PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const*, UINT NumClassInstances) {
  Trace("PSSetShader");
  if (NumClassInstances) Log("PSSetShader: class instances are not offered; ignored");
  if (m_draw.pixelShader.Set(dynamic_cast<PixelShader*>(pPixelShader))) m_draw.dirty |= DrawState::kShaders;
}

void Context::SetConstantBuffers(const char* call, UINT firstBit, UINT StartSlot, UINT NumBuffers,
                                 ID3D11Buffer* const* ppConstantBuffers) {
  Trace(call);
  if (StartSlot >= D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT ||
      NumBuffers > D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT - StartSlot) {
    Log("%s: slots %u to %u do not exist", call, StartSlot, StartSlot + NumBuffers);
    return;
  }
  // The two stages keep separate slot arrays but share one dirty mask. Slot 2 marks bit 2 for the
  // vertex stage and bit kConstantBufferSlots + 2 for the pixel stage, so both ranges have to fit
  // in the mask.
  auto& slots = firstBit == 0 ? m_draw.vertexConstants : m_draw.pixelConstants;
  for (UINT i = 0; i < NumBuffers; ++i) {
    const UINT slot = StartSlot + i;
    // Ends the call at the first slot not kept here, leaving the lower ones bound.
    if (slot >= kConstantBufferSlots) {
      Log("%s: slots above %u are not offered", call, kConstantBufferSlots - 1);
      return;
    }
    Buffer* buffer = Usable(call, ppConstantBuffers ? ppConstantBuffers[i] : nullptr, D3D11_BIND_CONSTANT_BUFFER);
    if (slots[slot].Set(buffer)) m_draw.dirtyConstants |= 1u << (firstBit + slot);
  }
}

void Context::VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers) {
  SetConstantBuffers("VSSetConstantBuffers", 0, StartSlot, NumBuffers, ppConstantBuffers);
}

void Context::PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers) {
  SetConstantBuffers("PSSetConstantBuffers", kConstantBufferSlots, StartSlot, NumBuffers, ppConstantBuffers);
}

void Context::PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                   ID3D11ShaderResourceView* const* ppShaderResourceViews) {
  Trace("PSSetShaderResources");
  if (StartSlot >= D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT ||
      NumViews > D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT - StartSlot) {
    Log("PSSetShaderResources: slots %u to %u do not exist", StartSlot, StartSlot + NumViews);
    return;
  }
  for (UINT i = 0; i < NumViews; ++i) {
    const UINT stage = StartSlot + i;
    // Direct3D admits far more resource slots than there are stages here; this test also keeps the
    // index and the shift below in range.
    if (stage >= kTextureStages) {
      Log("PSSetShaderResources: slots above %u are not offered", kTextureStages - 1);
      return;
    }
    // A null array, or a null entry in it, unbinds the stage.
    auto* view = dynamic_cast<ShaderResourceView*>(ppShaderResourceViews ? ppShaderResourceViews[i] : nullptr);
    if (m_draw.pixelResources[stage].Set(view)) m_draw.dirtyResources |= 1u << stage;
  }
}

void Context::PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers) {
  Trace("PSSetSamplers");
  // Samplers have no smaller limit of their own in the loop, so pixelSamplers needs a place for
  // each slot this check admits.
  if (StartSlot >= D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT ||
      NumSamplers > D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT - StartSlot) {
    Log("PSSetSamplers: slots %u to %u do not exist", StartSlot, StartSlot + NumSamplers);
    return;
  }
  for (UINT i = 0; i < NumSamplers; ++i) {
    auto* sampler = dynamic_cast<SamplerState*>(ppSamplers ? ppSamplers[i] : nullptr);
    if (m_draw.pixelSamplers[StartSlot + i].Set(sampler)) m_draw.dirtySamplers |= 1u << (StartSlot + i);
  }
}

void Context::RSSetState(ID3D11RasterizerState* pRasterizerState) {
  Trace("RSSetState");
  if (m_draw.rasterizer.Set(dynamic_cast<RasterizerState*>(pRasterizerState))) m_draw.dirty |= DrawState::kRasterizer;
}

void Context::RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) {
  Trace("RSSetViewports");
  // A count of zero is valid with a null pointer; only a nonzero count needs the array.
  if (NumViewports > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE || (NumViewports && !pViewports)) {
    Log("RSSetViewports: %u viewports", NumViewports);
    return;
  }
  m_draw.viewportCount = NumViewports;
  // The full count is kept but only the first viewport is stored. With a count of zero the old
  // rectangle remains, so viewportCount has to be looked at before viewport.
  if (NumViewports) m_draw.viewport = pViewports[0];
  // Viewport, scissor and rasteriser state share this one bit, so changing one has all three
  // treated as changed.
  m_draw.dirty |= DrawState::kRasterizer;
}

void Context::RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects) {
  Trace("RSSetScissorRects");
  if (NumRects > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE || (NumRects && !pRects)) {
    Log("RSSetScissorRects: %u rectangles", NumRects);
    return;
  }
  m_draw.scissorCount = NumRects;
  // As with viewports, only the first rectangle is kept and scissorCount tells whether it applies.
  if (NumRects) m_draw.scissor = pRects[0];
  m_draw.dirty |= DrawState::kRasterizer;
}

void Context::OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4], UINT SampleMask) {
  Trace("OMSetBlendState");
  m_draw.blend.Set(dynamic_cast<BlendState*>(pBlendState));
  // A null factor means 1 in all four channels, as in Direct3D.
  for (int i = 0; i < 4; ++i) m_draw.blendFactor[i] = BlendFactor ? BlendFactor[i] : 1.0f;
  m_draw.sampleMask = SampleMask;
  // Raised without looking at Set's result, because the factor or the sample mask may have changed
  // while the state object did not.
  m_draw.dirty |= DrawState::kBlend;
}

void Context::OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState, UINT StencilRef) {
  Trace("OMSetDepthStencilState");
  m_draw.depthStencil.Set(dynamic_cast<DepthStencilState*>(pDepthStencilState));
  m_draw.stencilRef = StencilRef;
  // Raised each time, since StencilRef can change on its own.
  m_draw.dirty |= DrawState::kDepthStencil;
}

// Runs the checks common to both draws, cheapest first, and then has the pipeline apply the
// recorded state. A false result means the caller must skip its draw call; mode is usable only
// after true.
bool Context::PrepareDraw(const char* call, GLenum& mode) {
  if (FAILED(m_core->RemovedReason()) || !m_pipeline) return false;
  if (!TopologyMode(m_draw.topology, mode)) {
    Log("%s: primitive topology %d is not drawn", call, static_cast<int>(m_draw.topology));
    return false;
  }
  // One bit for each occupied target slot: targets 0 and 2 give 5.
  uint32_t colorTargets = 0;
  for (UINT i = 0; i < kMaxRenderTargets; ++i)
    if (m_targets[i]) colorTargets |= 1u << i;
  return m_pipeline->Apply(m_draw, m_outputFramebuffer, colorTargets, m_depthStencil != nullptr);
}

void Context::DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount, UINT StartVertexLocation,
                            UINT StartInstanceLocation) {
  if (!m_core->Enter("DrawInstanced")) return;
  // Empty draws return before any state is applied, so the dirty bits wait for the next real draw.
  if (VertexCountPerInstance == 0 || InstanceCount == 0) return;
  // StartInstanceLocation is not tested because OpenGL takes the base instance as unsigned.
  if (VertexCountPerInstance > kMaxGLInt || InstanceCount > kMaxGLInt || StartVertexLocation > kMaxGLInt) {
    Log("DrawInstanced: counts beyond what OpenGL draws");
    return;
  }
  GLenum mode = GL_POINTS;
  if (!PrepareDraw("DrawInstanced", mode)) return;
  glDrawArraysInstancedBaseInstance(mode, static_cast<GLint>(StartVertexLocation),
                                    static_cast<GLsizei>(VertexCountPerInstance), static_cast<GLsizei>(InstanceCount),
                                    StartInstanceLocation);
  TakeGLError("DrawInstanced");
}

void Context::DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount, UINT StartIndexLocation,
                                   INT BaseVertexLocation, UINT StartInstanceLocation) {
  if (!m_core->Enter("DrawIndexedInstanced")) return;
  if (IndexCountPerInstance == 0 || InstanceCount == 0) return;
  const Buffer* indices = m_draw.indexBuffer.get();
  if (!indices) {
    Log("DrawIndexedInstanced: no index buffer bound");
    return;
  }
  const bool wide = m_draw.indexFormat == DXGI_FORMAT_R32_UINT;
  const uint64_t size = wide ? 4 : 2;
  // Byte position of the first index, worked out in 64 bits so that large arguments cannot wrap.
  // With offset 4, start 10 and 16-bit indices it is 4 + 10 * 2 = 24.
  const uint64_t first = m_draw.indexOffset + StartIndexLocation * size;
  const uint64_t capacity = indices->Desc().ByteWidth;
  // Indices past the buffer's end are not read (Direct3D reads them as 0).
  uint64_t count = IndexCountPerInstance;
  // Must come before the subtraction below, which is unsigned and would wrap to a huge count.
  if (first >= capacity) return;
  // Trims the draw to the whole indices that remain: in a 100-byte buffer from byte 24, (100 - 24)
  // / 2 leaves 38, so a request for 60 draws 38.
  if (count > (capacity - first) / size) count = (capacity - first) / size;
  // The trimmed count needs no upper test: even the largest ByteWidth holds at most 2147483647
  // 16-bit indices, which fits GLsizei.
  if (count == 0 || InstanceCount > kMaxGLInt) return;
  GLenum mode = GL_POINTS;
  if (!PrepareDraw("DrawIndexedInstanced", mode)) return;
  // Direct3D cuts strips at the largest index value; lists keep it.
  m_core->State().Enable(GLState::kPrimitiveRestart, mode == GL_TRIANGLE_STRIP || mode == GL_LINE_STRIP);
  // With an index buffer bound, OpenGL reads the pointer argument as a byte offset into it, hence
  // the cast of first.
  glDrawElementsInstancedBaseVertexBaseInstance(
      mode, static_cast<GLsizei>(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
      reinterpret_cast<const void*>(static_cast<uintptr_t>(first)), static_cast<GLsizei>(InstanceCount),
      BaseVertexLocation, StartInstanceLocation);
  TakeGLError("DrawIndexedInstanced");
}

}  // namespace kd3d11
