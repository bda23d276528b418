#pragma once
// Writes shader bundles: each section is a start marker ("//HLSLVS" or
// "//HLSLPS"), the content kind 'c' (compiled), a 24-byte constant-buffer
// description, the parameter table (count, then per parameter a 32-bit name
// length, the name and a 32-bit value: a byte offset in the constant buffer,
// or the texture stage of a texture), the compiled container and the end
// marker ("//end HLSLVS" or "//end HLSLPS"). Integers are little-endian.
//
// The container is the Direct3D 11 layer's own (platform/d3d11/
// shadercontainer.h): "DXBC", "KGLS", version 1, the stage, for a vertex
// shader its input semantics, then the GLSL 4.50 source.
//
// Readers find sections by the first occurrence of their markers and the
// container by the first "DXBC" in the body, so the writer reads its output
// back the same way and refuses a bundle in which anything would be found
// in the wrong place.
#include <cstdint>
#include <string>
#include <vector>

namespace shaderbundle {

enum class Stage : uint32_t { kVertex = 0, kPixel = 1 };

struct Input {
  std::string semantic;
  uint32_t index = 0;
};

struct Parameter {
  std::string name;
  uint32_t value = 0;
  bool texture = false;  // value is a texture stage, not a byte offset
};

struct Section {
  Stage stage = Stage::kVertex;
  uint32_t bufferBytes = 0;  // 0: the shader has no constant buffer
  std::vector<Parameter> parameters;
  std::vector<Input> inputs;  // vertex shaders only
  std::string source;         // GLSL 4.50
};

constexpr uint32_t kContainerVersion = 1;
constexpr uint32_t kMaxBufferBytes = 65536;
constexpr uint32_t kTextureStages = 16;
constexpr size_t kMaxNameLength = 255;
constexpr size_t kMaxParameters = 1024;
constexpr size_t kMaxInputs = 16;
constexpr size_t kMaxSource = 1u << 20;

// The vertex inputs the layer binds: "a_" and the semantic, with the index
// for TEXCOORD and for any other semantic above 0. Empty when not bound.
std::string InputName(const std::string& semantic, uint32_t index);

// Checks a section against the format's and the layer's rules; false with
// the reason otherwise.
bool CheckSection(const Section& section, std::string& error);
std::string BuildContainer(const Section& section);
std::string BuildSection(const Section& section);
// The bundle of the sections (at most one per stage, vertex first); false
// with the reason when a section breaks the rules or the bundle would not
// read back as written.
bool BuildBundle(const std::vector<Section>& sections, std::string& out, std::string& error);

}  // namespace shaderbundle
