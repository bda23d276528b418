#pragma once
// Builds small ".obb" files in memory: a list of triangles with a tree of
// axis-aligned boxes over them, or any hand-made node list.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gk/vfs.h"
#include "objectengine/obbmodel.h"
#include "tests/support/capturedlog.h"

namespace obbtest {

struct Node {
  Float3 centre;
  Float3 axis[3];  // scaled by the half-extents
  uint16_t a = 0xFFFF, b = 0;
};

struct Fixture {
  uint32_t version = 1;
  std::vector<Float3> verts;
  std::vector<std::array<uint16_t, 3>> faces;
  std::vector<Node> nodes;
  float radius = 0, volume = -1;
  Float3 centre, moments, products;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
    };
    auto f32 = [&](float f) {
      uint32_t v;
      std::memcpy(&v, &f, 4);
      u32(v);
    };
    auto f3 = [&](const Float3& v) { f32(v.x), f32(v.y), f32(v.z); };
    u32(version);
    u32(uint32_t(verts.size()));
    u32(uint32_t(faces.size()));
    u32(uint32_t(nodes.size()));
    for (const Float3& v : verts) f3(v);
    for (const auto& f : faces) u16(f[0]), u16(f[1]), u16(f[2]);
    for (const Node& n : nodes) {
      f3(n.centre);
      for (const Float3& a : n.axis) f3(a);
      u16(n.a);
      u16(n.b);
    }
    f32(radius);
    f32(volume);
    f3(centre);
    f3(moments);
    f3(products);
    return out;
  }
};

// Axis-aligned boxes (padded a little) over halves of the face list, root first.
inline uint16_t BuildTree(Fixture& fx, size_t first, size_t count) {
  Float3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (size_t f = first; f < first + count; ++f)
    for (uint16_t i : fx.faces[f]) {
      const Float3& v = fx.verts[i];
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
  uint16_t index = uint16_t(fx.nodes.size());
  fx.nodes.emplace_back();
  Node n;
  n.centre = (lo + hi) * 0.5f;
  Float3 h = (hi - lo) * 0.5f + Float3{0.01f, 0.01f, 0.01f};
  n.axis[0] = {h.x, 0, 0};
  n.axis[1] = {0, h.y, 0};
  n.axis[2] = {0, 0, h.z};
  if (count == 1) {
    n.a = 0xFFFF;
    n.b = uint16_t(first);
  } else {
    size_t half = count / 2;
    n.a = BuildTree(fx, first, half);
    n.b = BuildTree(fx, first + half, count - half);
  }
  fx.nodes[index] = n;
  return index;
}

inline Fixture TreeOver(std::vector<Float3> verts, std::vector<std::array<uint16_t, 3>> faces) {
  Fixture fx;
  fx.verts = std::move(verts);
  fx.faces = std::move(faces);
  if (!fx.faces.empty()) BuildTree(fx, 0, fx.faces.size());
  for (const Float3& v : fx.verts) fx.radius = std::max(fx.radius, std::sqrt(LengthSquared(v)) + 0.01f);
  return fx;
}

// Axis-aligned boxes over the faces listed in order[first, first + count),
// split at the median of the faces' centres along the box's longest side;
// each box is padded by `pad` times its size.
inline uint16_t BuildSpatialTree(Fixture& fx, std::vector<uint16_t>& order, size_t first, size_t count, float pad) {
  Float3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (size_t f = first; f < first + count; ++f)
    for (uint16_t i : fx.faces[order[f]]) {
      const Float3& v = fx.verts[i];
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
  uint16_t index = uint16_t(fx.nodes.size());
  fx.nodes.emplace_back();
  Node n;
  n.centre = (lo + hi) * 0.5f;
  Float3 ext = (hi - lo) * 0.5f;
  float grow = pad * std::max(ext.x, std::max(ext.y, ext.z)) + 1e-30f;
  n.axis[0] = {ext.x + grow, 0, 0};
  n.axis[1] = {0, ext.y + grow, 0};
  n.axis[2] = {0, 0, ext.z + grow};
  if (count == 1) {
    n.a = 0xFFFF;
    n.b = order[first];
  } else {
    int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
    auto centre = [&](uint16_t f) {
      const auto& face = fx.faces[f];
      Float3 c = fx.verts[face[0]] + fx.verts[face[1]] + fx.verts[face[2]];
      return axis == 0 ? c.x : (axis == 1 ? c.y : c.z);
    };
    size_t half = count / 2;
    std::nth_element(order.begin() + first, order.begin() + first + half, order.begin() + first + count,
                     [&](uint16_t a, uint16_t b) { return centre(a) < centre(b); });
    n.a = BuildSpatialTree(fx, order, first, half, pad);
    n.b = BuildSpatialTree(fx, order, first + half, count - half, pad);
  }
  fx.nodes[index] = n;
  return index;
}

// A model whose boxes fit its faces closely and whose radius is the true one.
inline Fixture SpatialTreeOver(std::vector<Float3> verts, std::vector<std::array<uint16_t, 3>> faces,
                               float pad = 1e-4f) {
  Fixture fx;
  fx.verts = std::move(verts);
  fx.faces = std::move(faces);
  std::vector<uint16_t> order(fx.faces.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint16_t(i);
  if (!fx.faces.empty()) BuildSpatialTree(fx, order, 0, fx.faces.size(), pad);
  double r = 0;
  for (const Float3& v : fx.verts)
    r = std::max(r, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
  fx.radius = float(r * (1 + 1e-6));
  return fx;
}

// Gives every leaf a box fitted to its triangle, as a writer that fits
// boxes to the faces would: along the longest edge, across it in the
// triangle's plane (both padded by `pad` of the size), and along the normal
// with no thickness at all, that axis stored as zeros in slot `zeroSlot`
// (0-2) and the other two in the remaining slots, the shorter first; so
// slot 0 is a writer's that orders its axes by size.
inline void FitLeaves(Fixture& fx, int zeroSlot, float pad = 1e-4f) {
  auto unit = [](Float3 v) { return v * float(1 / std::sqrt(double(LengthSquared(v)))); };
  for (Node& n : fx.nodes) {
    if (n.a != 0xFFFF) continue;
    const auto& f = fx.faces[n.b];
    const Float3 v[3] = {fx.verts[f[0]], fx.verts[f[1]], fx.verts[f[2]]};
    int longest = 0;
    for (int i = 1; i < 3; ++i)
      if (LengthSquared(v[(i + 1) % 3] - v[i]) > LengthSquared(v[(longest + 1) % 3] - v[longest])) longest = i;
    Float3 e1 = unit(v[(longest + 1) % 3] - v[longest]);
    Float3 normal = unit(Cross(v[1] - v[0], v[2] - v[0]));
    Float3 e2 = unit(Cross(normal, e1));
    float lo1 = 1e30f, hi1 = -1e30f, lo2 = 1e30f, hi2 = -1e30f;
    for (const Float3& p : v) {
      float s = Dot(p - v[0], e1), t = Dot(p - v[0], e2);
      lo1 = std::min(lo1, s), hi1 = std::max(hi1, s), lo2 = std::min(lo2, t), hi2 = std::max(hi2, t);
    }
    float h1 = (hi1 - lo1) / 2, h2 = (hi2 - lo2) / 2, grow = pad * std::max(h1, h2);
    n.centre = v[0] + e1 * ((lo1 + hi1) / 2) + e2 * ((lo2 + hi2) / 2);
    Float3 shorter = e1 * (h1 + grow), longer = e2 * (h2 + grow);
    if (h1 > h2) std::swap(shorter, longer);
    n.axis[zeroSlot] = {0, 0, 0};
    n.axis[(zeroSlot + 1) % 3] = zeroSlot == 1 ? longer : shorter;
    n.axis[(zeroSlot + 2) % 3] = zeroSlot == 1 ? shorter : longer;
  }
}

struct ModelFree {
  void operator()(OBBModel* m) const { FreeOBBModel(m); }
};
using ModelPtr = std::unique_ptr<OBBModel, ModelFree>;

inline ModelPtr ReadBytes(const std::vector<uint8_t>& bytes) {
  void* buffer = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  VfsFile* f = VfsOpenMemory(buffer, bytes.size());
  ModelPtr m(ReadOBBModel(f));
  VfsClose(f);
  return m;
}

inline ModelPtr Read(const Fixture& fx) { return ReadBytes(fx.Bytes()); }

using kestest::CapturedLog;

}  // namespace obbtest
