// Immediate-mode primitives: host arrays streamed into the dynamic rings in
// the layout the arrays call for, then drawn through the one draw path.
#include <cmath>
#include <cstring>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"
#include "drivers64/rastermill/primlists.h"
#include "drivers64/rastermill/primvertex.h"

namespace rastermill {
namespace {

constexpr const char* kLogFile = "prim";

// The log lines of the fans' index writes.
constexpr int kWorldFanLine = 540, kScreenFanLine = 191;

// Ring numbers as the layouts are named: ring 1 is the screen ring.
constexpr int kScreenRing = 0, kColourTexRing = 1, kColourRing = 2, kNormalTexRing = 3, kNormalTex2Ring = 4,
              kColourTex2Ring = 5;

// Room for n vertices in a ring whose mode allows appends; null when the
// ring cannot take them or the map fails (the draw is then skipped).
template <typename V>
V* AppendVertices(DynamicBuffer& ring, ID3D11DeviceContext* context, uint32_t n) {
  if (!(ring.Mode() & 2) || !ring.Buffer() || ring.Capacity() < n) return nullptr;
  void* out = nullptr;
  if (FAILED(ring.Append(context, n, &out)) || !out) return nullptr;
  return static_cast<V*>(out);
}

// What one vertex of a primitive carries.
struct Source {
  const GKPrimitive* p;
  uint32_t diffuse;
  bool texSets2;
  const float* Pos(int i) const { return p->positions + 3 * i; }
  uint32_t Colour(int i) const { return p->colours ? PackColour(p->colours + 4 * i) : diffuse; }
  // Missing coordinates read as zero.
  void Tex(int set, int i, float& u, float& v) const {
    if (!p->texcoords) {
      u = v = 0;
      return;
    }
    const float* t = p->texcoords + 2 * (static_cast<size_t>(set) * p->count + i);
    u = t[0];
    v = t[1];
  }
  const float* Normal(int i) const { return p->normals + 3 * i; }
};

// The device's list of the primitive's shape, as ListOrder lays it out.
D3D11_PRIMITIVE_TOPOLOGY ListTopology(const GKPrimitive& p) {
  switch (ShapeOf(p.Kind())) {
    case ListShape::kPoints:
      return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    case ListShape::kLines:
      return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
    default:
      return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  }
}

}  // namespace

bool CDirectX::GrowRing(DynamicBuffer& ring, int32_t count, int logLine) {
  const uint64_t rounded = (static_cast<uint64_t>(count) + 1023) / 1024 * 1024;
  // A count no buffer could hold fails like a refused buffer, logged.
  const HRESULT hr =
      rounded > 0xFFFFFFFFu / 64 ? E_INVALIDARG : ring.Reserve(m_d3dDevice.Get(), static_cast<uint32_t>(rounded));
  if (FAILED(hr)) {
    LogHResult(hr, logLine, kLogFile);
    return false;
  }
  return ring.Buffer() != nullptr;
}

uint16_t* CDirectX::AppendIndexRoom(uint64_t count, bool refused, int logLine) {
  const uint64_t rounded = (count + 1023) / 1024 * 1024;
  const HRESULT hr = refused || rounded > 0xFFFFFFFFu / 4
                         ? E_INVALIDARG
                         : m_indexRing.ReserveIndices(m_d3dDevice.Get(), static_cast<uint32_t>(rounded));
  if (FAILED(hr)) {
    LogHResult(hr, logLine, kLogFile);
    return nullptr;
  }
  void* out = nullptr;
  if (FAILED(m_indexRing.Append(m_context.Get(), static_cast<uint32_t>(count), &out))) return nullptr;
  return static_cast<uint16_t*>(out);
}

bool CDirectX::CopyIndices(GKPrimitive* p, int logLine) {
  if (p->indexCount <= 0 || !p->indices) return false;
  uint16_t* out = AppendIndexRoom(static_cast<uint64_t>(p->indexCount), false, logLine);
  if (!out) return false;
  std::memcpy(out, p->indices, static_cast<size_t>(p->indexCount) * sizeof(uint16_t));
  m_indexRing.Unmap(m_context.Get());
  return true;
}

int32_t CDirectX::AppendFanIndices(int32_t vertices, int logLine) {
  if (vertices < 3) return 0;
  const uint64_t count = 3 * (static_cast<uint64_t>(vertices) - 2);
  // Sixteen-bit indices reach no vertex further on.
  uint16_t* index = AppendIndexRoom(count, vertices > 0x10000, logLine);
  if (!index) return 0;
  for (int32_t i = 1; i + 1 < vertices; ++i) {
    *index++ = 0;
    *index++ = static_cast<uint16_t>(i);
    *index++ = static_cast<uint16_t>(i + 1);
  }
  m_indexRing.Unmap(m_context.Get());
  return static_cast<int32_t>(count);
}

void CDirectX::DrawPrimitive(GKPrimitive* p, int32_t instances) {
  ++m_immediateRequests;
  m_lastImmediate = p;
  if (!p || p->count <= 0 || !p->positions || !m_d3dDevice || !m_context) return;
  // Only recorded: the blend flags of the last SetBlendFlags stay in force.
  if (!m_material) m_material = p->material;
  if (m_settings.option26 || !(p->type & (kPrimScreenSpace | kPrimScreenSpace2)))
    DrawWorldPrimitive(p, instances);
  else
    DrawScreenPrimitive(p, instances);
}

void CDirectX::NoteRefused(uint32_t shapes) {
  if (shapes == 0) return;
  m_refusedShapes += shapes;
  if (m_refusalLogged) return;
  m_refusalLogged = true;
  LogLine(
      "An immediate primitive has positions that are not finite or indices past its vertices: "
      "the points, lines and triangles they touch are not drawn.\n");
}

CDirectX::WorldDraw CDirectX::UsableWorldDraw(const GKPrimitive& p, D3D11_PRIMITIVE_TOPOLOGY topology,
                                              DynamicBuffer* indices, int32_t count, DynamicBuffer& ring, int logLine) {
  const auto n = static_cast<size_t>(p.count);
  m_usable.resize(n);
  bool usable = IndicesInRange(p);
  for (size_t i = 0; i < n; ++i) {
    const float* q = p.positions + 3 * i;
    m_usable[i] = std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]);
    usable = usable && m_usable[i];
  }
  if (usable) return {true, nullptr, static_cast<uint32_t>(n), topology, indices, count};
  // A position that is not finite takes its points, lines or triangles out;
  // the rest is drawn as a list of vertices in that order.
  m_listOrder.clear();
  NoteRefused(ListOrder(p, m_usable, m_listOrder));
  const auto listed = static_cast<uint32_t>(m_listOrder.size());
  if (listed == 0 || (listed > n && !GrowRing(ring, static_cast<int32_t>(listed), logLine))) return {};
  return {true, &m_listOrder, listed, ListTopology(p), nullptr, static_cast<int32_t>(listed)};
}

void CDirectX::DrawWorldPrimitive(GKPrimitive* p, int32_t instances) {
  ID3D11DeviceContext* context = m_context.Get();
  const Source s{p, PackColour(MaterialForDraw(m_material)->diffuse), (p->type & kPrimTwoTexCoordSets) != 0};
  const int kind = p->Kind();

  // Grows the ring for the primitive's vertices before one is read, then
  // writes the vertices the draw takes (UsableWorldDraw), each made by
  // fill(vertex, index), and draws them.
  const auto write = [&]<typename V>(V*, int ringIndex, int logLine, D3D11_PRIMITIVE_TOPOLOGY topology,
                                     DynamicBuffer* indices, int32_t count, const auto& fill) {
    DynamicBuffer& ring = m_vertexRings[ringIndex];
    if (!GrowRing(ring, p->count, logLine)) return;
    const WorldDraw d = UsableWorldDraw(*p, topology, indices, count, ring, logLine);
    if (!d.draw) return;
    auto* v = AppendVertices<V>(ring, context, d.vertices);
    if (!v) return;
    for (uint32_t k = 0; k < d.vertices; ++k) fill(v[k], d.Vertex(k));
    ring.Unmap(context);
    DrawStreams(&ring, d.indices, p, d.topology, d.count, instances);
  };
  const auto colourOnly = [&](int logLine, D3D11_PRIMITIVE_TOPOLOGY topology, DynamicBuffer* indices, int32_t count) {
    write(static_cast<ColourVertex*>(nullptr), kColourRing, logLine, topology, indices, count,
          [&](ColourVertex& v, int i) {
            const float* q = s.Pos(i);
            v = {q[0], q[1], q[2], s.Colour(i)};
          });
  };
  const auto colourTex = [&](int logLine, D3D11_PRIMITIVE_TOPOLOGY topology, DynamicBuffer* indices, int32_t count) {
    write(static_cast<ColourTexVertex*>(nullptr), kColourTexRing, logLine, topology, indices, count,
          [&](ColourTexVertex& v, int i) {
            const float* q = s.Pos(i);
            v = {q[0], q[1], q[2], s.Colour(i), 0, 0};
            s.Tex(0, i, v.u, v.v);
          });
  };
  // Rings with normals carry no colour.
  const auto normalTex = [&](int logLine, D3D11_PRIMITIVE_TOPOLOGY topology, DynamicBuffer* indices, int32_t count) {
    write(static_cast<NormalTexVertex*>(nullptr), kNormalTexRing, logLine, topology, indices, count,
          [&](NormalTexVertex& v, int i) {
            const float* q = s.Pos(i);
            const float* m = s.Normal(i);
            v = {q[0], q[1], q[2], m[0], m[1], m[2], 0, 0};
            s.Tex(0, i, v.u, v.v);
          });
  };

  switch (kind) {
    case kPrimPoints:
      colourOnly(211, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, nullptr, p->count);
      return;
    case kPrimSprites:
      DrawWorldSprites(p, instances);
      return;
    case kPrimLineStrip:
      colourOnly(485, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, nullptr, p->count);
      return;
    case kPrimLineList:
      colourOnly(497, D3D11_PRIMITIVE_TOPOLOGY_LINELIST, nullptr, p->count);
      return;
    case kPrimTriangleArrays: {
      // Direct3D 11 has no fan topology: the fan's vertices go to the ring
      // as they are and its indices make them a triangle list.
      if (s.texSets2) return;
      const int32_t count = AppendFanIndices(p->count, kWorldFanLine);
      if (count <= 0) return;
      const auto topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
      if (p->normals)
        normalTex(557, topology, &m_indexRing, count);
      else if (!p->colours || p->texcoords)
        colourTex(578, topology, &m_indexRing, count);
      else
        colourOnly(567, topology, &m_indexRing, count);
      return;
    }
    case kPrimTriangleStrip:
      if (s.texSets2) return;
      if (p->normals)
        normalTex(557, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, nullptr, p->count);
      else if (!p->colours || p->texcoords)
        colourTex(578, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, nullptr, p->count);
      else
        colourOnly(567, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, nullptr, p->count);
      return;
    case kPrimIndexedTriangleList:
    case kPrimIndexedTriangleStrip: {
      if (p->indexCount <= 0 || !CopyIndices(p, 595)) return;
      const auto topology = kind == kPrimIndexedTriangleList ? D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST
                                                             : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
      const int32_t count = p->indexCount;
      if (p->normals && s.texSets2) {
        write(static_cast<NormalTex2Vertex*>(nullptr), kNormalTex2Ring, 610, topology, &m_indexRing, count,
              [&](NormalTex2Vertex& v, int i) {
                const float* q = s.Pos(i);
                const float* m = s.Normal(i);
                v = {q[0], q[1], q[2], m[0], m[1], m[2], 0, 0, 0, 0};
                s.Tex(0, i, v.u0, v.v0);
                s.Tex(1, i, v.u1, v.v1);
              });
      } else if (p->normals) {
        normalTex(620, topology, &m_indexRing, count);
      } else if ((!p->colours || p->texcoords) && s.texSets2) {
        write(static_cast<ColourTex2Vertex*>(nullptr), kColourTex2Ring, 643, topology, &m_indexRing, count,
              [&](ColourTex2Vertex& v, int i) {
                const float* q = s.Pos(i);
                v = {q[0], q[1], q[2], s.diffuse, 0, 0, 0, 0};
                s.Tex(0, i, v.u0, v.v0);
                s.Tex(1, i, v.u1, v.v1);
              });
      } else if (!p->colours || p->texcoords) {
        colourTex(653, topology, &m_indexRing, count);
      } else {
        colourOnly(631, topology, &m_indexRing, count);
      }
      return;
    }
    default:
      return;  // the sprites' arrays and anything unknown draw nothing
  }
}

void CDirectX::DrawScreenPrimitive(GKPrimitive* p, int32_t instances) {
  D3DEffect* vs = ListedEffect(m_builtinEffects[0]);
  D3DEffect* ps = ListedEffect(m_builtinEffects[4]);
  if (!vs || !ps) return;
  SuperMaterial* material = MaterialForDraw(m_material);
  GKGLTexture* base = material->textures[0] ? material->textures[0]->handle : nullptr;
  // A picture whose texture this driver refused (the host still names it,
  // with no texture or one of none of ours behind it) is drawn not at all
  // rather than blank.
  if (material->textures[0] && !UsableTexture(base)) return;
  ID3D11DeviceContext* context = m_context.Get();

  // Where the primitive goes: its units (pixels, or the viewport's size)
  // and its top-left corner, placed within the viewport in force.
  const D3D11_VIEWPORT saved = m_transform.pixelViewport;
  D3D11_VIEWPORT v = saved;
  const float* fraction = m_transform.viewport;
  const float* origin = m_transform.viewportOrigin;
  if (m_settings.stereoEye != 0) {
    v.TopLeftX -= origin[0] * fraction[2];
    v.TopLeftY -= origin[1] * fraction[3];
  }
  const bool pixels = (p->type & kPrimScreenSpace) != 0;
  if (pixels) {
    v.Width = fraction[2];
    v.Height = fraction[3];
  }
  // Surround: the interface goes to the middle third of the picture being
  // drawn. That picture is the one bound: the window, or the frame target
  // that is shown on the middle monitor; measured against the window
  // instead, everything drawn into a smaller target lands beside it.
  float renderWidth = 0, renderHeight = 0;
  GetRenderSize(&renderWidth, &renderHeight);
  if (m_settings.surroundMode && renderWidth > 0 && renderHeight > 0) {
    if (!pixels) v.Width = renderWidth / 3;
    if (1.3333334f / (renderWidth / renderHeight) != 1.0f) v.TopLeftX = renderWidth / 3;
  }
  // The device keeps the viewport in force and the vertices carry the
  // placement: what reaches beside the middle monitor (the glow laid across
  // all three, a frame or fade placed to cover the whole picture) is drawn
  // there rather than cut at the middle monitor's edge.
  const ScreenPlacement at{v.Width, v.Height, v.TopLeftX - saved.TopLeftX, v.TopLeftY - saved.TopLeftY};
  const float scaleWidth = saved.Width, scaleHeight = saved.Height;
  const float scaler[4] = {scaleWidth != 0 ? 2 / scaleWidth : 0, scaleHeight != 0 ? -2 / scaleHeight : 0, 1, 1};
  vs->SetFloat4(&m_builtinHandles[0][0], scaler, this, 0);
  ps->SetTexture(&m_builtinHandles[4][0], base, 0, this);

  DynamicBuffer& ring = m_vertexRings[kScreenRing];
  const bool grown = GrowRing(ring, p->count, 795);
  m_boundVertexEffect = vs;
  m_boundPixelEffect = ps;

  if (grown) {
    if (p->Kind() == kPrimSprites) {
      DrawScreenSprites(p, instances, at, GuardBand::Around(scaleWidth, scaleHeight));
    } else {
      D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
      bool withTex = true, indexed = false, fan = false;
      switch (p->Kind()) {
        case kPrimPoints:
          topology = D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, withTex = false;
          break;
        case kPrimLineStrip:
          topology = D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, withTex = false;
          break;
        case kPrimLineList:
          topology = D3D11_PRIMITIVE_TOPOLOGY_LINELIST, withTex = false;
          break;
        case kPrimTriangleArrays:  // a fan, drawn as a triangle list
          topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, indexed = fan = true;
          break;
        case kPrimTriangleStrip:
          topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
          break;
        case kPrimIndexedTriangleList:
          topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, indexed = true;
          break;
        case kPrimIndexedTriangleStrip:
          topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, indexed = true;
          break;
        default:
          break;
      }
      // The indices first: a primitive they refuse is not read at all.
      int32_t indexCount = 0;
      if (fan)
        indexCount = AppendFanIndices(p->count, kScreenFanLine);
      else if (indexed && CopyIndices(p, 190))
        indexCount = p->indexCount;
      if (topology != D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED && (!indexed || indexCount > 0)) {
        // The vertices as the device takes them, in pixels of the viewport.
        const Source s{p, PackColour(material->diffuse), false};
        std::vector<ScreenVertex>& vertices = m_screenVertices;
        vertices.resize(static_cast<size_t>(p->count));
        const GuardBand band = GuardBand::Around(scaleWidth, scaleHeight);
        bool plain = IndicesInRange(*p);
        for (int i = 0; i < p->count; ++i) {
          const float* q = s.Pos(i);
          ScreenVertex& out = vertices[static_cast<size_t>(i)];
          out = {at.width * q[0] + at.x, at.height * q[1] + at.y, 0, 1, s.Colour(i), 0, 0, 0};
          if (withTex) s.Tex(0, i, out.u, out.v);
          plain = plain && band.Holds(out.x, out.y);
        }
        if (!plain) {
          DrawScreenPieces(p, vertices, band, instances);
        } else if (auto* out = AppendVertices<ScreenVertex>(ring, context, static_cast<uint32_t>(p->count))) {
          std::memcpy(out, vertices.data(), vertices.size() * sizeof(ScreenVertex));
          ring.Unmap(context);
          DrawStreams(&ring, indexed ? &m_indexRing : nullptr, p, topology, indexed ? indexCount : p->count, instances);
        }
      }
    }
  }
}

void CDirectX::DrawScreenPieces(GKPrimitive* p, const std::vector<ScreenVertex>& vertices, const GuardBand& band,
                                int32_t instances) {
  std::vector<ScreenVertex>& pieces = m_screenPieces;
  const PieceCounts counts = ScreenPieces(*p, vertices, band, m_usable, m_listOrder, pieces);
  NoteRefused(counts.refused);
  m_clippedShapes += counts.clipped;
  if (pieces.empty()) return;
  const D3D11_PRIMITIVE_TOPOLOGY topology = ListTopology(*p);
  DynamicBuffer& ring = m_vertexRings[kScreenRing];
  const auto count = static_cast<uint32_t>(pieces.size());
  if (!GrowRing(ring, static_cast<int32_t>(count), 795)) return;
  auto* out = AppendVertices<ScreenVertex>(ring, m_context.Get(), count);
  if (!out) return;
  std::memcpy(out, pieces.data(), pieces.size() * sizeof(ScreenVertex));
  ring.Unmap(m_context.Get());
  DrawStreams(&ring, nullptr, p, topology, static_cast<int32_t>(count), instances);
}

}  // namespace rastermill
