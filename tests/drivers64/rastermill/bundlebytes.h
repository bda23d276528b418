#pragma once
// Shader bundle bytes for the effect tests: section bodies laid out by hand
// (so that a table can be malformed on purpose) around containers the
// bundle writer builds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/bundlewriter.h"

namespace rmtest {

inline void PutWord(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

struct BodyParameter {
  std::string name;
  uint32_t value;
};

// A section body: the buffer description (byte width, usage 0, bind flags
// 4, the CPU access flags, 0, 0), the parameter table and the container.
inline std::string SectionBody(uint32_t byteWidth, uint32_t cpuAccess, const std::vector<BodyParameter>& parameters,
                               const std::string& container) {
  std::string body;
  for (uint32_t v : {byteWidth, 0u, 4u, cpuAccess, 0u, 0u}) PutWord(body, v);
  PutWord(body, static_cast<uint32_t>(parameters.size()));
  for (const BodyParameter& p : parameters) {
    PutWord(body, static_cast<uint32_t>(p.name.size()));
    body += p.name;
    PutWord(body, p.value);
  }
  return body + container;
}

inline std::string VertexSection(const std::string& body) { return "//HLSLVSc" + body + "//end HLSLVS"; }
inline std::string PixelSection(const std::string& body) { return "//HLSLPSc" + body + "//end HLSLPS"; }

// The pixel half most fixture programs share: it writes the colour the
// vertex half passes on.
inline shaderbundle::Section ColourPixelSection() {
  shaderbundle::Section pixel;
  pixel.stage = shaderbundle::Stage::kPixel;
  pixel.source = R"(#version 450
layout(location = 0) in vec4 v_COLOR0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  o_TARGET = v_COLOR0;
}
)";
  return pixel;
}

// A vertex shader reading POSITION and COLOR, with "mvp" at 0 and "tint" at
// 64 in a buffer of 80 bytes.
inline shaderbundle::Section TestVertexShader() {
  shaderbundle::Section s;
  s.stage = shaderbundle::Stage::kVertex;
  s.bufferBytes = 80;
  s.parameters = {{"mvp", 0, false}, {"tint", 64, false}};
  s.inputs = {{"POSITION", 0}, {"COLOR", 0}};
  s.source =
      "#version 450\n"
      "layout(std140, binding = 0, row_major) uniform ConstantBuffer {\n"
      "  layout(offset = 0) mat4 mvp;\n"
      "  layout(offset = 64) vec4 tint;\n"
      "};\n"
      "in vec3 a_POSITION;\n"
      "in vec4 a_COLOR;\n"
      "layout(location = 0) out vec4 v_COLOR0;\n"
      "void main() {\n"
      "  gl_Position = mvp * vec4(a_POSITION, 1.0);\n"
      "  v_COLOR0 = a_COLOR * tint;\n"
      "}\n";
  return s;
}

// A pixel shader of one colour, "SomeColor" at 0, and a texture at stage 2.
inline shaderbundle::Section TestPixelShader() {
  shaderbundle::Section s;
  s.stage = shaderbundle::Stage::kPixel;
  s.bufferBytes = 16;
  s.parameters = {{"SomeColor", 0, false}, {"texture2", 2, true}};
  s.source =
      "#version 450\n"
      "layout(std140, binding = 2, row_major) uniform ConstantBuffer {\n"
      "  layout(offset = 0) vec4 SomeColor;\n"
      "};\n"
      "layout(binding = 2) uniform sampler2D texture2;\n"
      "layout(location = 0) out vec4 o_TARGET;\n"
      "void main() { o_TARGET = SomeColor * texture(texture2, vec2(0.5)); }\n";
  return s;
}

}  // namespace rmtest
