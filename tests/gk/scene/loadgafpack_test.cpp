// Compiled on its own: its helpers share names with other tests of the folder.
#include "gk/scene/loadgafpack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/scene/gafman.h"
#include "gk/vfs.h"
#include "tests/gk/scene/meshtest.h"
#include "tests/support/gafpackwriter.h"

namespace {

using kestest::GafPackFace;
using kestest::GafPackMaterial;
using kestest::GafPackWriter;

class Log : public GameLog {
 public:
  Log() : m_previous(g_game_log) { g_game_log = this; }
  ~Log() override { g_game_log = m_previous; }
  void Write(const char* text) override { text_ += text; }
  std::string text_;

 private:
  GameLog* m_previous;
};

std::string Tga() {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = 1;
  t[14] = 1;
  t[16] = 24;
  t[17] = 0x20;
  return t + std::string("\x10\x20\x30", 3);
}

class LoadGafPackTest : public meshtest::MeshTest {
 protected:
  LoadGafPackTest() { File("textures/hull.tga", Tga()); }
  ~LoadGafPackTest() override {
    FreeAllMeshes();
    FreeGAFMaterialCache();
    for (const std::string& f : m_files) VfsRemoveFile(f.c_str());
  }
  void File(const std::string& name, const std::string& bytes) {
    VfsAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
    m_files.push_back(name);
  }
  // A "GAF Test4" pack whose table names `listed` and whose record is `name`.
  static std::string Test4(const std::string& listed, const std::string& name, std::vector<GafPackMaterial> mats) {
    GafPackWriter w("GAF Test4");
    w.Table({listed}).Materials(mats).U32(7).TableEntryHere(0).RecordHeader(name);
    w.Triangles(0, {0, 0, 3, 4, 0, 0, 0, 1, 0}, {0, 1, 2}).Triangles(9, {0, 0, 0}, {0, 0, 0}).EndPrimitives();
    return w.Bytes();
  }
  static void ExpectSphere(GKMesh* m) {
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->m_radius, 2);
    ASSERT_EQ(m->m_opaqueparts.size(), 1u);
    const GKPrimitive* p = m->m_opaqueparts[0].prim;
    EXPECT_EQ(p->count, 15);  // 4 x 2 sides: 5 x 3 vertices
    ASSERT_NE(p->material, nullptr);
    EXPECT_EQ(p->material->diffuse[0], 1);
    EXPECT_EQ(p->material->diffuse[3], 1);
    EXPECT_EQ(p->material->selfIllumination, 1);
  }
  std::vector<std::string> m_files;
  Log m_log;
};

TEST_F(LoadGafPackTest, TableAndRecord) {
  File("gaf/a.gaf", Test4("hull", "hull", {{{1, 1, 1}, 0, 0, "hull.tga", ""}}));
  GKMesh* m = LoadGAFPack("hull", "gaf/a.gaf", 0, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->m_opaqueparts.size(), 2u);
  EXPECT_EQ(m->m_opaqueparts[0].prim->indexCount, 3);
  EXPECT_NE(m->m_opaqueparts[0].prim->material->textures[0], nullptr);
  EXPECT_EQ(m->m_opaqueparts[1].prim->material, nullptr);  // index outside the table
  EXPECT_FLOAT_EQ(m->m_radius, 4);
  EXPECT_FLOAT_EQ(m->m_radiusSquared, 16);
  GKMesh* registered = GetMesh(nullptr, "hull");
  EXPECT_EQ(registered, m);
  registered->Release();

  // A table naming the mesh twice: the last entry's record is read.
  GafPackWriter twice("GAF Test4");
  twice.Table({"twice", "twice"}).Materials({});
  twice.TableEntryHere(0).RecordHeader("twice").Triangles(0, {0, 0, 3, 0, 3, 0, 3, 0, 0}, {0, 1, 2}).EndPrimitives();
  twice.TableEntryHere(1).RecordHeader("twice").Triangles(0, {0, 0, 5, 0, 5, 0, 5, 0, 0}, {0, 1, 2}).EndPrimitives();
  File("gaf/twice.gaf", twice.Bytes());
  GKMesh* last = LoadGAFPack("twice", "gaf/twice.gaf", 0, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_FLOAT_EQ(last->m_radius, 5);
}

TEST_F(LoadGafPackTest, DefaultSphere) {
  File("gaf/b.gaf", Test4("other", "other", {}));
  ExpectSphere(LoadGAFPack("hull", "gaf/b.gaf", 0, nullptr));
  ExpectSphere(LoadGAFPack("gone", "gaf/none.gaf", 0, nullptr));
  EXPECT_NE(m_log.text_.find("LoadGAF: Can't load gaf/none.gaf\n"), std::string::npos);
  EXPECT_EQ(RegisteredMeshCount(), 2u);
  File("gaf/c.gaf", GafPackWriter("GAF Test9").U32(0).Bytes());
  EXPECT_EQ(LoadGAFPack("x", "gaf/c.gaf", 0, nullptr), nullptr);
  EXPECT_EQ(RegisteredMeshCount(), 2u);
}

TEST_F(LoadGafPackTest, PacksShareTexturedMaterials) {
  const GafPackMaterial mat{{0.5f, 0.5f, 0.5f}, 0, 0.25f, "hull.tga", ""};
  File("gaf/one.gaf", Test4("a", "a", {mat}));
  File("gaf/two.gaf", Test4("b", "b", {mat}));
  GKMesh* a = LoadGAFPack("a", "gaf/one.gaf", 0, nullptr)->AddRef();
  GKMesh* b = LoadGAFPack("b", "gaf/two.gaf", 0, nullptr)->AddRef();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  SuperMaterial* shared = a->m_opaqueparts[0].prim->material;
  EXPECT_EQ(shared, b->m_opaqueparts[0].prim->material);
  EXPECT_EQ(GAFMaterialCacheSize(), 1u);
  EXPECT_EQ(shared->references, 3);  // the cache and one per part
  UnregisterMesh("a");
  a->Release();
  a->Release();
  EXPECT_EQ(shared->references, 2);
  b->Render(&m_gl, 0);
  b->Release();
}

TEST_F(LoadGafPackTest, FaceRecords) {
  GafPackWriter w("GAF Test2");
  w.Materials({{{}, 0, 0, "color 255 0 0", ""}, {{}, 0, 0, "hull.tga", ""}}).RecordHeader("rock");
  const double up[3][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  auto face = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t ta, uint32_t material) {
    GafPackFace f{{a, b, c}, {ta, ta, 1}, material, {}};
    std::memcpy(f.normal, up, sizeof up);
    return f;
  };
  // Material 1 first in the file; material 0's two faces share a corner.
  // Material 1's second face meets its first at position 0 with another
  // texture coordinate (a seam) and at position 2 with the same one.
  w.FaceMesh({0, 0, 0, 3, 0, 0, 0, 4, 0, 1, 1, 0}, {0.25f, 0.5f, 0, 1, 1, 0},
             {face(0, 1, 2, 0, 1), face(0, 1, 2, 0, 0), face(1, 3, 2, 0, 0), face(0, 2, 3, 1, 1)});
  File("gaf/rock.gaf", w.Bytes());
  GKMesh* m = LoadGAFPack("rock", "gaf/rock.gaf", 0, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->m_opaqueparts.size(), 2u);
  const GKPrimitive* red = m->m_opaqueparts[0].prim;
  EXPECT_EQ(red->material->textures[0], nullptr);
  EXPECT_EQ(red->material->diffuse[0], 1);
  EXPECT_EQ(red->material->diffuse[1], 0);
  // Untextured: corners merge by position alone; 4 vertices, 6 indices.
  EXPECT_EQ(red->count, 4);
  EXPECT_EQ(red->indexCount, 6);
  // Textured: corners merge by position and texture coordinate; the seam
  // gives position 0 twice, 5 vertices for 6 indices.
  const GKPrimitive* textured = m->m_opaqueparts[1].prim;
  EXPECT_NE(textured->material->textures[0], nullptr);
  EXPECT_EQ(textured->count, 5);
  EXPECT_EQ(textured->indexCount, 6);
  EXPECT_EQ(std::vector<uint16_t>(textured->indices, textured->indices + 6), (std::vector<uint16_t>{0, 1, 2, 3, 2, 4}));
  EXPECT_FLOAT_EQ(textured->texcoords[0], 0.75f);
  EXPECT_FLOAT_EQ(textured->texcoords[1], 0.5f);
  EXPECT_FLOAT_EQ(textured->texcoords[6], 0);  // position 0 again, at (1 - 1, 1 - 1)
  EXPECT_FLOAT_EQ(textured->texcoords[7], 0);
  EXPECT_FLOAT_EQ(textured->positions[9], 0);
  EXPECT_FLOAT_EQ(m->m_radius, 4);
  EXPECT_FLOAT_EQ(m->m_radiusSquared, 16);
}

TEST_F(LoadGafPackTest, DamagedRecordsGiveTheSphere) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  auto test3 = [](uint32_t faceIndex, uint32_t faceCount, uint32_t texCount) {
    GafPackWriter w("GAF Test3");
    w.Materials({}).RecordHeader("r").U32(3);
    for (int i = 0; i < 9; ++i) w.F32(1);
    w.U32(texCount);
    for (uint32_t i = 0; i < 3 * std::min<uint32_t>(texCount, 1); ++i) w.F32(0);
    w.U32(faceCount).U32(faceIndex).U32(1).U32(2).U32(0).U32(0).U32(0).U32(0);
    for (int i = 0; i < 19; ++i) w.F32(0);
    return w.Bytes();
  };
  auto test4Index = [](uint32_t index) {
    GafPackWriter w("GAF Test4");
    w.Table({"r"}).Materials({}).TableEntryHere(0).RecordHeader("r");
    w.Triangles(0, {0, 0, 1, 0, 1, 0, 1, 0, 0}, {0, 1, index}).EndPrimitives();
    return w.Bytes();
  };
  // Primitives of 65536 vertices each and no arrays.
  auto bare = [](int count) {
    GafPackWriter w("GAF Test4");
    w.Table({"r"}).Materials({}).TableEntryHere(0).RecordHeader("r");
    for (int i = 0; i < count; ++i) w.U32(0).U32(6).U32(65536).U32(0).U32(0).U32(0).U32(0).U32(0);
    return w.EndPrimitives().Bytes();
  };
  const Case cases[] = {
      {"position index past the table", test3(3, 1, 1)},
      {"face count past the file", test3(0, 0x10000000, 1)},
      {"no texture coordinates", test3(0, 1, 0)},
      {"texture count past the file", test3(0, 1, 0x40000000)},
      {"material count past the file", GafPackWriter("GAF Test4b").U32(0).U32(0x7FFFFFFF).Bytes()},
      {"table past the file", GafPackWriter("GAF Test4").U32(0xFFFFFFFF).Bytes()},
      {"triangle index at the vertex count", test4Index(3)},
      {"primitives of the most vertices, without arrays", bare(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File("gaf/d.gaf", c.bytes);
    ExpectSphere(LoadGAFPack("r", "gaf/d.gaf", 0, nullptr));
    FreeAllMeshes();
  }
  File("gaf/ok.gaf", test3(2, 1, 1));
  GKMesh* m = LoadGAFPack("r", "gaf/ok.gaf", 0, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_opaqueparts[0].prim->count, 2);  // corners 2, 1, 2: untextured, merged by position
  FreeAllMeshes();
  File("gaf/ok4.gaf", test4Index(2));
  GKMesh* triangle = LoadGAFPack("r", "gaf/ok4.gaf", 0, nullptr);
  ASSERT_NE(triangle, nullptr);
  EXPECT_FLOAT_EQ(triangle->m_radius, 1);  // the record's triangle, not the sphere
  // One primitive of the most vertices without arrays is read.
  FreeAllMeshes();
  File("gaf/bare.gaf", bare(1));
  GKMesh* bare1 = LoadGAFPack("r", "gaf/bare.gaf", 0, nullptr);
  ASSERT_NE(bare1, nullptr);
  ASSERT_EQ(bare1->m_opaqueparts.size(), 1u);
  EXPECT_EQ(bare1->m_opaqueparts[0].prim->count, 65536);
}

// Packs of marker words: a record starts at every word, and each runs on to
// the end of the file before it fails (a key list that never ends, or
// positions claiming every byte left). The scan is counted, never timed:
// read again from every marker, the 256 KiB pack took 24 s.
TEST_F(LoadGafPackTest, MarkerWordsAreScannedOnce) {
  struct Case {
    const char* version;
    bool claimsPositions;  // one record whose positions are the marker words
    size_t kib;
  };
  const Case cases[] = {{"GAF Test2", false, 16},
                        {"GAF Test2", false, 256},
                        {"GAF Test2", false, 1024},
                        {"GAF Test4", false, 256},
                        {"GAF Test2", true, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.claimsPositions ? " positions " : " markers ") + std::to_string(c.kib));
    GafPackWriter w(c.version);
    if (std::string(c.version) == "GAF Test4") w.Table({});
    w.Materials({});
    const size_t words = c.kib * 1024 / 4;
    if (c.claimsPositions) {
      w.U32(1).Fixed("other").Fixed("").Fixed("", 40).U32(0).U32(static_cast<uint32_t>(words / 3));
    }
    for (size_t i = 0; i < words; ++i) w.U32(1);
    const std::string& bytes = w.Bytes();
    GafPackScan scan;
    GKMesh* m = LoadGAFPackFromMemory("r", "gaf/m.gaf", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      nullptr, &scan);
    ExpectSphere(m);
    EXPECT_EQ(scan.attempts, 1u);
    // The head (before the scan) may be read twice; the body once.
    EXPECT_LE(scan.bytes, bytes.size() + 64);
    EXPECT_GE(scan.bytes, bytes.size() - 24);
    FreeAllMeshes();
  }
}

// A pack's material records each find their cached material by a key: the
// cache holds every textured material read so far, so a walk over it for
// each record cost a pack of n distinct names n^2 comparisons at every
// read (a 1 MiB pack read twice took 5.5 s). Counted, never timed: each
// record is compared with at most one cached material, at n and at 8n, on
// the first read (all new) and the second (all found).
TEST_F(LoadGafPackTest, MaterialLookupsAreLinearInThePack) {
  struct Case {
    const char* version;
    uint32_t names;
  };
  const Case cases[] = {{"GAF Test2", 256},  {"GAF Test2", 2048},  {"GAF Test4", 256},
                        {"GAF Test4", 2048}, {"GAF Test4b", 256}, {"GAF Test4b", 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.names));
    std::vector<GafPackMaterial> materials;
    for (uint32_t i = 0; i < c.names; ++i) {
      if (std::string(c.version) == "GAF Test2") {
        materials.push_back({{}, 0, 0, "t" + std::to_string(i) + ".tga", ""});
      } else {
        // Each texture twice, in two colours.
        materials.push_back({{0.5f, float(i % 2), 1}, 0, 0, "t" + std::to_string(i / 2) + ".tga", ""});
      }
    }
    GafPackWriter w(c.version);
    if (std::string(c.version) != "GAF Test2") w.Table({});
    const std::string& bytes = w.Materials(materials).Bytes();
    for (const size_t expectedCompares : {size_t{0}, size_t{c.names}}) {
      GafPackScan scan;
      ExpectSphere(LoadGAFPackFromMemory("r", "gaf/names.gaf", reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size(), nullptr, &scan));
      EXPECT_EQ(scan.cacheCompares, expectedCompares);
      EXPECT_EQ(GAFMaterialCacheSize(), c.names);
      FreeAllMeshes();
    }
    FreeGAFMaterialCache();
  }
}

// A record finds the material a walk over the cache from its first entry
// to its last, keeping each match, found: names compared with their case,
// colours compared as numbers (0 and -0 alike, NaN never), a "GAF Test2"
// record by its name alone.
TEST_F(LoadGafPackTest, PackMaterialsAreSharedAsBefore) {
  // Each pack's one triangle list uses its material 0.
  auto test4 = [](const std::string& mesh, const GafPackMaterial& m) {
    GafPackWriter w("GAF Test4");
    w.Table({mesh}).Materials({m}).TableEntryHere(0).RecordHeader(mesh);
    w.Triangles(0, {0, 0, 1, 0, 1, 0, 1, 0, 0}, {0, 1, 2}).EndPrimitives();
    return w.Bytes();
  };
  auto test2 = [](const std::string& mesh, const std::string& texture) {
    GafPackWriter w("GAF Test2");
    w.Materials({{{}, 0, 0, texture, ""}}).RecordHeader(mesh);
    GafPackFace f{{0, 1, 2}, {0, 0, 0}, 0, {}};
    return w.FaceMesh({0, 0, 1, 0, 1, 0, 1, 0, 0}, {0, 0, 0}, {f}).Bytes();
  };
  auto material = [this](const std::string& mesh, const std::string& pack) {
    File("gaf/" + mesh + ".gaf", pack);
    GKMesh* m = LoadGAFPack(mesh.c_str(), ("gaf/" + mesh + ".gaf").c_str(), 0, nullptr);
    const MeshPartList& parts = m->m_opaqueparts.empty() ? m->m_translucentparts : m->m_opaqueparts;
    return parts.empty() ? nullptr : parts[0].prim->material;
  };
  const float nan = std::nanf("");
  const SuperMaterial* red = material("red", test4("red", {{1, 0, 0}, 0, 0, "hull.tga", ""}));
  const SuperMaterial* green = material("green", test4("green", {{0, 1, 0}, 0, 0, "hull.tga", ""}));
  ASSERT_NE(red, nullptr);
  EXPECT_NE(red, green);
  EXPECT_EQ(material("red2", test4("red2", {{1, -0.0f, 0}, 0, 0, "hull.tga", ""})), red);
  EXPECT_EQ(material("green2", test4("green2", {{0, 1, 0}, 0, 0, "hull.tga", ""})), green);
  // A "GAF Test2" name finds the last material made of that texture.
  EXPECT_EQ(material("plain", test2("plain", "hull.tga")), green);
  EXPECT_EQ(GAFMaterialCacheSize(), 2u);
  // Another case is another name; its entry (white, opaque, unlit) is one a
  // later record of those values finds.
  const SuperMaterial* upper = material("upper", test2("upper", "HULL.tga"));
  EXPECT_NE(upper, green);
  EXPECT_EQ(GAFMaterialCacheSize(), 3u);
  EXPECT_EQ(material("upper4", test4("upper4", {{0, 0, 0}, 0, 0, "HULL.tga", ""})), upper);
  // A colour that is not a number matches nothing, not even itself.
  const SuperMaterial* odd = material("odd", test4("odd", {{nan, 0, 0}, 0, 0, "hull.tga", ""}));
  const SuperMaterial* odd2 = material("odd2", test4("odd2", {{nan, 0, 0}, 0, 0, "hull.tga", ""}));
  EXPECT_NE(odd2, odd);
  EXPECT_EQ(GAFMaterialCacheSize(), 5u);
  // A "GAF Test2" name still finds the last made, whatever its colour.
  EXPECT_EQ(material("after", test2("after", "hull.tga")), odd2);
  EXPECT_EQ(GAFMaterialCacheSize(), 5u);
}

// Records refused after their primitives made vertices: the scan goes on
// to the next, and the vertices all records made count against one budget
// of one primitive's worth beyond what the pack holds, as one record's do
// (a budget per record let each refused record make and clear 1.3 MB).
// Counted: the vertices made.
TEST_F(LoadGafPackTest, RefusedRecordsShareTheVertexBudget) {
  for (const int records : {1, 16, 128}) {
    SCOPED_TRACE(records);
    GafPackWriter w("GAF Test4");
    w.Table({"r"}).Materials({}).TableEntryHere(0);
    for (int i = 0; i < records; ++i) {
      // The most vertices without arrays, then a triangle naming vertex 5
      // of 3: refused.
      w.RecordHeader("r").U32(0).U32(6).U32(65536).U32(0).U32(0).U32(0).U32(0).U32(0);
      w.Triangles(0, {0, 0, 1, 0, 1, 0, 1, 0, 0}, {0, 1, 5});
    }
    const std::string& bytes = w.Bytes();
    GafPackScan scan;
    ExpectSphere(LoadGAFPackFromMemory("r", "gaf/refused.gaf", reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size(), nullptr, &scan));
    EXPECT_GE(scan.attempts, size_t(records));  // and more, from words inside refused records
    EXPECT_LE(scan.vertices, 65536 + bytes.size() / 4);
    FreeAllMeshes();
  }
  // A record's own primitives of the most vertices each, all with arrays,
  // are read whole.
  std::vector<float> positions(3 * 65536, 1.0f);
  GafPackWriter w("GAF Test4");
  w.Table({"r"}).Materials({}).TableEntryHere(0).RecordHeader("r");
  w.Triangles(0, positions, {0, 1, 65535}).Triangles(0, positions, {0, 1, 2}).EndPrimitives();
  const std::string& bytes = w.Bytes();
  GafPackScan scan;
  GKMesh* m = LoadGAFPackFromMemory("r", "gaf/full.gaf", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    nullptr, &scan);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->m_opaqueparts.size(), 2u);
  EXPECT_EQ(m->m_opaqueparts[1].prim->count, 65536);
  EXPECT_EQ(scan.vertices, 2u * 65536);
}

TEST_F(LoadGafPackTest, Test4bIlluminationTexture) {
  GafPackWriter w("GAF Test4b");
  w.Table({"s"}).Materials({{{1, 1, 1}, 0.5f, 0, "", "hull.tga"}}).TableEntryHere(0).RecordHeader("s");
  w.Triangles(0, {0, 0, 1, 0, 1, 0, 1, 0, 0}, {0, 1, 2}).EndPrimitives();
  File("gaf/s.gaf", w.Bytes());
  GKMesh* m = LoadGAFPack("s", "gaf/s.gaf", 0, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->m_translucentparts.size(), 1u);
  const SuperMaterial* mat = m->m_translucentparts[0].prim->material;
  EXPECT_NE(mat->textures[3], nullptr);
  EXPECT_EQ(mat->textures[0], nullptr);
  EXPECT_EQ(mat->flags & 0x25, 0x25u);
  EXPECT_FLOAT_EQ(mat->diffuse[3], 0.5f);
  EXPECT_EQ(GAFMaterialCacheSize(), 1u);
}

}  // namespace
