// Mesh sources as makemesh reads them, and the gafgl2 files it writes read
// back by the engine's own mesh reader.
#include "tools/meshsource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/scene/loadgafgl2.h"
#include "gk/vfs.h"
#include "kes_testpaths.h"
#include "platform/files.h"
#include "tests/gk/scene/meshtest.h"
#include "tests/support/capturedlog.h"
#include "tests/support/tempdir.h"
#include "tools/makemeshcli.h"

namespace {

constexpr const char* kShip = R"(# a box hull with a glass triangle on top
material hull
  colour 0.5 0.5 0.55 1
  specular 0.2 0.2 0.2 30
material glass
  colour 0.2 0.4 0.9 1
  glow 0.7
object ship
  box hull 1 2 3 2 1 4
  vertex -1 3 0
  vertex 3 3 0
  vertex 1 3 2
  face glass 8 10 9     # the corners after the box's eight
  node engine 1 2 -1 0 2 0 0 "Type = 4 ; Effect = exhaust ;"
)";

// Reads a source's file back through the engine's reader; every object is
// registered, the named one returned.
class MeshSourceTest : public meshtest::MeshTest {
 protected:
  // Parses, writes and loads in one step. Since it returns a value, gtest's ASSERT macros cannot
  // be used in it; a parse error is recorded with ADD_FAILURE and null comes back, on which the
  // callers' ASSERT_NE ends the test.
  GKMesh* Load(const std::string& text, const char* name) {
    meshsource::Source source;
    std::string error;
    if (!meshsource::ParseMeshSource(text, source, error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    // The bytes go into the fixture rather than a local, so the memory handed to the loader
    // outlives this call and stays until the next Load replaces it.
    m_file = meshsource::WriteMeshFile(source);
    return LoadGKMeshesFromMemory(name, "gaf/test.dfs", reinterpret_cast<const uint8_t*>(m_file.data()),
                                  m_file.size(), nullptr);
  }
  std::string m_file;
};

// The radius checked first is measured from the object's origin, not from the box's centre: the
// farthest corner is (3, 3, 7), which gives the root of 67, about 8.19. From the centre it would
// be about 4.58.
TEST_F(MeshSourceTest, TheWrittenFileReadsBackAsTheSourceSays) {
  GKMesh* ship = Load(kShip, "ship");
  ASSERT_NE(ship, nullptr);
  // The farthest corner of the box about (1, 2, 3) with half sizes (2, 1, 4).
  EXPECT_NEAR(ship->m_radius, std::sqrt(3.0 * 3 + 3 * 3 + 7 * 7), 1e-4);

  // The glass belongs to the opaque parts too: the fourth value of its colour is 1, and its glow
  // does not move it elsewhere.
  ASSERT_EQ(ship->m_opaqueparts.size(), 2u);
  const GKPrimitive* hull = ship->m_opaqueparts[0].prim;
  const GKPrimitive* glass = ship->m_opaqueparts[1].prim;
  // Six quads of four corners each; two triangles a quad, in both windings.
  ASSERT_EQ(hull->count, 24);
  // That makes 72. Eight corners became 24 vertices because a corner shared by three sides needs
  // three normals, while the second winding reuses the same vertices and adds only indices.
  ASSERT_EQ(hull->indexCount, 6 * 2 * 2 * 3);
  // From corner 8 the edges to 10 and 9 are (2, 0, 2) and (4, 0, 0), and their cross product is
  // (0, 8, 0). Naming the corners as 8 9 10 would turn the normal to -y.
  ASSERT_EQ(glass->count, 3);
  ASSERT_EQ(glass->indexCount, 6);
  // Every side's normal is a unit vector pointing out of the box.
  for (int32_t i = 0; i < hull->count; ++i) {
    const float* p = hull->positions + 3 * i;
    const float* n = hull->normals + 3 * i;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5) << i;
    // The dot product with the vector from the box's centre is the half size along the side's
    // axis, so 2, 1 or 4 for an outward normal and the same below zero for an inward one.
    EXPECT_GT(n[0] * (p[0] - 1) + n[1] * (p[1] - 2) + n[2] * (p[2] - 3), 0) << i;
  }
  // The glass triangle runs counter-clockwise seen from above: it faces +y.
  for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(glass->normals[3 * i + 1], 1.0f);
  // Each triangle is there in both windings.
  for (const GKPrimitive* prim : {hull, glass}) {
    std::map<std::tuple<int, int, int>, int> seen;
    for (int32_t t = 0; t < prim->indexCount; t += 3) {
      const uint16_t* k = prim->indices + t;
      ++seen[{k[0], k[1], k[2]}];
    }
    for (const auto& [key, n] : seen) {
      const auto [a, b, c] = key;
      // The reversed triangle may start at any of its corners, so all three rotations count: for
      // (0, 1, 2) these are (0, 2, 1), (1, 0, 2) and (2, 1, 0).
      EXPECT_TRUE(seen.count({a, c, b}) || seen.count({b, a, c}) || seen.count({c, b, a}))
          << a << " " << b << " " << c;
    }
  }

  ASSERT_EQ(ship->m_attachments.size(), 1u);
  // The source gives the orientation as 0 2 0 0, a quaternion of length 2, so y comes back as 1
  // after the division by that length. The quotes around the description only delimit it and are
  // not part of the properties.
  const MeshAttachment& engine = *ship->m_attachments[0];
  EXPECT_EQ(engine.name, "engine");
  EXPECT_EQ(engine.type, 0);
  EXPECT_FLOAT_EQ(engine.position.x, 1);
  EXPECT_FLOAT_EQ(engine.position.z, -1);
  // Written normalised: half a turn about y.
  EXPECT_FLOAT_EQ(engine.orientation.y, 1);
  EXPECT_EQ(engine.properties, "Type = 4 ; Effect = exhaust ;");
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(MeshSourceTest, EveryObjectOfTheFileIsRegistered) {
  const std::string text = "material m\nobject a\nbox m 0 0 0 1 1 1\nobject b\nradius 7\nbox m 0 0 0 1 1 1\n";
  GKMesh* b = Load(text, "b");
  ASSERT_NE(b, nullptr);
  // The box alone would give the root of 3, about 1.73, so 7 shows that a stated radius replaces
  // the computed one.
  EXPECT_FLOAT_EQ(b->m_radius, 7);
  // The mesh from GetMesh is given back with a Release of its own, while the pointer from Load is
  // used without one.
  GKMesh* a = GetMesh(nullptr, "a");
  ASSERT_NE(a, nullptr);
  a->Release();
}

TEST(MeshSource, BadSourcesAreRefusedWithTheirLine) {
  // The number rows fail in different ways: nan is no finite value, 1e999 overflows a double, 2e6
  // is finite and still refused, and 0x1 is a form that strtod would accept.
  struct Bad {
    std::string text;
    // Only the start of the message has to match, so a row may leave out the rest, as the one for
    // the quoted object name does.
    const char* error;
  };
  const std::vector<Bad> bad = {
      {std::string(kShip) + "object pod\nface hull 0 1 2\nvertex 0 0 0\n", "line 16: \"0\" is not a corner of object pod"},
      {"material m\nobject o\nsphere m 1\n", "line 3: unknown statement \"sphere\""},
      {"colour 1 1 1 1\n", "line 1: colour outside a material"},
      {"material m\nvertex 0 0 0\n", "line 2: vertex outside an object"},
      {"material m\ncolour 1 1 1\n", "line 2: colour takes 4 values, not 3"},
      {"material m\nobject o\nvertex 0 0 nan\n", "line 3: \"nan\" is not a usable number"},
      {"material m\nobject o\nvertex 0 1e999 0\n", "line 3: \"1e999\" is not a usable number"},
      {"material m\nobject o\nvertex 0 2e6 0\n", "line 3: \"2e6\" is not a usable number"},
      {"material m\nobject o\nvertex 0 0x1 0\n", "line 3: \"0x1\" is not a usable number"},
      {"material m\nmaterial m\n", "line 2: material m is already defined"},
      {"material m\nobject o\nbox m 0 0 0 1 1 1\nobject o\n", "line 4: object o is already defined"},
      {"object o\nbox steel 0 0 0 1 1 1\n", "line 2: no material named \"steel\""},
      {"material m\nobject o\nbox m 0 0 0 1 0 1\n", "line 3: a box's half sizes are above 0"},
      {"material m\nobject o\nvertex 0 0 0\nvertex 1 1 1\nvertex 2 2 2\nface m 0 1 2\n",
       "line 6: the face's first three corners enclose no area"},
      {"material m\nobject o\nvertex 0 0 0\nface m 0 0\n", "line 4: face takes a material and 3 or 4 corners"},
      {"material m\nobject o\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nface m 0 1 -2\n",
       "line 6: \"-2\" is not a corner of object o"},
      {"object o\nnode n 0 0 0 0 0 0 0 \"\"\n", "line 2: a node's orientation is not a rotation"},
      {"object o\nnode n 0 0 0 0 0 0 1 plain\n", "line 2: a node's description is in quotes"},
      {"object o\nnode n 0 0 0 0 0 0 1 \"open\n", "line 2: a quote is not closed"},
      {"object o\nnode n 0 0 0 0 0 0 1 \"" + std::string(256, 'x') + "\"\n",
       "line 2: a node's description is too long"},
      {"object " + std::string(32, 'o') + "\n", "line 1: a name is one word of at most 31 printable characters"},
      {"object \"quoted\"\n", "line 1: a name is one word"},
      {"\"object\" o\n", "line 1: a statement cannot start with a quoted text"},
      {std::string("object o\nbox\0 m\n", 15), "line 2: a line holds a NUL character"},
      {"# nothing\n\n", "the source has no object"},
      {"material m\nobject o\nradius 3\n", "object o has neither faces nor nodes"},
      {"object o\nradius -1\n", "line 2: a radius is above 0"},
  };
  for (const Bad& b : bad) {
    meshsource::Source source;
    std::string error;
    EXPECT_FALSE(meshsource::ParseMeshSource(b.text, source, error)) << b.text;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.text << "\ngave: " << error;
    // A refusal must leave nothing half read: in the first row both materials and the whole ship
    // precede the bad line, yet the source has to come back empty.
    EXPECT_TRUE(source.objects.empty() && source.materials.empty()) << b.text;
  }
}

TEST(MeshSource, TooManyCornersAreRefused) {
  std::string text = "material m\nobject o\n";
  // A box counts against the limit as its eight corners, not as the 24 vertices it is written
  // with, so these boxes fill the object exactly when kMaxVertices is a multiple of eight.
  for (size_t i = 0; i < meshsource::kMaxVertices / 8; ++i) text += "box m 0 0 0 1 1 1\n";
  meshsource::Source source;
  std::string error;
  ASSERT_TRUE(meshsource::ParseMeshSource(text, source, error)) << error;
  text += "vertex 0 0 0\n";
  EXPECT_FALSE(meshsource::ParseMeshSource(text, source, error));
  // Two lines of heading and one line a box come first, so after n boxes the extra vertex stands
  // on line n + 3.
  EXPECT_EQ(error, "line " + std::to_string(3 + meshsource::kMaxVertices / 8) + ": too many corners in object o");
}

// The sample data tree's ships and stations are made from these sources.
TEST_F(MeshSourceTest, TheSampleTreesSourcesReadBack) {
  const std::filesystem::path folder = std::filesystem::path(KES_SOURCE_DIR) / "tools" / "sampledata" / "meshes";
  size_t sources = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".mesh") continue;
    ++sources;
    SCOPED_TRACE(entry.path().string());
    const std::string name = entry.path().stem().string();
    GKMesh* mesh = Load(plat::ReadWholeFile(entry.path().string()).value_or(""), name.c_str());
    ASSERT_NE(mesh, nullptr) << "the source's object is named like its file";
    EXPECT_FALSE(mesh->m_opaqueparts.empty() && mesh->m_translucentparts.empty());
    EXPECT_GT(mesh->m_radius, 0);
  }
  // Without this the test would pass on a folder holding no sources, where the loop checks
  // nothing.
  EXPECT_GE(sources, 3u);
}

// Their files load as the models of the world's objects whole: one object
// each, its nodes (the guns, nozzles and beacon) read by the object's own
// readers, nothing cut.
TEST_F(MeshSourceTest, TheSampleTreesModelsLoadWhole) {
  const std::filesystem::path folder = std::filesystem::path(KES_SOURCE_DIR) / "tools" / "sampledata" / "meshes";
  // Declared outside the loop so that a message logged while any of the models loads is still
  // there for the check at the end.
  kestest::CapturedLog log;
  size_t sources = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".mesh") continue;
    ++sources;
    SCOPED_TRACE(entry.path().string());
    meshsource::Source source;
    std::string error;
    ASSERT_TRUE(meshsource::ParseMeshSource(plat::ReadWholeFile(entry.path().string()).value_or(""), source, error))
        << error;
    const std::string bytes = meshsource::WriteMeshFile(source);
    const std::string name = entry.path().stem().string();
    const std::string file = "gaf/" + name + ".dfs";
    VfsAddMemoryFile(file.c_str(), bytes.data(), bytes.size());
    std::unique_ptr<GKMeshObject> model(LoadMeshObject(name.c_str(), file.c_str(), 0));
    // Removed before the checks, because a failing ASSERT leaves the test at once and the file
    // would stay registered for the tests after it.
    VfsRemoveFile(file.c_str());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->m_child, nullptr);
    EXPECT_EQ(LastMeshLoadWork().objects, 1u);
    ASSERT_NE(model->FirstMesh(), nullptr);
    // Taking the front object needs no check, as the parser refuses a source without one. A node
    // lost on the way to the model would make the two counts differ.
    EXPECT_EQ(model->FirstMesh()->m_attachments.size(), source.objects.front().nodes.size());
  }
  EXPECT_GE(sources, 3u);
  EXPECT_EQ(log.text, "");
}

TEST(MakeMeshProgram, WritesTheFileOrSaysWhyNot) {
  kestest::TempDir dir;
  const std::string source = dir.write("a.mesh", "material m\nobject a\nbox m 0 0 0 1 1 1\n");
  // Runs the program inside the test process. The name is inserted before the pointers are
  // collected, since inserting can move the strings they point into.
  auto run = [](std::vector<std::string> args, std::string* said = nullptr) {
    args.insert(args.begin(), "makemesh");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    FILE* err = std::tmpfile();
    const int code = meshsource::RunCommandLine(static_cast<int>(argv.size()), argv.data(), err);
    if (said) {
      // The stream was last written to, so it has to be rewound before it is read. Only the first
      // line is kept, up to 511 characters, and the caller's string stays as it was if nothing was
      // written.
      std::rewind(err);
      char line[512] = {};
      if (std::fgets(line, sizeof line, err)) *said = line;
    }
    std::fclose(err);
    return code;
  };
  const std::string out = dir.file("a.dfs");
  ASSERT_EQ(run({source, out}), 0);
  const std::string written = plat::ReadWholeFile(out).value_or("");
  // The four bytes between the two ids hold the form's size and are not checked here.
  EXPECT_EQ(written.substr(0, 4), "FORM");
  EXPECT_EQ(written.substr(8, 4), "GAF1");

  // Code 2 stands for a wrong command line and 1 for a source that cannot be read or parsed. The
  // -o row has the right count of arguments, so it is refused for the option itself.
  EXPECT_EQ(run({source}), 2);
  EXPECT_EQ(run({source, out, "extra"}), 2);
  EXPECT_EQ(run({"-o", out}), 2);
  EXPECT_EQ(run({dir.file("missing.mesh"), dir.file("m.dfs")}), 1);
  // A broken source says where, and leaves the earlier output whole.
  std::string said;
  // The material is counted among the box's values: m 0 0 0 1 makes five, where the material, the
  // centre and the half sizes make seven. The output path is that of the first, successful run.
  EXPECT_EQ(run({dir.write("b.mesh", "material m\nobject b\nbox m 0 0 0 1\n"), out}, &said), 1);
  EXPECT_NE(said.find("b.mesh: line 3: box takes 7 values, not 5"), std::string::npos) << said;
  EXPECT_EQ(plat::ReadWholeFile(out).value_or(""), written);
}

}  // namespace
