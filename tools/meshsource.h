#pragma once
// Mesh sources: a text file describing the materials and objects of one
// gafgl2 mesh file, one statement a line ('#' starts a comment, numbers are
// decimal, names are single words):
//
//   material hull              a material; the lines after it are its own
//   colour 0.6 0.6 0.65 1      its colour (sRGB) and alpha (default 1 1 1 1)
//   ambient 0.2 0.2 0.2 1      its ambient colour
//   specular 0.4 0.4 0.4 24    its specular colour and power
//   glow 0.8                   its self-illumination
//   object fighter             an object; the lines after it are its own
//   radius 9                   its bounding radius (default: its farthest corner)
//   vertex 0 0 4               a corner, numbered from 0 within the object
//   face hull 0 1 2 [3]        a flat triangle or quad of corners in a material;
//                              its front is the side from which the corners run
//                              counter-clockwise (right-handed)
//   box hull 0 0 0 1.5 0.5 4   a box of six faces: its centre and half sizes
//   node engine 0 0 -4 0 1 0 0 "Type = 4 ; Effect = exhaust ;"
//                              a named point: position, orientation (x y z w)
//                              and its description in quotes (may be "")
//
// Every face is written flat-shaded, in both windings, so that a mesh looks
// the same whichever way the renderer culls.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace meshsource {

// Bounds that keep a source small and every part's indices within the
// file's 16 bits.
constexpr size_t kMaxNameLength = 31;
constexpr size_t kMaxObjects = 64;
constexpr size_t kMaxMaterials = 64;
constexpr size_t kMaxVertices = 4096;
constexpr size_t kMaxFaces = 4096;
constexpr size_t kMaxNodes = 128;
constexpr size_t kMaxDescription = 255;
constexpr double kMaxCoordinate = 1e6;

struct Material {
  std::string name;
  std::array<float, 4> colour{1, 1, 1, 1};
  bool hasAmbient = false;
  std::array<float, 4> ambient{};
  bool hasSpecular = false;
  std::array<float, 4> specular{};  // r, g, b, power
  bool hasGlow = false;
  float glow = 0;
};

struct Face {
  size_t material;                // index into the source's materials
  std::vector<uint32_t> corners;  // 3 or 4 corner numbers
};

struct Node {
  std::string name;
  std::array<float, 7> pose{};  // position, then orientation x, y, z, w
  std::string description;
};

struct Object {
  std::string name;
  bool hasRadius = false;
  float radius = 0;
  std::vector<std::array<float, 3>> vertices;
  std::vector<Face> faces;
  std::vector<Node> nodes;
};

struct Source {
  std::vector<Material> materials;
  std::vector<Object> objects;
};

// The source a text describes; false with "line N: reason".
bool ParseMeshSource(std::string_view text, Source& out, std::string& error);

// The gafgl2 file of a parsed source: its materials, then its objects, each
// with its bounding radius, its nodes and one triangle list per material
// its faces use (in the order of first use).
std::string WriteMeshFile(const Source& source);

// The flat normal of a face's first three corners (unit length).
std::array<float, 3> FaceNormal(const Object& object, const Face& face);

}  // namespace meshsource
