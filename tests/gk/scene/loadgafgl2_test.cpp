/*
 * Checks the mesh file loader from bytes to registered meshes. Each test writes a file with
 * GafGl2Writer, places it in the virtual file system, and loads it by object name; the loader
 * registers the objects it accepts and returns the one asked for. The results are read from the
 * mesh registry, the supervisor's materials, the captured log and standard output. Later tests
 * feed damaged or hollow data and expect the bad object to be refused while its neighbours load.
 */
#include "gk/scene/loadgafgl2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/scene/gafman.h"
#include "gk/vfs.h"
#include "tests/gk/scene/meshtest.h"
#include "tools/gafgl2writer.h"

namespace {

using gafgl2::GafGl2Writer;
using gafgl2::OneTriangle;

// Takes the place of the global game log while it lives and puts the previous one back afterwards,
// so nested logs must end in the reverse order of their creation.
class Log : public GameLog {
 public:
  Log() : m_previous(g_game_log) { g_game_log = this; }
  ~Log() override { g_game_log = m_previous; }
  void Write(const char* text) override { text_ += text; }
  std::string text_;

 private:
  GameLog* m_previous;
};

// A 1 x 1 uncompressed true-colour image.
std::string Tga() {
  // An 18-byte header: type 2, width and height 1 in the low bytes at 12 and 14, 24 bits a pixel,
  // rows from the top. One three-byte pixel follows, so the file is 21 bytes.
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = 1;
  t[14] = 1;
  t[16] = 24;
  t[17] = 0x20;
  return t + std::string("\x10\x20\x30", 3);
}

class LoadGafgl2Test : public meshtest::MeshTest {
 protected:
  ~LoadGafgl2Test() override {
    // Files left behind could be found by the texture search of a later test.
    for (const std::string& f : m_files) VfsRemoveFile(f.c_str());
  }
  void File(const std::string& name, const std::string& bytes) {
    VfsAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
    m_files.push_back(name);
  }
  // An object of one triangle with the material.
  static void Object(GafGl2Writer& w, const std::string& name, const std::string& material = "") {
    // The GOBJ chunk stays open over both statements: the first End closes only INFO, which holds
    // radius 3 and its square 9, and the last one closes the object.
    w.Begin("GOBJ").FixedName(name).Begin("INFO").Floats({3, 9}).End();
    w.Triangles("PRI2", material, OneTriangle(), {0, 1, 2}).End();
  }
  GKMesh* Registered(const char* name) {
    GKMesh* m = GetMesh(nullptr, name);
    // GetMesh hands out a reference, which is given back at once. The caller only borrows the
    // pointer, and it stays good as long as the registry keeps the mesh.
    if (m) m->Release();
    return m;
  }
  static size_t Parts(GKMesh* m) { return m->m_opaqueparts.size() + m->m_translucentparts.size(); }
  std::vector<std::string> m_files;
  Log m_log;
};

TEST_F(LoadGafgl2Test, RegistersEveryObjectAndReturnsTheOneAsked) {
  GafGl2Writer w;
  Object(w, "hull");
  Object(w, "turret");
  File("gaf/two.dfs", w.Finish());
  GKMesh* m = LoadGKMeshes("turret", "gaf/two.dfs", 0, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m, Registered("turret"));
  // The object that was not asked for is registered too, so a later request for it need not read
  // the file again.
  EXPECT_NE(Registered("hull"), nullptr);
  EXPECT_EQ(RegisteredMeshCount(), 2u);
  EXPECT_FLOAT_EQ(m->m_radius, 3);
  EXPECT_FLOAT_EQ(m->m_radiusSquared, 9);
  ASSERT_EQ(Parts(m), 1u);
  EXPECT_EQ(m->m_opaqueparts[0].prim->indexCount, 3);
  // Buffers are built at load.
  EXPECT_EQ(m_gl.CallsNamed("CreateVB").size(), 2u);
}

TEST_F(LoadGafgl2Test, NameInAnotherCaseIsNotFound) {
  GafGl2Writer w;
  Object(w, "Hull");
  File("gaf/case.dfs", w.Finish());
  // The short message goes to standard output and the detailed reason to the game log, so the two
  // are captured separately.
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadGKMeshes("hull", "gaf/case.dfs", 0, nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LoadGKMeshes: Can't load 'hull' in 'gaf/case.dfs'\n");
  EXPECT_NE(m_log.text_.find("Error: Couldn't find hull in file gaf/case.dfs.\n"), std::string::npos);
  // The name comparison failed, not the load: the object is registered under its own spelling.
  EXPECT_NE(Registered("Hull"), nullptr);

  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadGKMeshes("hull", "gaf/missing.dfs", 0, nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LoadGKMeshes: Can't load 'hull' in 'gaf/missing.dfs'\n");
}

TEST_F(LoadGafgl2Test, MaterialChunks) {
  GafGl2Writer w;
  // FLAG is translated rather than copied: with the same alpha of 0.5, 0x102 becomes 37 for glass,
  // while 1 stays 1 for solid.
  w.Begin("MAT1").FixedName("glass").Colour("COLR", 1, 1, 1, 0.5f).Begin("FLAG").U32(0x102).End().End();
  // The fourth SPEC value is the exponent. A black specular colour turns it to 0 whatever was
  // written, here 40; shiny's 300 is held to 128 and its specular[3] is 1.
  w.Begin("MAT2").PaddedName("dull").Colour("SPEC", 0, 0, 0, 40).End();
  w.Begin("MAT1").FixedName("shiny").Colour("SPEC", 1, 1, 1, 300).Begin("ILUM").F32(0.75f).End().End();
  w.Begin("MAT1").FixedName("solid").Colour("COLR", 1, 1, 1, 0.5f).Begin("FLAG").U32(1).End().End();
  w.Begin("GOBJ").FixedName("a");
  w.Triangles("PRI2", "glass", OneTriangle(), {0, 1, 2});
  w.Triangles("PRI3", "dull", OneTriangle(), {0, 1, 2});
  w.Triangles("PRIM", "shiny", OneTriangle(), {0, 1, 2});
  w.Triangles("PRI2", "solid", OneTriangle(), {0, 1, 2});
  w.Triangles("PRI2", "Material #12", OneTriangle(), {0, 1, 2});
  w.End();
  File("gaf/mats.dfs", w.Finish());
  GKMesh* m = LoadGKMeshes("a", "gaf/mats.dfs", 0, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Parts(m), 4u);  // the "Material #" primitive left no part
  SuperMaterial* glass = m_supervisor.GetMaterial("glass");
  SuperMaterial* dull = m_supervisor.GetMaterial("dull");
  SuperMaterial* shiny = m_supervisor.GetMaterial("shiny");
  SuperMaterial* solid = m_supervisor.GetMaterial("solid");
  EXPECT_EQ(glass->flags, 37u);
  EXPECT_EQ(solid->flags, 1u);
  EXPECT_FLOAT_EQ(dull->specularExponent, 0);
  EXPECT_FLOAT_EQ(shiny->specularExponent, 128);
  EXPECT_FLOAT_EQ(shiny->specular[3], 1);
  EXPECT_FLOAT_EQ(shiny->selfIllumination, 0.75f);
  // The reader's own references are gone; the parts and this test hold the rest.
  EXPECT_EQ(glass->references, 2);
  for (SuperMaterial* s : {glass, dull, shiny, solid}) m_supervisor.ReleaseMaterial(s);
}

TEST_F(LoadGafgl2Test, TexturesAndTwoSets) {
  File("temp/rock.tga", Tga());
  File("textures/sky_cubemap.tga", Tga());
  GafGl2Writer w;
  // No .bmp exists; the loader tries other extensions and finds temp/rock.tga. DIFF fills texture
  // slot 0 and REFL slot 2.
  w.Begin("MAT1").FixedName("rock").TextChunk("DIFF", "rock.bmp").End();
  w.Begin("MAT1").FixedName("sky").TextChunk("REFL", "sky_cubemap.png").End();
  w.Begin("GOBJ").FixedName("a").Triangles("PRI2", "rock", OneTriangle(), {0, 1, 2}, 2);
  w.Triangles("PRI2", "sky", OneTriangle(), {0, 1, 2}).End();
  File("gaf/tex.dfs", w.Finish());
  GKMesh* m = LoadGKMeshes("a", "gaf/tex.dfs", 0, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_opaqueparts[0].prim->type, kPrimIndexedTriangleList | kPrimTwoTexCoordSets);
  // The first set takes 3 vertices times 2 floats, indices 0 to 5, so index 6 is the first
  // coordinate of the second set.
  EXPECT_FLOAT_EQ(m->m_opaqueparts[0].prim->texcoords[2 * 3], 0.75f);  // the second set follows the first
  SuperMaterial* rock = m_supervisor.GetMaterial("rock");
  ASSERT_NE(rock->textures[0], nullptr);
  EXPECT_EQ(rock->diffuse[0], 1.0f);
  SuperMaterial* sky = m_supervisor.GetMaterial("sky");
  ASSERT_NE(sky->textures[2], nullptr);
  EXPECT_EQ(sky->textures[2]->flags & 4, 4);
  m_supervisor.ReleaseMaterial(rock);
  m_supervisor.ReleaseMaterial(sky);
}

// A material's texture is looked for under "textures/" (the name as given,
// then with each other extension) before "temp/" (the same way): of two
// files a model could show, the one in "textures/" is shown.
TEST_F(LoadGafgl2Test, TexturesAreFoundInTexturesBeforeTemp) {
  const struct {
    const char* asked;
    std::vector<const char*> files;
    const char* found;  // null: none
  } cases[] = {
      {"both.tga", {"temp/both.tga", "textures/both.tga"}, "textures/both.tga"},
      {"other.bmp", {"temp/other.bmp", "textures/other.tga"}, "textures/other.tga"},
      {"renamed.jpg", {"temp/renamed.tga", "textures/renamed.tga"}, "textures/renamed.tga"},
      {"tempalone.tga", {"temp/tempalone.tga"}, "temp/tempalone.tga"},
      {"tempother.png", {"temp/tempother.tga"}, "temp/tempother.tga"},
      {"nowhere.tga", {"other/nowhere.tga"}, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    for (const char* f : c.files) File(f, Tga());
    // A fresh name for each case, since materials and meshes are looked up by name and an earlier
    // case's would otherwise be found again.
    const std::string material = "order" + std::to_string(n++);
    GafGl2Writer w;
    w.Begin("MAT1").FixedName(material).TextChunk("DIFF", c.asked).End();
    Object(w, material, material);
    File("gaf/" + material + ".dfs", w.Finish());
    ASSERT_NE(LoadGKMeshes(material.c_str(), ("gaf/" + material + ".dfs").c_str(), 0, nullptr), nullptr);
    SuperMaterial* s = m_supervisor.GetMaterial(material.c_str());
    const SuperTexture* t = s->textures[0];
    if (c.found) {
      ASSERT_NE(t, nullptr);
      EXPECT_STREQ(t->name, c.found);
    } else {
      EXPECT_EQ(t, nullptr);
    }
    m_supervisor.ReleaseMaterial(s);
  }
}

TEST_F(LoadGafgl2Test, ProgressiveDataReplacesThePlainMesh) {
  GafGl2Writer w;
  w.Begin("GOBJ").FixedName("p").Begin("INFO").Floats({5, 25}).End();
  // Attachments read before the PMSH chunk belong to the plain mesh and vanish with it; the radius
  // from INFO is carried over.
  w.Attachment("lost", {0, 0, 0, 0, 0, 0, 1}, 1);
  w.Begin("PMSH").U32(1).FixedName("m").End();
  w.Attachment("kept", {1, 2, 3, 0, 0, 0, 2}, 1, "key=1");
  // Four vertices, two faces; the level removes the second face.
  w.Triangles("PRI2", "m", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 2});
  w.End();
  File("gaf/pm.dfs", w.Finish());
  GKMesh* m = LoadGKMeshes("p", "gaf/pm.dfs", 0, nullptr);
  ASSERT_NE(m, nullptr);
  // The caller gets an ordinary mesh even from progressive data, as Bake would give.
  EXPECT_EQ(m->m_progressive, 0);
  EXPECT_FLOAT_EQ(m->m_radius, 5);
  ASSERT_EQ(m->m_attachments.size(), 1u);
  EXPECT_EQ(m->m_attachments[0]->name, "kept");
  EXPECT_EQ(m->m_attachments[0]->properties, "key=1");
  // The file's quaternion is 0, 0, 0, 2, so the loader has normalised it to length 1.
  EXPECT_FLOAT_EQ(m->m_attachments[0]->orientation.w, 1);
  EXPECT_FLOAT_EQ(m->m_attachments[0]->position.z, 3);
}

// Each damaged object is refused with a logged reason; the file's other
// object still loads.
TEST_F(LoadGafgl2Test, DamagedObjectsAreRefused) {
  struct Case {
    const char* what;
    std::string body;
  };
  // Writes a primitive that claims n vertices and numIndices indices but carries at most three of
  // each, then cuts bytes off its end. Dropping the first 12 bytes of the finished file leaves the
  // bare chunk, ready to be placed inside an object.
  auto prim = [](uint32_t n, uint32_t numIndices, uint32_t index, size_t cut) {
    GafGl2Writer w;
    w.Begin("PRI2").U32(0).U32(6).U32(n).U32(numIndices).U32(1).U32(0).U32(0).U32(1);
    for (uint32_t i = 0; i < 3 * std::min<uint32_t>(n, 3); ++i) w.F32(0);
    for (uint32_t i = 0; i < std::min<uint32_t>(numIndices, 3); ++i) w.U32(index);
    std::string s = w.End().Finish().substr(12);
    return s.substr(0, s.size() - cut);
  };
  // Triangle arrays of the most vertices that carry no arrays at all: 40
  // bytes a primitive.
  auto hollow = [](int count) {
    GafGl2Writer w;
    for (int i = 0; i < count; ++i) w.Begin("PRI2").U32(0).U32(6).U32(65536).U32(0).U32(0).U32(0).U32(0).U32(0).End();
    return w.Finish().substr(12);
  };
  const Case cases[] = {
      {"index past the vertices", prim(3, 3, 3, 0)},
      {"short indices", prim(3, 3, 0, 4)},
      {"short positions", prim(3, 3, 0, 20)},
      {"too many vertices", prim(70000, 3, 0, 0)},
      {"vertex count past the chunk", prim(0x40000000, 3, 0, 0)},
      {"index count past the chunk", prim(3, 0xFFFFFFF0u, 0, 0)},
      {"reserved material name",
       GafGl2Writer().Triangles("PRI2", "#gafpack:0", OneTriangle(), {0, 1, 2}).Finish().substr(12)},
      {"primitives of the most vertices, without arrays", hollow(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GafGl2Writer w;
    w.Begin("GOBJ").FixedName("bad").Bytes(c.body).End();
    // Written after the bad object, so finding it registered shows that the reader went on past
    // the refusal.
    Object(w, "good");
    File("gaf/bad.dfs", w.Finish());
    m_log.text_.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadGKMeshes("bad", "gaf/bad.dfs", 0, nullptr), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(m_log.text_.find("refused"), std::string::npos) << m_log.text_;
    EXPECT_NE(Registered("good"), nullptr);
    // Otherwise the "good" mesh of this case would satisfy the check in the next one.
    FreeAllMeshes();
  }
}

// A triangle array's vertices are made whether or not the file carries
// arrays for them: over the whole file, those made without their bytes are
// held to one primitive's worth, in one object or spread over many, so 40
// bytes no longer make 1.3 MB (a 20 KB file made 654 MB in the client).
// Counted: the vertices of every mesh the file gave.
TEST_F(LoadGafgl2Test, PrimitivesWithoutArraysMakeOnePrimitivesWorth) {
  struct Case {
    const char* what;
    int objects, primitives;  // hollow primitives per object
    size_t vertices;          // made, in all
  };
  // The allowance of 65536 covers the whole file. Eight hollow primitives in one object overrun it
  // and the object gives nothing; spread over 64 objects, the first uses it up and the rest are
  // refused.
  const Case cases[] = {
      {"one", 1, 1, 65536},
      {"eight in one object", 1, 8, 0},  // refused whole
      {"one each in 64 objects", 64, 1, 65536},
      {"64 in one object", 1, 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GafGl2Writer w;
    for (int o = 0; o < c.objects; ++o) {
      w.Begin("GOBJ").FixedName("h" + std::to_string(o));
      for (int i = 0; i < c.primitives; ++i)
        w.Begin("PRI2").U32(0).U32(6).U32(65536).U32(0).U32(0).U32(0).U32(0).U32(0).End();
      w.End();
    }
    const std::string bytes = w.Finish();
    // Static, so the lambda can add to it without a capture; for the same reason it must be reset
    // for each case.
    static size_t s_vertices;
    s_vertices = 0;
    const MeshLoaderCallback count = [](GKMesh* mesh, const char*) {
      for (const MeshPartList* parts : {&mesh->m_opaqueparts, &mesh->m_translucentparts})
        for (const MeshPart& part : *parts) s_vertices += static_cast<size_t>(part.prim->count);
      // The callback is handed a reference to the mesh and has to give it back.
      mesh->Release();
    };
    m_log.text_.clear();
    LoadGKMeshesFromMemory(nullptr, "gaf/hollow.dfs", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                           count);
    EXPECT_EQ(s_vertices, c.vertices);
    EXPECT_LE(s_vertices, 65536 + bytes.size() / 4);
    // Only the single hollow primitive passes without a refusal in the log.
    EXPECT_EQ(m_log.text_.find("refused") != std::string::npos, c.vertices == 0 || c.objects > 1) << m_log.text_;
  }
  // A real object's arrays are all read, however many vertices they hold.
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < 40000; ++i) {
    positions.insert(positions.end(), {float(i), 1, 2});
    indices.push_back(i);
  }
  GafGl2Writer w;
  w.Begin("GOBJ").FixedName("big");
  // Two primitives of 40000 make 80000 vertices, more than the hollow allowance, but their bytes
  // are in the file and do not count against it.
  for (int i = 0; i < 2; ++i) w.Triangles("PRI2", "", positions, indices);
  File("gaf/big.dfs", w.End().Finish());
  GKMesh* big = LoadGKMeshes("big", "gaf/big.dfs", 0, nullptr);
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(Parts(big), 2u);
  EXPECT_EQ(big->m_opaqueparts[1].prim->count, 40000);
  // The x of the last vertex, which equals its number, so the array was read to its end.
  EXPECT_FLOAT_EQ(big->m_opaqueparts[1].prim->positions[3 * 39999], 39999);
}

TEST_F(LoadGafgl2Test, LevelsWritingOutsideThePartAreDropped) {
  GafGl2Writer w;
  w.Begin("GOBJ").FixedName("p").Begin("PMSH").U32(1).FixedName("m");
  // The face is placed at index 999 of a part that has only three indices.
  w.Begin("ECOL").U32(1).F32(1).Begin("TRIC").U32(0).U32(1).U32(1).Floats({}).U32(999).U32(0).U32(1).U32(2);
  w.U32(0).End().End().End();
  w.Triangles("PRI2", "m", OneTriangle(), {0, 1, 2}).End();
  File("gaf/lv.dfs", w.Finish());
  GKMesh* m = LoadGKMeshes("p", "gaf/lv.dfs", 0, nullptr);
  ASSERT_NE(m, nullptr);
  // Unlike a damaged primitive, a bad level costs only itself: the object still loads with its
  // full triangle.
  EXPECT_NE(m_log.text_.find("dropped"), std::string::npos);
  ASSERT_EQ(Parts(m), 1u);
  EXPECT_EQ(m->m_opaqueparts[0].prim->indexCount, 3);
}

TEST_F(LoadGafgl2Test, NotAMeshFile) {
  for (const std::string& bytes : {std::string("FORM\4\0\0\0GAF2"), std::string("MROF"), std::string()}) {
    File("gaf/x.dfs", bytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadGKMeshes("x", "gaf/x.dfs", 0, nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Can't load"), std::string::npos);
  }
  // A file that can't be read as meshes ends like a missing one: null, the message on standard
  // output, and nothing registered.
  EXPECT_EQ(RegisteredMeshCount(), 0u);
}

}  // namespace
