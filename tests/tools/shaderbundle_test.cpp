// The shader bundle writer: the bytes it lays out, the sources it reads and
// what it refuses to write.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/tempdir.h"
#include "tools/bundlesource.h"
#include "tools/bundlewriter.h"
#include "tools/shaderbundlecli.h"

namespace {

using shaderbundle::Section;
using shaderbundle::Stage;

// Lowest byte first, whatever the machine's own order: 80 becomes the bytes 50 00 00 00 in hex.
std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// Declares a_POSITION, the variable an input with the semantic POSITION needs; the tests of
// missing inputs rely on it declaring no other.
const char* kGlsl = "#version 450\nin vec4 a_POSITION;\nvoid main() { gl_Position = a_POSITION; }\n";

// A section that the writer accepts, which the refusal cases then spoil. The buffer is a multiple
// of 16 and both constants start inside it, at 0 and 64 of 80 bytes. A parameter's last field
// tells a texture stage (true) from a buffer offset (false).
Section VertexSection() {
  Section s;
  s.stage = Stage::kVertex;
  s.bufferBytes = 80;
  s.parameters = {{"mvp", 0, false}, {"diffuse", 64, false}};
  s.inputs = {{"POSITION", 0}};
  s.source = kGlsl;
  return s;
}

TEST(ShaderBundleWriter, LaysOutSectionsAndContainers) {
  Section ps;
  ps.stage = Stage::kPixel;
  ps.parameters = {{"SimpleTexture", 0, true}};
  ps.source = "#version 450\nvoid main() {}\n";
  std::string bundle, error;
  // The pixel section is passed first on purpose, because the writer has to put the vertex section
  // in front.
  ASSERT_TRUE(shaderbundle::BuildBundle({ps, VertexSection()}, bundle, error)) << error;

  // After the stage number comes the count of inputs, then for each its name length, name and
  // index byte, and last the GLSL with its length. The explicit size of 10 (1 + 8 + 1) keeps the
  // closing zero byte, which a plain C string would lose.
  const std::string vsContainer = "DXBCKGLS" + U32(1) + U32(0) + U32(1) + std::string("\x08POSITION\x00", 10) +
                                  U32(static_cast<uint32_t>(std::string(kGlsl).size())) + kGlsl;
  // The 2 counts the parameters. Each follows as name length, name and value, so "diffuse" is
  // written as 7, the seven letters and its offset 64.
  const std::string vs = "//HLSLVSc" + U32(80) + U32(0) + U32(4) + U32(0) + U32(0) + U32(0) + U32(2) + U32(3) + "mvp" +
                         U32(0) + U32(7) + "diffuse" + U32(64) + vsContainer + "//end HLSLVS";
  // A pixel container has no input list: the GLSL length follows the stage number directly.
  const std::string psContainer =
      "DXBCKGLS" + U32(1) + U32(1) + U32(static_cast<uint32_t>(ps.source.size())) + ps.source;
  const std::string pixel = "//HLSLPSc" + U32(0) + U32(0) + U32(4) + U32(0) + U32(0) + U32(0) + U32(1) + U32(13) +
                            "SimpleTexture" + U32(0) + psContainer + "//end HLSLPS";
  EXPECT_EQ(bundle, vs + pixel) << "vertex first, then pixel";
  EXPECT_EQ(shaderbundle::BuildContainer(VertexSection()), vsContainer);
}

TEST(ShaderBundleWriter, RefusesWhatWouldNotReadBack) {
  struct Case {
    const char* why;
    void (*change)(Section&);
  };
  // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
  const Case cases[] = {
      {"buffer not a multiple of 16", [](Section& s) { s.bufferBytes = 72; }},
      {"buffer above 64 KiB", [](Section& s) { s.bufferBytes = 65536 + 16; }},
      {"offset outside the buffer", [](Section& s) { s.parameters[1].value = 80; }},
      {"offset not aligned", [](Section& s) { s.parameters[1].value = 66; }},
      {"texture stage 16",
       [](Section& s) {
         s.parameters.push_back({"t", 16, true});
       }},
      {"name given twice", [](Section& s) { s.parameters[1].name = "mvp"; }},
      {"empty name", [](Section& s) { s.parameters[1].name.clear(); }},
      {"name of 256 bytes", [](Section& s) { s.parameters[1].name.assign(256, 'n'); }},
      {"line break in a name", [](Section& s) { s.parameters[1].name = "a\nb"; }},
      // "DX" at a name's end and a value whose bytes are "BC" read as a
      // container start before the real one.
      {"DXBC across a name and its value",
       [](Section& s) {
         s.parameters.push_back({"xDX", 0x4342, true});
       }},
      {"DXBC in a name", [](Section& s) { s.parameters[1].name = "aDXBCb"; }},
      {"end marker in the GLSL", [](Section& s) { s.source += "// //end HLSLVS\n"; }},
      {"the other stage's marker in the GLSL", [](Section& s) { s.source += "// //HLSLPSc\n"; }},
      {"an input the GLSL lacks",
       [](Section& s) {
         // POSITION stays valid here; NORMAL is refused since kGlsl has no variable for it.
         s.inputs.push_back({"NORMAL", 0});
       }},
      {"an input without a binding",
       [](Section& s) {
         s.inputs[0] = {"FOG", 0};
       }},
      {"TEXCOORD 8",
       [](Section& s) {
         s.inputs[0] = {"TEXCOORD", 8};
       }},
      {"no #version", [](Section& s) { s.source = "void main() {}\n"; }},
  };
  for (const Case& c : cases) {
    // A fresh section for each case, so one case's change cannot make the next one fail.
    Section s = VertexSection();
    c.change(s);
    std::string bundle, error;
    EXPECT_FALSE(shaderbundle::BuildBundle({s}, bundle, error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
  // Only the stage changes, so the section still carries the POSITION input that a pixel shader
  // may not have.
  Section ps = VertexSection();
  ps.stage = Stage::kPixel;
  std::string bundle, error;
  EXPECT_FALSE(shaderbundle::BuildBundle({ps}, bundle, error)) << "a pixel shader with inputs";
  EXPECT_FALSE(shaderbundle::BuildBundle({VertexSection(), VertexSection()}, bundle, error)) << "two vertex shaders";
  EXPECT_FALSE(shaderbundle::BuildBundle({}, bundle, error)) << "nothing";
}

TEST(ShaderBundleSource, ReadsStatementsAndNamesTheLineOfAFault) {
  // Stands in for the disk. The contents repeat the path, which lets the test see what the parser
  // asked for, and one name fails in order to show that the loader's reason reaches the error
  // text.
  const shaderbundle::FileLoader load = [](const std::string& path, std::string& contents, std::string& why) {
    if (path == "missing.glsl") {
      why = "cannot open " + path;
      return false;
    }
    contents = "glsl of " + path;
    return true;
  };
  std::vector<Section> sections;
  std::string error;
  // A vertex or pixel statement opens a section, and the statements after it belong to that
  // section until the next one opens. Comments, also behind a statement, and blank lines are
  // skipped.
  const char* good =
      "# comment\n"
      "vertex a.vert  # trailing comment\n"
      "input POSITION\n"
      "input TEXCOORD 1\n"
      "buffer 96\n"
      "constant mvp 0\n"
      "\n"
      "pixel sub/a.frag\n"
      "texture texture0 2\n";
  ASSERT_TRUE(shaderbundle::ParseBundleSource(good, load, sections, error)) << error;
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].source, "glsl of a.vert");
  ASSERT_EQ(sections[0].inputs.size(), 2u);
  EXPECT_EQ(sections[0].inputs[1].semantic, "TEXCOORD");
  EXPECT_EQ(sections[0].inputs[1].index, 1u);
  EXPECT_EQ(sections[0].bufferBytes, 96u);
  EXPECT_EQ(sections[1].stage, Stage::kPixel);
  ASSERT_EQ(sections[1].parameters.size(), 1u);
  // The texture statement and the constant statement fill the same parameter list; this flag tells
  // them apart, and value then holds the stage, here 2.
  EXPECT_TRUE(sections[1].parameters[0].texture);
  EXPECT_EQ(sections[1].parameters[0].value, 2u);

  struct Bad {
    const char* text;
    const char* error;
  };
  const Bad bad[] = {
      {"buffer 16\n", "line 1: "},
      {"vertex a\nconstant x\n", "line 2: "},
      {"vertex a\nconstant x -4\n", "line 2: "},
      {"vertex a\nbuffer 12x\n", "line 2: "},
      {"vertex a\n\nfrobnicate 1\n", "line 3: "},
      {"vertex a\nvertex b\n", "line 2: "},
      {"vertex /etc/a\n", "line 1: "},
      {"vertex x/../../a\n", "line 1: "},
      {"pixel missing.glsl\n", "line 1: cannot open"},
      {"# only a comment\n", "names no shader"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(shaderbundle::ParseBundleSource(b.text, load, sections, error)) << b.text;
    // Searches for a part of the message, so the wording after the line number may change freely.
    EXPECT_NE(error.find(b.error), std::string::npos) << b.text << " gave " << error;
  }
}

TEST(ShaderBundleProgram, WritesTheBundleOrSaysWhyNot) {
  kestest::TempDir dir;
  dir.write("a.vert", kGlsl);
  // The bundle names a.vert without a folder, while the program gets the path that write returns:
  // shader files are looked up beside the bundle.
  const std::string source = dir.write("a.bundle", "vertex a.vert\ninput POSITION\nbuffer 64\nconstant mvp 0\n");
  // Returns the exit code alone; the messages go to a temporary file that is closed unread. As
  // argv points into args, args must stay unchanged after the loop.
  auto run = [](std::vector<std::string> args) {
    args.insert(args.begin(), "shaderbundle");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    FILE* err = std::tmpfile();
    const int code = shaderbundle::RunCommandLine(static_cast<int>(argv.size()), argv.data(), err);
    std::fclose(err);
    return code;
  };
  const std::string out = dir.file("a.out");
  ASSERT_EQ(run({"-o", out, source}), 0);
  const std::string written = plat::ReadWholeFile(out).value_or("");
  // With a start position of 0, rfind can match only at the very beginning, so this tests for a
  // prefix.
  EXPECT_EQ(written.rfind("//HLSLVSc", 0), 0u);
  EXPECT_FALSE(plat::ReadWholeFile(out + ".tmp").has_value()) << "the temporary file is renamed into place";

  // Wrong arguments give 2: no output, then no source, then one source too many. The failures
  // further down have correct arguments and give 1.
  EXPECT_EQ(run({source}), 2);
  EXPECT_EQ(run({"-o", out}), 2);
  EXPECT_EQ(run({"-o", out, source, "extra"}), 2);
  // A GLSL file above 1 MiB is refused.
  dir.write("big.vert", std::string(kGlsl) + std::string(1u << 20, ' '));
  // The blanks alone are exactly 1 MiB, so the shader text in front of them takes the file over
  // the limit.
  EXPECT_EQ(run({"-o", dir.file("big.out"), dir.write("big.bundle", "vertex big.vert\n")}), 1);
  // A failure leaves the earlier output whole.
  const std::string broken = dir.write("b.bundle", "vertex a.vert\ninput NORMAL\n");
  EXPECT_EQ(run({"-o", out, broken}), 1);
  // Compares with the bytes read after the first run, so a truncated or half-written output would
  // show.
  EXPECT_EQ(plat::ReadWholeFile(out).value_or(""), written);
}

}  // namespace
