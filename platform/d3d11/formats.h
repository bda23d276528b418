#pragma once
// How each DXGI format is stored and transferred in OpenGL.
#include "platform/d3d11/dxgiformat.h"
#include "platform/d3d11/glapi.h"

namespace kd3d11 {

enum class DepthKind : unsigned char { kNone, kDepth, kDepthStencil };

struct FormatInfo {
  DXGI_FORMAT format;
  // The typeless format of its family (itself when it has none); views may
  // use any format of the family of a typeless resource.
  DXGI_FORMAT family;
  GLenum internalFormat;  // 0: refused
  GLenum transferFormat;  // pixel transfer format and type (uncompressed)
  GLenum transferType;
  unsigned char bytes;  // per texel, or per 4x4 block when compressed
  bool compressed;
  DepthKind depth;
  // Swizzle applied when sampling; all zero for none.
  GLenum swizzle[4];
};

// The row for a format; null for a format this layer refuses.
const FormatInfo* FindFormat(DXGI_FORMAT format);
// The storage of a typeless depth family bound as depth-stencil is a depth
// format; otherwise the format's own storage.
const FormatInfo* StorageFormat(DXGI_FORMAT format, bool depthBinding);
// True when a view of `view` format may look at a resource of `resource`.
bool ViewFormatCompatible(DXGI_FORMAT resource, DXGI_FORMAT view);

}  // namespace kd3d11
