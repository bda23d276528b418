/*
 * Declares the interfaces, descriptions and constants through which a caller drives Direct3D 11.
 * The caller fills a description struct, passes it to a Create call on ID3D11Device, and receives
 * a reference-counted object through the last pointer argument. Resources are reached by the
 * pipeline through views made from them, or directly in the case of vertex, index and constant
 * buffers. ID3D11DeviceContext then binds those objects to numbered slots, and the draw calls use
 * whatever is bound at that moment. The interfaces are pure virtual, and default visibility keeps
 * the declarations exported even from a library built with hidden symbols.
 */
#pragma once
// Direct3D 11: the device, its resources, views, shaders and state objects,
// and the immediate context. Only the calls the graphics plug-in makes.
#include "platform/d3d11/d3dcommon.h"
#include "platform/d3d11/dxgi.h"

#pragma GCC visibility push(default)

// Meant for the SDKVersion argument of D3D11CreateDevice, which tells the runtime which header the
// caller was built against.
constexpr UINT D3D11_SDK_VERSION = 7;

// Interface identifiers must stay distinct, because QueryInterface tells interfaces apart by
// nothing else. The numbers here run without a gap from 0x0201 to 0x0215.
constexpr IID IID_ID3D11DeviceChild{0x0201};
constexpr IID IID_ID3D11Device{0x0202};
constexpr IID IID_ID3D11DeviceContext{0x0203};
constexpr IID IID_ID3D11Resource{0x0204};
constexpr IID IID_ID3D11Buffer{0x0205};
constexpr IID IID_ID3D11Texture1D{0x0206};
constexpr IID IID_ID3D11Texture2D{0x0207};
constexpr IID IID_ID3D11Texture3D{0x0208};
constexpr IID IID_ID3D11View{0x0209};
constexpr IID IID_ID3D11ShaderResourceView{0x020A};
constexpr IID IID_ID3D11RenderTargetView{0x020B};
constexpr IID IID_ID3D11DepthStencilView{0x020C};
constexpr IID IID_ID3D11VertexShader{0x020D};
constexpr IID IID_ID3D11PixelShader{0x020E};
constexpr IID IID_ID3D11InputLayout{0x020F};
constexpr IID IID_ID3D11BlendState{0x0210};
constexpr IID IID_ID3D11DepthStencilState{0x0211};
constexpr IID IID_ID3D11RasterizerState{0x0212};
constexpr IID IID_ID3D11SamplerState{0x0213};
constexpr IID IID_ID3D11ClassLinkage{0x0214};
constexpr IID IID_ID3D11ClassInstance{0x0215};

// Slots count from 0, so a count of 32 allows slots 0 to 31. For a call taking StartSlot and a
// number of slots, the sum of the two must not exceed the count: 14 constant buffers starting at
// slot 1 would be one too many.
constexpr UINT D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT = 32;
constexpr UINT D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT = 32;
constexpr UINT D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14;
constexpr UINT D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 128;
constexpr UINT D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16;
constexpr UINT D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE = 16;
constexpr UINT D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8;
// Used as an AlignedByteOffset, this places the element directly after the previous one in the
// same slot. After a 12-byte element at offset 0 it stands for offset 12.
constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xffffffff;
// With all 32 bits set, no sample is masked out when passed to OMSetBlendState.
constexpr UINT D3D11_DEFAULT_SAMPLE_MASK = 0xffffffff;
constexpr UINT D3D11_REQ_MAXANISOTROPY = 16;
// Largest finite float; as a sampler's MaxLOD it leaves the mip chain without an upper limit.
constexpr FLOAT D3D11_FLOAT32_MAX = 3.402823466e+38f;

// Single bits, to be combined with OR into the Flags of D3D11CreateDevice.
enum D3D11_CREATE_DEVICE_FLAG {
  D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
  D3D11_CREATE_DEVICE_DEBUG = 0x2,
  D3D11_CREATE_DEVICE_SWITCH_TO_REF = 0x4,
  D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS = 0x8,
  D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20,
};

// Usage decides who may touch the memory. Immutable resources need their data at creation, dynamic
// ones are rewritten by the CPU through Map, and staging ones serve copies to and from the CPU and
// cannot be bound to the pipeline.
enum D3D11_USAGE {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};

// Bits that fix at creation where a resource may be bound. A texture that is rendered to and then
// sampled needs 0x20 | 0x8 = 0x28. Direct3D does not let the constant buffer bit be combined with
// another one.
enum D3D11_BIND_FLAG {
  D3D11_BIND_VERTEX_BUFFER = 0x1,
  D3D11_BIND_INDEX_BUFFER = 0x2,
  D3D11_BIND_CONSTANT_BUFFER = 0x4,
  D3D11_BIND_SHADER_RESOURCE = 0x8,
  D3D11_BIND_STREAM_OUTPUT = 0x10,
  D3D11_BIND_RENDER_TARGET = 0x20,
  D3D11_BIND_DEPTH_STENCIL = 0x40,
  D3D11_BIND_UNORDERED_ACCESS = 0x80,
};

enum D3D11_CPU_ACCESS_FLAG {
  D3D11_CPU_ACCESS_WRITE = 0x10000,
  D3D11_CPU_ACCESS_READ = 0x20000,
};

// GENERATE_MIPS also requires the render target and shader resource bind flags. TEXTURECUBE
// requires a 2D texture whose ArraySize is a multiple of 6, one slice per face.
enum D3D11_RESOURCE_MISC_FLAG {
  D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1,
  D3D11_RESOURCE_MISC_SHARED = 0x2,
  D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4,
};

enum D3D11_RESOURCE_DIMENSION {
  D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
  D3D11_RESOURCE_DIMENSION_BUFFER = 1,
  D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
  D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
  D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

// Plain values and not flags: 3 happens to equal READ | WRITE, but 5 is not a mix of 4 and 1.
// WRITE_DISCARD gives up the old contents so that the CPU need not wait for the GPU;
// WRITE_NO_OVERWRITE keeps them, on the caller's promise not to touch data still in use by the
// GPU.
enum D3D11_MAP {
  D3D11_MAP_READ = 1,
  D3D11_MAP_WRITE = 2,
  D3D11_MAP_READ_WRITE = 3,
  D3D11_MAP_WRITE_DISCARD = 4,
  D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

// Makes Map return an error instead of blocking while the GPU still uses the resource, so a caller
// passing it must be ready to try again.
enum D3D11_MAP_FLAG {
  D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000,
};

// Bits for ClearDepthStencilView; 0x3 clears both parts, and a part whose bit is absent keeps its
// contents.
enum D3D11_CLEAR_FLAG {
  D3D11_CLEAR_DEPTH = 0x1,
  D3D11_CLEAR_STENCIL = 0x2,
};

using D3D11_SRV_DIMENSION = D3D_SRV_DIMENSION;
// The type is an alias of the common one, so these constants and their D3D_ counterparts can be
// exchanged without a cast.
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_UNKNOWN = D3D_SRV_DIMENSION_UNKNOWN;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_BUFFER = D3D_SRV_DIMENSION_BUFFER;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_TEXTURE1D = D3D_SRV_DIMENSION_TEXTURE1D;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_TEXTURE1DARRAY = D3D_SRV_DIMENSION_TEXTURE1DARRAY;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_TEXTURE2D = D3D_SRV_DIMENSION_TEXTURE2D;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_TEXTURE2DARRAY = D3D_SRV_DIMENSION_TEXTURE2DARRAY;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_TEXTURE2DMS = D3D_SRV_DIMENSION_TEXTURE2DMS;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = D3D_SRV_DIMENSION_TEXTURE2DMSARRAY;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_TEXTURE3D = D3D_SRV_DIMENSION_TEXTURE3D;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_TEXTURECUBE = D3D_SRV_DIMENSION_TEXTURECUBE;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = D3D_SRV_DIMENSION_TEXTURECUBEARRAY;
constexpr D3D11_SRV_DIMENSION D3D11_SRV_DIMENSION_BUFFEREX = D3D_SRV_DIMENSION_BUFFEREX;

// A numbering separate from that of the depth-stencil views: TEXTURE2D is 4 here and 3 there,
// since depth-stencil views have no buffer entry. A cast from one enumeration to the other would
// pick the wrong kind.
enum D3D11_RTV_DIMENSION {
  D3D11_RTV_DIMENSION_UNKNOWN = 0,
  D3D11_RTV_DIMENSION_BUFFER = 1,
  D3D11_RTV_DIMENSION_TEXTURE1D = 2,
  D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
  D3D11_RTV_DIMENSION_TEXTURE2D = 4,
  D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
  D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
  D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
  D3D11_RTV_DIMENSION_TEXTURE3D = 8,
};

enum D3D11_DSV_DIMENSION {
  D3D11_DSV_DIMENSION_UNKNOWN = 0,
  D3D11_DSV_DIMENSION_TEXTURE1D = 1,
  D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
  D3D11_DSV_DIMENSION_TEXTURE2D = 3,
  D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
  D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
  D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};

// A view that is read-only for depth or stencil can stay bound while a shader samples the same
// part of the resource.
enum D3D11_DSV_FLAG {
  D3D11_DSV_READ_ONLY_DEPTH = 0x1,
  D3D11_DSV_READ_ONLY_STENCIL = 0x2,
};

using D3D11_PRIMITIVE_TOPOLOGY = D3D_PRIMITIVE_TOPOLOGY;
constexpr D3D11_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
constexpr D3D11_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = D3D_PRIMITIVE_TOPOLOGY_POINTLIST;
constexpr D3D11_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_LINELIST = D3D_PRIMITIVE_TOPOLOGY_LINELIST;
constexpr D3D11_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = D3D_PRIMITIVE_TOPOLOGY_LINESTRIP;
constexpr D3D11_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
constexpr D3D11_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;

// Enumerations a caller fills into descriptions have a fixed underlying
// type, so that a value outside them is well defined and reaches the checks.
enum D3D11_INPUT_CLASSIFICATION : int {
  D3D11_INPUT_PER_VERTEX_DATA = 0,
  D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

// SemanticName and SemanticIndex together match an input of the vertex shader, so TEXCOORD1 is
// written as "TEXCOORD" with index 1. InstanceDataStepRate is the number of instances drawn before
// the element advances, and must be 0 for per-vertex data.
struct D3D11_INPUT_ELEMENT_DESC {
  const char* SemanticName;
  UINT SemanticIndex;
  DXGI_FORMAT Format;
  UINT InputSlot;
  UINT AlignedByteOffset;
  D3D11_INPUT_CLASSIFICATION InputSlotClass;
  UINT InstanceDataStepRate;
};

// Measured in pixels from the top left corner of the target, with y growing downwards. MinDepth
// and MaxDepth must lie between 0 and 1.
struct D3D11_VIEWPORT {
  FLOAT TopLeftX;
  FLOAT TopLeftY;
  FLOAT Width;
  FLOAT Height;
  FLOAT MinDepth;
  FLOAT MaxDepth;
};

using D3D11_RECT = RECT;

// Numbering starts at 1, so a zeroed description holds no valid factor, and it skips 12 and 13.
// The SRC1 factors read the second colour output of the pixel shader.
enum D3D11_BLEND : int {
  D3D11_BLEND_ZERO = 1,
  D3D11_BLEND_ONE = 2,
  D3D11_BLEND_SRC_COLOR = 3,
  D3D11_BLEND_INV_SRC_COLOR = 4,
  D3D11_BLEND_SRC_ALPHA = 5,
  D3D11_BLEND_INV_SRC_ALPHA = 6,
  D3D11_BLEND_DEST_ALPHA = 7,
  D3D11_BLEND_INV_DEST_ALPHA = 8,
  D3D11_BLEND_DEST_COLOR = 9,
  D3D11_BLEND_INV_DEST_COLOR = 10,
  D3D11_BLEND_SRC_ALPHA_SAT = 11,
  D3D11_BLEND_BLEND_FACTOR = 14,
  D3D11_BLEND_INV_BLEND_FACTOR = 15,
  D3D11_BLEND_SRC1_COLOR = 16,
  D3D11_BLEND_INV_SRC1_COLOR = 17,
  D3D11_BLEND_SRC1_ALPHA = 18,
  D3D11_BLEND_INV_SRC1_ALPHA = 19,
};

// SUBTRACT is source minus destination and REV_SUBTRACT the reverse. MIN and MAX ignore the blend
// factors.
enum D3D11_BLEND_OP : int {
  D3D11_BLEND_OP_ADD = 1,
  D3D11_BLEND_OP_SUBTRACT = 2,
  D3D11_BLEND_OP_REV_SUBTRACT = 3,
  D3D11_BLEND_OP_MIN = 4,
  D3D11_BLEND_OP_MAX = 5,
};

// One bit per channel, stored in RenderTargetWriteMask: 1 + 2 + 4 + 8 = 15 writes them all.
enum D3D11_COLOR_WRITE_ENABLE : int {
  D3D11_COLOR_WRITE_ENABLE_RED = 1,
  D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
  D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
  D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
  D3D11_COLOR_WRITE_ENABLE_ALL = 15,
};

// Colour and alpha blend separately, and the alpha factors may not be ones that name a colour. The
// write mask applies even when BlendEnable is false.
struct D3D11_RENDER_TARGET_BLEND_DESC {
  BOOL BlendEnable;
  D3D11_BLEND SrcBlend;
  D3D11_BLEND DestBlend;
  D3D11_BLEND_OP BlendOp;
  D3D11_BLEND SrcBlendAlpha;
  D3D11_BLEND DestBlendAlpha;
  D3D11_BLEND_OP BlendOpAlpha;
  UINT8 RenderTargetWriteMask;
};

// While IndependentBlendEnable is false, RenderTarget[0] governs all eight targets and the other
// entries are ignored.
struct D3D11_BLEND_DESC {
  BOOL AlphaToCoverageEnable;
  BOOL IndependentBlendEnable;
  D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

// The new value stands on the left: LESS passes when the incoming depth is below the stored one.
// Less one, each value is a set of bits, 1 for less, 2 for equal and 4 for greater, so LESS_EQUAL
// is 1 + 2 + 1 = 4. Zero is not a valid function.
enum D3D11_COMPARISON_FUNC : int {
  D3D11_COMPARISON_NEVER = 1,
  D3D11_COMPARISON_LESS = 2,
  D3D11_COMPARISON_EQUAL = 3,
  D3D11_COMPARISON_LESS_EQUAL = 4,
  D3D11_COMPARISON_GREATER = 5,
  D3D11_COMPARISON_NOT_EQUAL = 6,
  D3D11_COMPARISON_GREATER_EQUAL = 7,
  D3D11_COMPARISON_ALWAYS = 8,
};

enum D3D11_DEPTH_WRITE_MASK : int {
  D3D11_DEPTH_WRITE_MASK_ZERO = 0,
  D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

// The SAT forms stop at the ends of the range while INCR and DECR wrap: on an 8-bit stencil, 255
// stays 255 under INCR_SAT and becomes 0 under INCR.
enum D3D11_STENCIL_OP : int {
  D3D11_STENCIL_OP_KEEP = 1,
  D3D11_STENCIL_OP_ZERO = 2,
  D3D11_STENCIL_OP_REPLACE = 3,
  D3D11_STENCIL_OP_INCR_SAT = 4,
  D3D11_STENCIL_OP_DECR_SAT = 5,
  D3D11_STENCIL_OP_INVERT = 6,
  D3D11_STENCIL_OP_INCR = 7,
  D3D11_STENCIL_OP_DECR = 8,
};

// One of the three operations runs per sample: StencilFailOp if the stencil test fails,
// StencilDepthFailOp if it passes and the depth test fails, StencilPassOp if both pass.
struct D3D11_DEPTH_STENCILOP_DESC {
  D3D11_STENCIL_OP StencilFailOp;
  D3D11_STENCIL_OP StencilDepthFailOp;
  D3D11_STENCIL_OP StencilPassOp;
  D3D11_COMPARISON_FUNC StencilFunc;
};

// The two masks serve both faces. The stencil reference value is not part of the state; it comes
// with OMSetDepthStencilState, so it can change without a new object.
struct D3D11_DEPTH_STENCIL_DESC {
  BOOL DepthEnable;
  D3D11_DEPTH_WRITE_MASK DepthWriteMask;
  D3D11_COMPARISON_FUNC DepthFunc;
  BOOL StencilEnable;
  UINT8 StencilReadMask;
  UINT8 StencilWriteMask;
  D3D11_DEPTH_STENCILOP_DESC FrontFace;
  D3D11_DEPTH_STENCILOP_DESC BackFace;
};

enum D3D11_FILL_MODE : int {
  D3D11_FILL_WIREFRAME = 2,
  D3D11_FILL_SOLID = 3,
};

enum D3D11_CULL_MODE : int {
  D3D11_CULL_NONE = 1,
  D3D11_CULL_FRONT = 2,
  D3D11_CULL_BACK = 3,
};

// FrontCounterClockwise decides which winding counts as front, and so which triangles CullMode
// removes. DepthBias is an integer that counts steps of depth precision, while
// SlopeScaledDepthBias is multiplied by the triangle's depth slope. Scissor rectangles have an
// effect only if ScissorEnable is set.
struct D3D11_RASTERIZER_DESC {
  D3D11_FILL_MODE FillMode;
  D3D11_CULL_MODE CullMode;
  BOOL FrontCounterClockwise;
  INT DepthBias;
  FLOAT DepthBiasClamp;
  FLOAT SlopeScaledDepthBias;
  BOOL DepthClipEnable;
  BOOL ScissorEnable;
  BOOL MultisampleEnable;
  BOOL AntialiasedLineEnable;
};

// The values are built from bits: 0x1 for linear between mips, 0x4 for linear magnification, 0x10
// for linear minification, 0x40 for anisotropic and 0x80 for comparison. Thus 0x95 is comparison
// with all three linear, and 0x55 is 0x40 + 0x15.
enum D3D11_FILTER : int {
  D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
  D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
  D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
  D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
  D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
  D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
  D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
  D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
  D3D11_FILTER_ANISOTROPIC = 0x55,
  D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
  D3D11_FILTER_COMPARISON_MIN_MAG_POINT_MIP_LINEAR = 0x81,
  D3D11_FILTER_COMPARISON_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x84,
  D3D11_FILTER_COMPARISON_MIN_POINT_MAG_MIP_LINEAR = 0x85,
  D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_MIP_POINT = 0x90,
  D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x91,
  D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT = 0x94,
  D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR = 0x95,
  D3D11_FILTER_COMPARISON_ANISOTROPIC = 0xd5,
};

// For a coordinate of 1.25, WRAP reads at 0.25, MIRROR at 0.75 and CLAMP at the edge, while BORDER
// returns the sampler's BorderColor.
enum D3D11_TEXTURE_ADDRESS_MODE : int {
  D3D11_TEXTURE_ADDRESS_WRAP = 1,
  D3D11_TEXTURE_ADDRESS_MIRROR = 2,
  D3D11_TEXTURE_ADDRESS_CLAMP = 3,
  D3D11_TEXTURE_ADDRESS_BORDER = 4,
  D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

// Some fields count only with certain modes: MaxAnisotropy with an anisotropic filter,
// ComparisonFunc with a comparison filter, BorderColor with BORDER addressing. LOD 0 is the
// largest mip, so raising MinLOD holds back detail.
struct D3D11_SAMPLER_DESC {
  D3D11_FILTER Filter;
  D3D11_TEXTURE_ADDRESS_MODE AddressU;
  D3D11_TEXTURE_ADDRESS_MODE AddressV;
  D3D11_TEXTURE_ADDRESS_MODE AddressW;
  FLOAT MipLODBias;
  UINT MaxAnisotropy;
  D3D11_COMPARISON_FUNC ComparisonFunc;
  FLOAT BorderColor[4];
  FLOAT MinLOD;
  FLOAT MaxLOD;
};

// ByteWidth is in bytes, and for a constant buffer it must be a multiple of 16.
struct D3D11_BUFFER_DESC {
  UINT ByteWidth;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
  UINT StructureByteStride;
};

struct D3D11_TEXTURE1D_DESC {
  UINT Width;
  UINT MipLevels;
  UINT ArraySize;
  DXGI_FORMAT Format;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

// MipLevels of 0 asks for the full chain down to 1x1: a 256x64 texture gets 9 levels. A
// multisampled texture has a single level.
struct D3D11_TEXTURE2D_DESC {
  UINT Width;
  UINT Height;
  UINT MipLevels;
  UINT ArraySize;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

// There is no ArraySize, because volume textures cannot form arrays. Depth halves from mip to mip
// along with width and height, so smaller levels have fewer slices.
struct D3D11_TEXTURE3D_DESC {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  DXGI_FORMAT Format;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

// Initial data is an array with one entry per subresource, in the order of D3D11CalcSubresource.
// SysMemPitch is the distance in bytes between rows, and SysMemSlicePitch between depth slices,
// which matters for 3D textures only.
struct D3D11_SUBRESOURCE_DATA {
  const void* pSysMem;
  UINT SysMemPitch;
  UINT SysMemSlicePitch;
};

// RowPitch may be larger than the pixels need, so rows must be stepped by it: a row of 100
// four-byte pixels holds 400 bytes but the next may start later. The pointer is valid only until
// Unmap.
struct D3D11_MAPPED_SUBRESOURCE {
  void* pData;
  UINT RowPitch;
  UINT DepthPitch;
};

// Half-open: right, bottom and back lie one past the last texel, so left 4 and right 8 cover four
// texels. For a buffer, left and right are byte offsets.
struct D3D11_BOX {
  UINT left;
  UINT top;
  UINT front;
  UINT right;
  UINT bottom;
  UINT back;
};

// Each union gives two names to the same storage, so setting one sets the other.
struct D3D11_BUFFER_SRV {
  union {
    UINT FirstElement;
    UINT ElementOffset;
  };
  union {
    UINT NumElements;
    UINT ElementWidth;
  };
};
struct D3D11_BUFFEREX_SRV {
  UINT FirstElement;
  UINT NumElements;
  UINT Flags;
};
// Mip numbers count from the largest level of the resource. A MipLevels of -1, which is 0xffffffff
// as a UINT, takes every level from MostDetailedMip down.
struct D3D11_TEX1D_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
};
struct D3D11_TEX1D_ARRAY_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
  UINT FirstArraySlice;
  UINT ArraySize;
};
struct D3D11_TEX2D_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
};
struct D3D11_TEX2D_ARRAY_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
  UINT FirstArraySlice;
  UINT ArraySize;
};
// A multisampled texture has one mip level, leaving nothing to select; the field only keeps the
// struct from being empty.
struct D3D11_TEX2DMS_SRV {
  UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_SRV {
  UINT FirstArraySlice;
  UINT ArraySize;
};
struct D3D11_TEX3D_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
};
struct D3D11_TEXCUBE_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
};
// The start is counted in 2D slices but the length in cubes: the third cube of an array begins at
// face 12.
struct D3D11_TEXCUBE_ARRAY_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
  UINT First2DArrayFace;
  UINT NumCubes;
};

// ViewDimension says which union member is meant. The members overlap in memory, so a mismatch
// would read one kind's fields as another's. In Direct3D a null description views the whole
// resource.
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_SRV_DIMENSION ViewDimension;
  union {
    D3D11_BUFFER_SRV Buffer;
    D3D11_TEX1D_SRV Texture1D;
    D3D11_TEX1D_ARRAY_SRV Texture1DArray;
    D3D11_TEX2D_SRV Texture2D;
    D3D11_TEX2D_ARRAY_SRV Texture2DArray;
    D3D11_TEX2DMS_SRV Texture2DMS;
    D3D11_TEX2DMS_ARRAY_SRV Texture2DMSArray;
    D3D11_TEX3D_SRV Texture3D;
    D3D11_TEXCUBE_SRV TextureCube;
    D3D11_TEXCUBE_ARRAY_SRV TextureCubeArray;
    D3D11_BUFFEREX_SRV BufferEx;
  };
};

struct D3D11_BUFFER_RTV {
  union {
    UINT FirstElement;
    UINT ElementOffset;
  };
  union {
    UINT NumElements;
    UINT ElementWidth;
  };
};
struct D3D11_TEX1D_RTV {
  UINT MipSlice;
};
struct D3D11_TEX1D_ARRAY_RTV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};
struct D3D11_TEX2D_RTV {
  UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_RTV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};
struct D3D11_TEX2DMS_RTV {
  UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_RTV {
  UINT FirstArraySlice;
  UINT ArraySize;
};
// Selects a run of depth slices within one mip. A WSize of -1 takes all slices from FirstWSlice
// on.
struct D3D11_TEX3D_RTV {
  UINT MipSlice;
  UINT FirstWSlice;
  UINT WSize;
};

struct D3D11_RENDER_TARGET_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_RTV_DIMENSION ViewDimension;
  union {
    D3D11_BUFFER_RTV Buffer;
    D3D11_TEX1D_RTV Texture1D;
    D3D11_TEX1D_ARRAY_RTV Texture1DArray;
    D3D11_TEX2D_RTV Texture2D;
    D3D11_TEX2D_ARRAY_RTV Texture2DArray;
    D3D11_TEX2DMS_RTV Texture2DMS;
    D3D11_TEX2DMS_ARRAY_RTV Texture2DMSArray;
    D3D11_TEX3D_RTV Texture3D;
  };
};

struct D3D11_TEX1D_DSV {
  UINT MipSlice;
};
struct D3D11_TEX1D_ARRAY_DSV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};
struct D3D11_TEX2D_DSV {
  UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_DSV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};
struct D3D11_TEX2DMS_DSV {
  UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_DSV {
  UINT FirstArraySlice;
  UINT ArraySize;
};

// Flags sits before the union and holds D3D11_DSV_FLAG bits, which apply to whichever dimension is
// chosen.
struct D3D11_DEPTH_STENCIL_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_DSV_DIMENSION ViewDimension;
  UINT Flags;
  union {
    D3D11_TEX1D_DSV Texture1D;
    D3D11_TEX1D_ARRAY_DSV Texture1DArray;
    D3D11_TEX2D_DSV Texture2D;
    D3D11_TEX2D_ARRAY_DSV Texture2DArray;
    D3D11_TEX2DMS_DSV Texture2DMS;
    D3D11_TEX2DMS_ARRAY_DSV Texture2DMSArray;
  };
};

// Subresources run through all mips of one slice before the next slice begins: mip 2 of slice 3 in
// a texture of 5 levels is 2 + 3 * 5 = 17. MipLevels must be the texture's real count, not the 0
// that asks for a full chain.
constexpr UINT D3D11CalcSubresource(UINT MipSlice, UINT ArraySlice, UINT MipLevels) {
  return MipSlice + ArraySlice * MipLevels;
}

// Declared ahead because GetDevice needs the name, while the device's own methods need the
// interfaces that follow.
class ID3D11Device;

// Following COM rules, GetDevice adds a reference to what it returns, and the caller must release
// it.
class ID3D11DeviceChild : public IUnknown {
 public:
  virtual void GetDevice(ID3D11Device** ppDevice) = 0;
};

// GetType lets a holder of the base pointer learn the kind of resource before it turns to the
// matching derived interface.
class ID3D11Resource : public ID3D11DeviceChild {
 public:
  virtual void GetType(D3D11_RESOURCE_DIMENSION* pResourceDimension) = 0;
};

class ID3D11Buffer : public ID3D11Resource {
 public:
  virtual void GetDesc(D3D11_BUFFER_DESC* pDesc) = 0;
};

class ID3D11Texture1D : public ID3D11Resource {
 public:
  virtual void GetDesc(D3D11_TEXTURE1D_DESC* pDesc) = 0;
};

class ID3D11Texture2D : public ID3D11Resource {
 public:
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* pDesc) = 0;
};

class ID3D11Texture3D : public ID3D11Resource {
 public:
  virtual void GetDesc(D3D11_TEXTURE3D_DESC* pDesc) = 0;
};

// A view keeps its resource alive. GetResource adds a reference that the caller must release.
class ID3D11View : public ID3D11DeviceChild {
 public:
  virtual void GetResource(ID3D11Resource** ppResource) = 0;
};

class ID3D11ShaderResourceView : public ID3D11View {
 public:
  virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc) = 0;
};

class ID3D11RenderTargetView : public ID3D11View {
 public:
  virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* pDesc) = 0;
};

class ID3D11DepthStencilView : public ID3D11View {
 public:
  virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc) = 0;
};

// No methods of their own: the separate types stop a pixel shader from being passed where a vertex
// shader or layout is expected.
class ID3D11VertexShader : public ID3D11DeviceChild {};
class ID3D11PixelShader : public ID3D11DeviceChild {};
class ID3D11InputLayout : public ID3D11DeviceChild {};
// Dynamic shader linkage is not offered: these are only ever null.
class ID3D11ClassLinkage : public ID3D11DeviceChild {};
class ID3D11ClassInstance : public ID3D11DeviceChild {};

class ID3D11BlendState : public ID3D11DeviceChild {
 public:
  virtual void GetDesc(D3D11_BLEND_DESC* pDesc) = 0;
};

class ID3D11DepthStencilState : public ID3D11DeviceChild {
 public:
  virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC* pDesc) = 0;
};

class ID3D11RasterizerState : public ID3D11DeviceChild {
 public:
  virtual void GetDesc(D3D11_RASTERIZER_DESC* pDesc) = 0;
};

class ID3D11SamplerState : public ID3D11DeviceChild {
 public:
  virtual void GetDesc(D3D11_SAMPLER_DESC* pDesc) = 0;
};

// Bindings persist from one draw to the next until replaced or reset by ClearState. The prefixes
// name the stage affected: IA input assembly, VS and PS the shaders, RS the rasterizer, OM the
// output merger.
class ID3D11DeviceContext : public ID3D11DeviceChild {
 public:
  virtual void ClearState() = 0;
  virtual void Flush() = 0;
  virtual void OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                  ID3D11DepthStencilView* pDepthStencilView) = 0;
  // Each view returned carries a new reference, so a caller that saves and later restores the
  // targets must release them afterwards.
  virtual void OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                                  ID3D11DepthStencilView** ppDepthStencilView) = 0;
  virtual void ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView, const FLOAT ColorRGBA[4]) = 0;
  virtual void ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView, UINT ClearFlags, FLOAT Depth,
                                     UINT8 Stencil) = 0;
  // Every successful Map needs an Unmap of the same subresource before the GPU uses it again.
  virtual HRESULT Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                      D3D11_MAPPED_SUBRESOURCE* pMappedResource) = 0;
  virtual void Unmap(ID3D11Resource* pResource, UINT Subresource) = 0;
  // A null pDstBox means the whole subresource. The pitches describe the source memory, not the
  // destination.
  virtual void UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, const D3D11_BOX* pDstBox,
                                 const void* pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch) = 0;
  virtual void CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) = 0;
  // Turns a multisampled subresource into a single-sampled one; Format settles how typeless
  // resources are read.
  virtual void ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, ID3D11Resource* pSrcResource,
                                  UINT SrcSubresource, DXGI_FORMAT Format) = 0;
  virtual void GenerateMips(ID3D11ShaderResourceView* pShaderResourceView) = 0;

  virtual void IASetInputLayout(ID3D11InputLayout* pInputLayout) = 0;
  // The three arrays run in parallel, with NumBuffers entries each; strides and offsets are in
  // bytes.
  virtual void IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppVertexBuffers,
                                  const UINT* pStrides, const UINT* pOffsets) = 0;
  virtual void IASetIndexBuffer(ID3D11Buffer* pIndexBuffer, DXGI_FORMAT Format, UINT Offset) = 0;
  virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) = 0;
  virtual void VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const* ppClassInstances,
                           UINT NumClassInstances) = 0;
  virtual void PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const* ppClassInstances,
                           UINT NumClassInstances) = 0;
  virtual void VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers) = 0;
  virtual void PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers) = 0;
  virtual void PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                    ID3D11ShaderResourceView* const* ppShaderResourceViews) = 0;
  virtual void PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers) = 0;
  virtual void RSSetState(ID3D11RasterizerState* pRasterizerState) = 0;
  virtual void RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) = 0;
  virtual void RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects) = 0;
  // A null state selects the default one, and a null BlendFactor stands for 1 in all four
  // channels.
  virtual void OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4], UINT SampleMask) = 0;
  virtual void OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState, UINT StencilRef) = 0;
  // There is no call without instancing here; a plain draw passes an InstanceCount of 1.
  virtual void DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount, UINT StartVertexLocation,
                             UINT StartInstanceLocation) = 0;
  // BaseVertexLocation is signed and added to each index before the vertex is fetched: index 5
  // with a base of 100 reads vertex 105.
  virtual void DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount, UINT StartIndexLocation,
                                    INT BaseVertexLocation, UINT StartInstanceLocation) = 0;
};

class ID3D11Device : public IUnknown {
 public:
  virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                               ID3D11Buffer** ppBuffer) = 0;
  virtual HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                  ID3D11Texture1D** ppTexture1D) = 0;
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                  ID3D11Texture2D** ppTexture2D) = 0;
  virtual HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                  ID3D11Texture3D** ppTexture3D) = 0;
  virtual HRESULT CreateShaderResourceView(ID3D11Resource* pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                           ID3D11ShaderResourceView** ppSRView) = 0;
  virtual HRESULT CreateRenderTargetView(ID3D11Resource* pResource, const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                         ID3D11RenderTargetView** ppRTView) = 0;
  virtual HRESULT CreateDepthStencilView(ID3D11Resource* pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                         ID3D11DepthStencilView** ppDepthStencilView) = 0;
  // Zero levels means the format does not support that sample count; otherwise a valid Quality is
  // below the number returned.
  virtual HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT Format, UINT SampleCount, UINT* pNumQualityLevels) = 0;
  virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
  virtual UINT GetCreationFlags() = 0;
  virtual HRESULT GetDeviceRemovedReason() = 0;
  virtual void GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) = 0;

  // The vertex shader's bytecode is needed because the elements are matched by semantic against
  // its input signature.
  virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                                    const void* pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
                                    ID3D11InputLayout** ppInputLayout) = 0;
  virtual HRESULT CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                     ID3D11ClassLinkage* pClassLinkage, ID3D11VertexShader** ppVertexShader) = 0;
  virtual HRESULT CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                    ID3D11ClassLinkage* pClassLinkage, ID3D11PixelShader** ppPixelShader) = 0;
  virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc, ID3D11BlendState** ppBlendState) = 0;
  virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                          ID3D11DepthStencilState** ppDepthStencilState) = 0;
  virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                        ID3D11RasterizerState** ppRasterizerState) = 0;
  virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc, ID3D11SamplerState** ppSamplerState) = 0;
};

extern "C" {
// C linkage keeps the exported name unmangled, so it can be looked up at run time and called
// through PFN_D3D11_CREATE_DEVICE, whose parameters must stay in step. The feature levels are
// tried in the order given.
HRESULT D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                          const D3D_FEATURE_LEVEL* pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
                          ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
                          ID3D11DeviceContext** ppImmediateContext);
using PFN_D3D11_CREATE_DEVICE = HRESULT (*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*,
                                            UINT, UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
}

#pragma GCC visibility pop
