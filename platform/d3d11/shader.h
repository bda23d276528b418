#pragma once
// Vertex and pixel shaders: each a separable OpenGL program compiled from
// the GLSL in the layer's shader container, so that any vertex shader pairs
// with any pixel shader in the context's program pipeline.
#include <memory>
#include <vector>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/shadercontainer.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

class ShaderProgram {
 public:
  // Compiles and links a container of the stage; E_INVALIDARG with the
  // compiler's log in the layer's log when it does not build. A null out
  // only checks, answering S_FALSE as Direct3D does.
  static HRESULT Create(const std::shared_ptr<DeviceCore>& core, const void* bytecode, SIZE_T length, ShaderStage stage,
                        void** out, const char* call);

  virtual ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  GLuint Program() const { return m_program; }
  ShaderStage Stage() const { return m_stage; }
  const std::vector<ShaderInput>& Inputs() const { return m_inputs; }

 protected:
  ShaderProgram(std::shared_ptr<DeviceCore> core, GLuint program, ShaderContainer&& container);
  const std::shared_ptr<DeviceCore>& Core() const { return m_core; }

 private:
  std::shared_ptr<DeviceCore> m_core;
  GLuint m_program;
  ShaderStage m_stage;
  std::vector<ShaderInput> m_inputs;
};

class VertexShader final : public ComObject<ID3D11VertexShader>, public ShaderProgram {
 public:
  VertexShader(std::shared_ptr<DeviceCore> core, GLuint program, ShaderContainer&& container)
      : ShaderProgram(std::move(core), program, std::move(container)) {}
  HRESULT QueryInterface(REFIID riid, void** out) override;
  void GetDevice(ID3D11Device** out) override { Core()->GetDevice(out); }

 private:
  ~VertexShader() override = default;
};

class PixelShader final : public ComObject<ID3D11PixelShader>, public ShaderProgram {
 public:
  PixelShader(std::shared_ptr<DeviceCore> core, GLuint program, ShaderContainer&& container)
      : ShaderProgram(std::move(core), program, std::move(container)) {}
  HRESULT QueryInterface(REFIID riid, void** out) override;
  void GetDevice(ID3D11Device** out) override { Core()->GetDevice(out); }

 private:
  ~PixelShader() override = default;
};

}  // namespace kd3d11
