#pragma once
// The fixed pipeline state objects of a device: four rasterizer states (cull
// back, cull front, and the two with the scissor test), four depth-stencil
// states (test and writes; writes only; test only; neither), five blend
// states (opaque, additive by alpha, alpha, premultiplied alpha, additive)
// and the default sampler; and the pipeline calls the device objects make
// (viewport, unbinding).
#include <memory>

#include "platform/d3d11/d3d11.h"

namespace rastermill {

class PipelineStates {
 public:
  PipelineStates();
  ~PipelineStates();
  PipelineStates(const PipelineStates&) = delete;
  PipelineStates& operator=(const PipelineStates&) = delete;

  // The four rasterizer states anew; multisampling on when the back buffer
  // has more than one sample. Creation results are not tested: a state
  // that cannot be made stays empty.
  void CreateRasterizerStates(ID3D11Device* device, bool multisample);
  bool HasRasterizerStates() const;
  // Makes the first rasterizer state current and sets it.
  void UseFirstRasterizer(ID3D11DeviceContext* context);
  // The depth-stencil and blend states and the default sampler.
  void CreateFixedStates(ID3D11Device* device);
  // Releases every state (the device may then go).
  void Release();

  // The states, in the order above; null when not made.
  ID3D11RasterizerState* Rasterizer(int i) const;
  ID3D11RasterizerState* CurrentRasterizer() const;
  ID3D11DepthStencilState* DepthStencil(int i) const;
  ID3D11BlendState* Blend(int i) const;
  ID3D11SamplerState* DefaultSampler() const;

  // Sets the viewport on the context.
  static void SetViewport(ID3D11DeviceContext* context, float x, float y, float width, float height, float minDepth,
                          float maxDepth);
  // Unbinds vertex buffer 0, the index buffer, constant buffer 0 of both
  // stages, the sixteen pixel shader resources and the shaders.
  static void UnbindPipeline(ID3D11DeviceContext* context);

 private:
  struct Objects;
  std::unique_ptr<Objects> m_objects;
};

}  // namespace rastermill
