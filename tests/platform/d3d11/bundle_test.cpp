// Every shader bundle the project ships, and a fixture of the tests' own, is
// written by the shaderbundle program, read back here by a reader of its
// own, compiled through the layer, and each parameter checked against what
// OpenGL reflects of the compiled program.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/d3d11/d3dfixture.h"
#include "kes_testpaths.h"
#include "tests/support/testdata.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace {

using d3dtest::D3DTest;
using d3dtest::Ref;

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

struct ReadParameter {
  std::string name;
  uint32_t value;
};

struct ReadSection {
  uint32_t bufferBytes = 0;
  uint32_t bindFlags = 0;
  uint32_t cpuAccess = 0;
  std::vector<ReadParameter> parameters;
  std::string container;
};

// Finds the section as the graphics plug-in does: the first start marker,
// 'c', the first end marker after it; the container at the first "DXBC" of
// the body. Nothing when any of it is missing or the table runs past it.
std::optional<ReadSection> ReadBundleSection(const std::string& bundle, const char* start, const char* end) {
  const size_t s = bundle.find(start);
  if (s == std::string::npos) return std::nullopt;
  const size_t kind = s + std::strlen(start);
  if (kind >= bundle.size() || bundle[kind] != 'c') return std::nullopt;
  const size_t e = bundle.find(end, kind + 1);
  if (e == std::string::npos) return std::nullopt;
  const std::string body = bundle.substr(kind + 1, e - kind - 1);
  if (body.size() < 28) return std::nullopt;
  ReadSection out;
  out.bufferBytes = U32(body, 0);
  out.bindFlags = U32(body, 8);
  out.cpuAccess = U32(body, 12);
  const uint32_t count = U32(body, 24);
  size_t at = 28;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 4 > body.size()) return std::nullopt;
    const uint32_t length = U32(body, at);
    if (length > 255 || at + 4 + length + 4 > body.size()) return std::nullopt;
    out.parameters.push_back({body.substr(at + 4, length), U32(body, at + 4 + length)});
    at += 8 + length;
  }
  const size_t dxbc = body.find("DXBC");
  if (dxbc == std::string::npos || dxbc < at) return std::nullopt;
  out.container = body.substr(dxbc);
  return out;
}

// Runs the shaderbundle program; its exit status.
int RunTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsSampler(GLint type) {
  switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_MULTISAMPLE:
      return true;
    default:
      return false;
  }
}

// Checks one section's parameters and buffer against OpenGL's reflection of
// the program; the uniform block is at the stage's binding.
void CheckAgainstReflection(GLuint program, const ReadSection& section, GLint blockBinding) {
  EXPECT_EQ(section.bindFlags, 4u);
  EXPECT_EQ(section.cpuAccess, 0u);
  for (const ReadParameter& p : section.parameters) {
    SCOPED_TRACE(p.name);
    const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, p.name.c_str());
    ASSERT_NE(index, GL_INVALID_INDEX) << "no active uniform of that name";
    const GLenum props[] = {GL_TYPE, GL_OFFSET, GL_BLOCK_INDEX, GL_LOCATION};
    GLint got[4] = {};
    glGetProgramResourceiv(program, GL_UNIFORM, index, 4, props, 4, nullptr, got);
    if (IsSampler(got[0])) {
      GLint unit = -1;
      glGetUniformiv(program, got[3], &unit);
      EXPECT_EQ(static_cast<uint32_t>(unit), p.value) << "texture stage";
      continue;
    }
    EXPECT_EQ(static_cast<uint32_t>(got[1]), p.value) << "GL_UNIFORM_OFFSET";
    ASSERT_GE(got[2], 0) << "not in a uniform block";
    const GLenum blockProps[] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE};
    GLint block[2] = {};
    glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, static_cast<GLuint>(got[2]), 2, blockProps, 2, nullptr, block);
    EXPECT_EQ(block[0], blockBinding);
    EXPECT_LE(static_cast<uint32_t>(block[1]), section.bufferBytes) << "the block is larger than the buffer";
  }
}

class D3DBundleTest : public D3DTest {
 protected:
  // Writes the bundle of a source with the program and checks both stages.
  void CheckBundle(const std::string& source) {
    SCOPED_TRACE(source);
    const std::string out = m_temp.file("out.bundle");
    ASSERT_EQ(RunTool({KES_SHADERBUNDLE, "-o", out, source}), 0);
    const std::string bundle = ReadFile(out);
    ASSERT_FALSE(bundle.empty());
    int sections = 0;
    if (bundle.find("//HLSLVS") != std::string::npos) {
      const std::optional<ReadSection> vs = ReadBundleSection(bundle, "//HLSLVS", "//end HLSLVS");
      ASSERT_TRUE(vs) << "the vertex section does not read back";
      Ref<ID3D11VertexShader> shader;
      ASSERT_EQ(m_device->CreateVertexShader(vs->container.data(), vs->container.size(), nullptr, shader.Out()), S_OK);
      CheckAgainstReflection(kd3d11::ShaderProgramName(shader.get()), *vs, 0);
      ++sections;
    }
    if (bundle.find("//HLSLPS") != std::string::npos) {
      const std::optional<ReadSection> ps = ReadBundleSection(bundle, "//HLSLPS", "//end HLSLPS");
      ASSERT_TRUE(ps) << "the pixel section does not read back";
      Ref<ID3D11PixelShader> shader;
      ASSERT_EQ(m_device->CreatePixelShader(ps->container.data(), ps->container.size(), nullptr, shader.Out()), S_OK);
      CheckAgainstReflection(kd3d11::ShaderProgramName(shader.get()), *ps, 2);
      ++sections;
    }
    EXPECT_GT(sections, 0);
  }

  kestest::TempDir m_temp;
};

TEST_F(D3DBundleTest, FixtureBundleRoundTripsThroughTheLayer) {
  CheckBundle(kestest::TestDataDir() + "/shaders/fixture.bundle");
  // The fixture's parameters are where its table says, and all of them.
  const std::string out = m_temp.file("out.bundle");
  const std::string bundle = ReadFile(out);
  const std::optional<ReadSection> vs = ReadBundleSection(bundle, "//HLSLVS", "//end HLSLVS");
  const std::optional<ReadSection> ps = ReadBundleSection(bundle, "//HLSLPS", "//end HLSLPS");
  ASSERT_TRUE(vs && ps);
  EXPECT_EQ(vs->bufferBytes, 240u);
  EXPECT_EQ(vs->parameters.size(), 7u);
  EXPECT_EQ(ps->parameters.size(), 5u);
  EXPECT_EQ(ps->parameters.back().name, "texture3");
  EXPECT_EQ(ps->parameters.back().value, 3u);
}

TEST_F(D3DBundleTest, EveryShippedBundleCompilesWithItsParametersInPlace) {
  std::vector<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(KES_SHADER_SOURCES_DIR))
    if (entry.path().extension() == ".bundle") sources.push_back(entry.path().string());
  std::sort(sources.begin(), sources.end());
  for (const std::string& source : sources) CheckBundle(source);
}

}  // namespace
