#pragma once
// Render-target, depth-stencil and shader-resource views of textures. A
// target view owns a framebuffer with only itself attached, which its clears
// use; a shader-resource view is an OpenGL texture view when it shows less
// than the whole texture or in another format, else the texture itself.
#include <memory>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/texture.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

// Where a view sits in its texture: a level and a range of layers.
struct ViewRange {
  UINT mostDetailedMip = 0;
  UINT mipLevels = 1;
  UINT firstLayer = 0;
  UINT layerCount = 1;
  bool wholeLayers = true;  // every layer (or depth slice) of the level
};

class RenderTargetView final : public ComObject<ID3D11RenderTargetView> {
 public:
  static HRESULT Create(const std::shared_ptr<DeviceCore>& core, ID3D11Resource* resource,
                        const D3D11_RENDER_TARGET_VIEW_DESC* desc, ID3D11RenderTargetView** out);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  void GetDevice(ID3D11Device** out) override { m_core->GetDevice(out); }
  void GetResource(ID3D11Resource** out) override { HandOut(m_texture->AsResource(), out); }
  void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* out) override {
    if (out) *out = m_desc;
  }

  Texture& Target() const { return *m_texture; }
  const ViewRange& Range() const { return m_range; }
  GLuint Framebuffer() const { return m_framebuffer; }
  const FormatInfo& Format() const { return *m_format; }
  // Attaches this view to a framebuffer's attachment point.
  void AttachTo(GLuint framebuffer, GLenum attachment) const;

 private:
  RenderTargetView(std::shared_ptr<DeviceCore> core, Texture* texture);
  ~RenderTargetView() override;

  std::shared_ptr<DeviceCore> m_core;
  Texture* m_texture;
  D3D11_RENDER_TARGET_VIEW_DESC m_desc{};
  const FormatInfo* m_format = nullptr;
  ViewRange m_range;
  GLuint m_framebuffer = 0;
};

class DepthStencilView final : public ComObject<ID3D11DepthStencilView> {
 public:
  static HRESULT Create(const std::shared_ptr<DeviceCore>& core, ID3D11Resource* resource,
                        const D3D11_DEPTH_STENCIL_VIEW_DESC* desc, ID3D11DepthStencilView** out);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  void GetDevice(ID3D11Device** out) override { m_core->GetDevice(out); }
  void GetResource(ID3D11Resource** out) override { HandOut(m_texture->AsResource(), out); }
  void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* out) override {
    if (out) *out = m_desc;
  }

  Texture& Target() const { return *m_texture; }
  GLuint Framebuffer() const { return m_framebuffer; }
  bool HasStencil() const { return m_format->depth == DepthKind::kDepthStencil; }
  GLenum AttachmentPoint() const { return HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT; }
  void AttachTo(GLuint framebuffer) const;

 private:
  DepthStencilView(std::shared_ptr<DeviceCore> core, Texture* texture);
  ~DepthStencilView() override;

  std::shared_ptr<DeviceCore> m_core;
  Texture* m_texture;
  D3D11_DEPTH_STENCIL_VIEW_DESC m_desc{};
  const FormatInfo* m_format = nullptr;
  ViewRange m_range;
  GLuint m_framebuffer = 0;
};

class ShaderResourceView final : public ComObject<ID3D11ShaderResourceView> {
 public:
  static HRESULT Create(const std::shared_ptr<DeviceCore>& core, ID3D11Resource* resource,
                        const D3D11_SHADER_RESOURCE_VIEW_DESC* desc, ID3D11ShaderResourceView** out);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  void GetDevice(ID3D11Device** out) override { m_core->GetDevice(out); }
  void GetResource(ID3D11Resource** out) override { HandOut(m_texture->AsResource(), out); }
  void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* out) override {
    if (out) *out = m_desc;
  }

  Texture& Target() const { return *m_texture; }
  const ViewRange& Range() const { return m_range; }
  // The OpenGL texture to sample: the view's own or the texture's.
  GLuint Name() const { return m_view ? m_view : m_texture->Name(); }
  GLenum GLTarget() const { return m_target; }

 private:
  ShaderResourceView(std::shared_ptr<DeviceCore> core, Texture* texture);
  ~ShaderResourceView() override;

  std::shared_ptr<DeviceCore> m_core;
  Texture* m_texture;
  D3D11_SHADER_RESOURCE_VIEW_DESC m_desc{};
  ViewRange m_range;
  GLenum m_target = 0;
  GLuint m_view = 0;
};

}  // namespace kd3d11
