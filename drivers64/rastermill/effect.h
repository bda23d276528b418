#pragma once
// D3DEffect: one compiled vertex or pixel shader of a bundle section with
// its named parameters. Setters write into a CPU copy of the shader's one
// constant buffer and mark it dirty; a draw uploads the copy (one discard
// map of the whole buffer, only when something changed) and asks for the
// input layout that joins the vertex shader to a vertex format.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "drivers64/rastermill/comref.h"
#include "drivers64/rastermill/shadersection.h"
#include "include/gkglbuffers.h"
#include "platform/d3d11/d3d11.h"

class GKvfslibFuncsIF;

namespace rastermill {

// A named parameter: its byte offset in the constant buffer, or the texture
// stage of a texture.
struct EffectParameter {
  std::string name;
  int32_t value = 0;
};

// What a section body says of its shader's constants.
struct EffectLayout {
  // The body held the whole description (and the parameter count).
  bool described = false;
  D3D11_BUFFER_DESC desc{};
  // In the order of the section; a name given again keeps its first value.
  std::vector<EffectParameter> parameters;
};

class D3DEffect final : public GKGLEffect {
 public:
  // The largest constant buffer a shader can have (4096 registers).
  static constexpr uint32_t kMaxConstantBytes = 65536;
  static constexpr size_t kMaxNameLength = 255;

  // Takes the shader and a reference of the section, then reads the layout
  // and makes the constant buffer.
  D3DEffect(ComRef<ID3D11VertexShader> shader, ID3D11Device* device, std::shared_ptr<ShaderSection> section);
  D3DEffect(ComRef<ID3D11PixelShader> shader, ID3D11Device* device, std::shared_ptr<ShaderSection> section);
  ~D3DEffect() override;
  D3DEffect(const D3DEffect&) = delete;
  D3DEffect& operator=(const D3DEffect&) = delete;

  // ---- GKGLEffect
  int32_t SetValue(const GKGLEffectHandle* handle, const void* data, uint32_t size, GKGL* gl, int32_t element) override;
  int32_t SetValueArray(const GKGLEffectHandle* handle, const void* data, uint32_t size, GKGL* gl,
                        int32_t element) override;
  int32_t SetFloat4(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) override;
  int32_t SetFloat3(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) override;
  int32_t SetFloat2(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) override;
  int32_t SetFloat(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) override;
  int32_t SetMatrix(const GKGLEffectHandle* handle, const Matrix4* value, GKGL* gl, int32_t element) override;
  int32_t SetTexture(const GKGLEffectHandle* handle, GKGLTexture* texture, int32_t value, GKGL* gl) override;
  int32_t SelectPass(const GKGLEffectHandle* handle, GKGLCB* value, GKGL* gl) override;
  int32_t GetParameterByName(const char* name, GKGLEffectHandle* out) override;
  void Reserved11(GKGLEffectHandle* out) override;
  bool IsValidHandle(const GKGLEffectHandle* handle, GKGL* gl) override;

  // Reads a section body through the host's memory files: the 24-byte
  // buffer description, the parameter count and the parameters. Reading
  // stops at the end of the body and at a name longer than 255 bytes; a
  // body without the description and the count gives nothing.
  static EffectLayout ReadLayout(GKvfslibFuncsIF* vfs, const uint8_t* body, size_t length);

  // Copies the constants to the GPU when they changed since the last upload.
  void UploadConstants(ID3D11DeviceContext* context);
  // The input layout of this vertex shader for a vertex format: the element
  // list (up to 16, ending at the first without a semantic name) is made
  // into a layout once per format code; null when the device refuses it,
  // which is tried again at the next request.
  ID3D11InputLayout* GetInputLayout(ID3D11Device* device, int32_t vertexFormat,
                                    const D3D11_INPUT_ELEMENT_DESC* elements);
  // Releases the shader object (the driver does when freeing the effect's
  // pair or the device objects).
  void ReleaseShaders();
  // Frees everything but the shader objects.
  void ReleaseResources();

  ID3D11VertexShader* VertexShader() const { return m_vertexShader.Get(); }
  ID3D11PixelShader* PixelShader() const { return m_pixelShader.Get(); }
  ID3D11Buffer* ConstantBuffer() const { return m_constantBuffer.Get(); }
  const D3D11_BUFFER_DESC& ConstantBufferDesc() const { return m_desc; }
  // The buffer SelectPass set beside the effect's own (slot 1), or null.
  GKGLCB* ExtraBuffer() const { return m_extraBuffer; }
  const uint8_t* Constants() const { return m_constants.get(); }
  bool Dirty() const { return m_dirty != 0; }
  const std::vector<EffectParameter>& Parameters() const { return m_parameters; }
  const ShaderSection* Section() const { return m_section.get(); }
  int32_t VertexFormat() const { return m_vertexFormat; }
  void SetVertexFormat(int32_t code) { m_vertexFormat = code; }
  size_t CachedInputLayouts() const { return m_inputLayouts.size(); }

 private:
  struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  D3DEffect(ID3D11Device* device, std::shared_ptr<ShaderSection> section);
  // Writes size bytes at the parameter's offset + stride x element, when
  // they lie inside the buffer; with compare, only bytes that differ mark
  // the copy dirty.
  int32_t Write(const GKGLEffectHandle* handle, const void* data, uint32_t size, uint32_t stride, int32_t element,
                bool compare);

  std::vector<EffectParameter> m_parameters;
  std::unordered_map<std::string, int32_t> m_byName;
  std::map<int32_t, ComRef<ID3D11InputLayout>> m_inputLayouts;
  ComRef<ID3D11VertexShader> m_vertexShader;
  ComRef<ID3D11PixelShader> m_pixelShader;
  ID3D11Device* m_device = nullptr;
  D3D11_BUFFER_DESC m_desc{};
  ComRef<ID3D11Buffer> m_constantBuffer;
  std::unique_ptr<uint8_t, FreeBytes> m_constants;
  uint32_t m_constantBytes = 0;
  int32_t m_dirty = 0;
  GKGLCB* m_extraBuffer = nullptr;
  std::shared_ptr<ShaderSection> m_section;
  int32_t m_vertexFormat = 0;
};

}  // namespace rastermill
