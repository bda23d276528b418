/*
 * Checks how box-tree collision models are read from bytes and how they are loaded by name. The
 * ReadOBB tests build a small fixture in memory, change a field or some bytes of it, and look at
 * the model that comes back or at the refusal. The LoadOBB tests put such fixtures under gaf/ and
 * temp/, as memory files or on disk, and tell by pointer or radius which one a name led to. The
 * model cache, the assertion hook, the working directory and the locale outlive a single call, so
 * each test that changes one relies on a destructor or TearDown to undo it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gk/gkassert.h"
#include "gk/vfs.h"
#include "objectengine/obbmodel.h"
#include "tests/objectengine/obbfixture.h"
#include "tests/support/namedlocale.h"
#include "tests/support/tempdir.h"

using namespace obbtest;

namespace {

// Two faces sharing the edge 0-1, which the tests expect as three nodes: a root at 0 and leaves at
// 1 and 2. The mass values all differ from one another, so a field read from the wrong place shows
// up as a wrong number.
Fixture TwoTriangles() {
  Fixture fx = TreeOver({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}}, {{0, 1, 2}, {0, 1, 3}});
  fx.radius = 2.5f;
  fx.volume = 7;
  fx.centre = {1, 2, 3};
  fx.moments = {4, 5, 6};
  fx.products = {7, 8, 9};
  return fx;
}

// Collects assertion reports while it lives. The hook holds `this`, so the object must stay where
// it was built. The destructor sets a null hook instead of putting an earlier one back, so do not
// nest it inside another capture.
struct AssertLog {
  std::vector<std::string> texts;
  std::vector<unsigned> lines;
  AssertLog() {
    SetAssertHook([this](const char*, unsigned line, const char* expr) {
      texts.push_back(expr);
      lines.push_back(line);
    });
  }
  ~AssertLog() { SetAssertHook(nullptr); }
};

}  // namespace

TEST(ReadOBB, ReadsTreeFacesAndMassData) {
  ModelPtr m = Read(TwoTriangles());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->numverts, 4u);
  EXPECT_EQ(m->numfaces, 2u);
  ASSERT_EQ(m->numnodes, 3u);
  const OBBNode& root = m->nodes[0];
  ASSERT_FALSE(root.IsLeaf());
  // Child and face indices of the stored form come back as pointers into the model's own arrays.
  EXPECT_EQ(root.first, &m->nodes[1]);
  EXPECT_EQ(root.second, &m->nodes[2]);
  EXPECT_TRUE(m->nodes[1].IsLeaf());
  EXPECT_EQ(m->nodes[1].face, &m->faces[0]);
  EXPECT_EQ(m->nodes[2].face, &m->faces[1]);
  // The axes come back unit length, their lengths as half-extents.
  EXPECT_FLOAT_EQ(root.half[0], 0.51f);
  // The vertices span 1, 1 and 2 along x, y and z. Half of that is 0.5, 0.5 and 1, and the
  // expected values carry 0.01 more on each: 0.51, 0.51 and 1.01.
  EXPECT_FLOAT_EQ(root.half[2], 1.01f);
  EXPECT_FLOAT_EQ(root.axis[2].z, 1.0f);
  EXPECT_FLOAT_EQ(root.size, 0.51f * 0.51f * 1.01f);
  EXPECT_EQ(m->faces[1].v[2], &m->verts[3]);
  EXPECT_FLOAT_EQ(m->faces[0].normal.z, 1.0f);  // (b - a) x (c - b)
  // Here (1,0,0) x (-1,0,2) = (0,-2,0), which becomes (0,-1,0) at unit length.
  EXPECT_FLOAT_EQ(m->faces[1].normal.y, -1.0f);
  EXPECT_FLOAT_EQ(m->radius, 2.5f);
  EXPECT_FLOAT_EQ(m->radiusSquared, 6.25f);
  EXPECT_FLOAT_EQ(m->volume, 7);
  EXPECT_FLOAT_EQ(m->centre.z, 3);
  EXPECT_FLOAT_EQ(m->moments.y, 5);
  EXPECT_FLOAT_EQ(m->products.x, 7);
}

TEST(ReadOBB, ZeroThirdAxisAndDegenerateFace) {
  Fixture fx = TreeOver({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 2}});
  // Stored lengths 2, 3 and 0 become the half-extents, so the size, their product, is 0. The third
  // direction cannot come from a zero vector and has to be made from the other two.
  fx.nodes[0].axis[0] = {0, 2, 0};
  fx.nodes[0].axis[1] = {0, 0, 3};
  fx.nodes[0].axis[2] = {0, 0, 0};
  ModelPtr m = Read(fx);
  ASSERT_TRUE(m);
  const OBBNode& n = m->nodes[0];
  EXPECT_FLOAT_EQ(n.half[2], 0);
  EXPECT_FLOAT_EQ(n.axis[2].x, 1);  // (0,1,0) x (0,0,1)
  EXPECT_FLOAT_EQ(n.size, 0);
  // Vertices 1 and 2 coincide, so the cross product is zero. Exact comparison also catches a
  // division by its zero length, because NaN equals nothing.
  EXPECT_EQ(m->faces[0].normal.x, 0);
  EXPECT_EQ(m->faces[0].normal.y, 0);
  EXPECT_EQ(m->faces[0].normal.z, 0);
}

TEST(ReadOBB, ZeroAxesAreMadeUpToARightHandedSquareFrame) {
  // Stored axes: a 2-long one along a slanted direction, a 3-long one square
  // to it, or zeros.
  const float k = std::sqrt(0.5f);
  // `u` has length sqrt(2 + 2) = 2 and lies off the coordinate axes, so a made-up axis cannot pass
  // merely by being x, y or z.
  const Float3 u{2 * k, 2 * k, 0}, v{0, 0, 3}, o{0, 0, 0};
  struct Case {
    const char* name;
    Float3 stored[3];
  } cases[] = {
      {"first zero", {o, u, v}}, {"second zero", {v, o, u}}, {"third zero", {u, v, o}},
      {"only the first", {u, o, o}}, {"only the second", {o, u, o}}, {"only the third", {o, o, v}},
      {"all zero", {o, o, o}},
  };
  for (const Case& c : cases) {
    Fixture fx = TreeOver({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    for (int i = 0; i < 3; ++i) fx.nodes[0].axis[i] = c.stored[i];
    ModelPtr m = Read(fx);
    ASSERT_TRUE(m) << c.name;
    const OBBNode& n = m->nodes[0];
    for (int i = 0; i < 3; ++i) {
      const Float3& s = c.stored[i];
      const float length = std::sqrt(LengthSquared(s));
      EXPECT_FLOAT_EQ(n.half[i], length) << c.name << ", axis " << i;
      EXPECT_NEAR(LengthSquared(n.axis[i]), 1, 1e-6f) << c.name << ", axis " << i;
      if (length > 0) {
        // A dot product equal to the full length means the stored axis kept its direction and
        // sign: for `u`, (k,k,0) . (2k,2k,0) = 2.
        EXPECT_NEAR(Dot(n.axis[i], s), length, 1e-6f) << c.name << ", axis " << i;
      }
      // Each axis crossed with the next must give the one after, going round. A left-handed frame
      // would give its negative and fail.
      const Float3 next = Cross(n.axis[i], n.axis[(i + 1) % 3]), third = n.axis[(i + 2) % 3];
      EXPECT_NEAR(next.x, third.x, 1e-6f) << c.name << ", axis " << i;
      EXPECT_NEAR(next.y, third.y, 1e-6f) << c.name << ", axis " << i;
      EXPECT_NEAR(next.z, third.z, 1e-6f) << c.name << ", axis " << i;
    }
    EXPECT_EQ(n.size, 0) << c.name;
  }
}

// A face may lose its normal only when its cross product is truly zero. Edges of 1e-5 give a cross
// product of about 1e-10, so a fixed cutoff on that length would wrongly drop small faces. For
// three points in a row it is (1,1,1) x (1,1,1) = 0, and no normal is expected.
TEST(ReadOBB, SmallAndThinFacesKeepTheirNormals) {
  struct Case {
    const char* name;
    Float3 a, b, c;
    Float3 normal;  // zero: none
  } cases[] = {
      {"edges of 1e-4", {0, 0, 0}, {1e-4f, 0, 0}, {0, 1e-4f, 0}, {0, 0, 1}},
      {"edges of 1e-5, away from the origin", {5, 5, 5}, {5 + 1e-5f, 5, 5}, {5, 5, 5 + 1e-5f}, {0, -1, 0}},
      {"a sliver 1e-5 thin", {0, 0, 0}, {2, 0, 0}, {1, 2e-5f, 0}, {0, 0, 1}},
      {"three in a row", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    ModelPtr m = Read(TreeOver({c.a, c.b, c.c}, {{0, 1, 2}}));
    ASSERT_TRUE(m) << c.name;
    const Float3& n = m->faces[0].normal;
    EXPECT_NEAR(n.x, c.normal.x, 1e-5f) << c.name;
    EXPECT_NEAR(n.y, c.normal.y, 1e-5f) << c.name;
    EXPECT_NEAR(n.z, c.normal.z, 1e-5f) << c.name;
  }
}

TEST(ReadOBB, RejectsEveryTruncationAndHugeCounts) {
  std::vector<uint8_t> bytes = TwoTriangles().Bytes();
  // Runs over every prefix, from empty to one byte short. The full array is accepted afterwards,
  // so the missing bytes alone cause the refusals.
  for (size_t len = 0; len < bytes.size(); ++len)
    EXPECT_FALSE(ReadBytes({bytes.begin(), bytes.begin() + len})) << "length " << len;
  EXPECT_TRUE(ReadBytes(bytes));
  // Counts that would ask for gigabytes give the ordinary failure, not the fatal one.
  for (int field = 1; field <= 3; ++field) {
    std::vector<uint8_t> big = bytes;
    // The counts are little-endian 32-bit values at offsets 4, 8 and 12. All four bytes at FF give
    // 4294967295; clearing the upper two leaves 0x0000FFFF.
    for (int i = 0; i < 4; ++i) big[4 * field + i] = 0xFF;
    EXPECT_FALSE(ReadBytes(big)) << "field " << field;
    big[4 * field + 3] = 0;
    big[4 * field + 2] = 0;  // 65535: within the cap, beyond the bytes
    EXPECT_FALSE(ReadBytes(big)) << "field " << field;
  }
  Fixture wrong = TwoTriangles();
  wrong.version = 2;
  EXPECT_FALSE(Read(wrong));
}

// The fixture has 4 vertices, 2 faces and 3 nodes, so 4, 2 and 3 are the first indices out of
// range. Exactly one report is expected per case, so reading must stop at the first bad index. The
// assertion's text and its place in the source are both compared: moving or rewording those
// assertions in the reader means updating this table.
TEST(ReadOBB, BadIndicesAreReportedAndRejected) {
  struct Case {
    const char* name;
    void (*spoil)(Fixture&);
    const char* assertion;
    unsigned line;
  } cases[] = {
      {"vertex 0", [](Fixture& f) { f.faces[1][0] = 4; }, "idx[0] < numverts", 133},
      {"vertex 2", [](Fixture& f) { f.faces[0][2] = 9; }, "idx[2] < numverts", 135},
      {"leaf face", [](Fixture& f) { f.nodes[2].b = 2; }, "node.b_index<numfaces", 161},
      {"first child", [](Fixture& f) { f.nodes[0].a = 3; }, "node.a_index<numnodes", 154},
      {"second child", [](Fixture& f) { f.nodes[0].b = 0xFFFE; }, "node.b_index<numnodes", 155},
  };
  for (const Case& c : cases) {
    Fixture fx = TwoTriangles();
    c.spoil(fx);
    AssertLog asserts;
    EXPECT_FALSE(Read(fx)) << c.name;
    ASSERT_EQ(asserts.texts.size(), 1u) << c.name;
    EXPECT_EQ(asserts.texts[0], c.assertion);
    EXPECT_EQ(asserts.lines[0], c.line);
  }
}

// The indices here are all in range, so the bounds checks cannot catch these trees; their shape
// must be refused. The unary plus turns both lambdas into the same function pointer type, which
// the braced list needs.
TEST(ReadOBB, RejectsLoopsAndSharedNodes) {
  // A child pointing back at the root, and both children the same node.
  for (auto spoil : {+[](Fixture& f) { f.nodes[0].b = 0; }, +[](Fixture& f) { f.nodes[0].b = 1; }}) {
    Fixture fx = TwoTriangles();
    spoil(fx);
    EXPECT_FALSE(Read(fx));
  }
  // A chain deeper than the descents may recurse.
  Fixture deep = TreeOver({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  deep.nodes.clear();
  const int kChain = 600;
  for (int i = 0; i < kChain; ++i) {
    Node n;
    n.axis[0] = {1, 0, 0}, n.axis[1] = {0, 1, 0}, n.axis[2] = {0, 0, 1};
    // Chain node i has the next chain node as first child and leaf 600 + i as second. The last
    // one, 599, is itself a leaf: 0xFFFF in `a`, and face 0 in `b`.
    n.a = i + 1 < kChain ? uint16_t(i + 1) : 0xFFFF;
    n.b = i + 1 < kChain ? uint16_t(kChain + i) : 0;
    deep.nodes.push_back(n);
  }
  // Adds 599 copies of that last leaf at indices 600 to 1198, just those the chain refers to.
  // Every node but the root then has one parent, so this is neither a loop nor a shared node.
  for (int i = 0; i + 1 < kChain; ++i) deep.nodes.push_back(deep.nodes.back());  // leaves
  EXPECT_FALSE(Read(deep));
}

// Cached models would otherwise answer for the same names in a later test, so the cache is emptied
// after each one.
class LoadOBB : public testing::Test {
 protected:
  void TearDown() override {
    ClearOBBModelCache();
    CloseArchives();
  }
  static void Add(const char* path, const Fixture& fx) {
    std::vector<uint8_t> b = fx.Bytes();
    VfsAddMemoryFile(path, b.data(), b.size());
  }
};

TEST_F(LoadOBB, CachesByExactNameAndFallsBackToDefault) {
  EXPECT_EQ(LoadOBBModel(nullptr), nullptr);
  Fixture ship = TwoTriangles(), def = TwoTriangles();
  def.radius = 9;
  Add("gaf/ship.obb", ship);
  Add("temp/probe.obb", ship);
  Add("gaf/default.obb", def);
  CapturedLog log;
  OBBModel* a = LoadOBBModel("ship");
  ASSERT_TRUE(a);
  EXPECT_EQ(LoadOBBModel("ship"), a);
  OBBModel* b = LoadOBBModel("Ship");  // its own entry and its own copy
  ASSERT_TRUE(b);
  EXPECT_NE(a, b);
  EXPECT_TRUE(LoadOBBModel("probe"));  // found under temp/
  OBBModel* d = LoadOBBModel("default");
  ASSERT_TRUE(d);
  EXPECT_FLOAT_EQ(d->radius, 9);
  EXPECT_TRUE(log.text.empty());
  // A missing name yields the very same default model, and the warning comes on every request, not
  // just the first.
  EXPECT_EQ(LoadOBBModel("hull"), d);
  EXPECT_EQ(LoadOBBModel("hull"), d);
  EXPECT_EQ(log.text,
            "WARNING! Using default OBB for meshname: 'hull'\nWARNING! Using default OBB for meshname: 'hull'\n");
  // A file of another version is remembered as no model, without a message.
  Fixture bad = TwoTriangles();
  bad.version = 0;
  Add("gaf/old.obb", bad);
  log.text.clear();
  EXPECT_EQ(LoadOBBModel("old"), nullptr);
  // With the file gone, a fresh lookup would end at the default model. Getting null again shows
  // that the failed read was remembered.
  VfsRemoveFile("gaf/old.obb");
  EXPECT_EQ(LoadOBBModel("old"), nullptr);
  EXPECT_TRUE(log.text.empty());
  // After a clear the models are read again.
  ClearOBBModelCache();
  VfsRemoveFile("gaf/ship.obb");
  // The old entry for "ship" would still be returned had the clear not dropped it; now its file is
  // gone and the default answers.
  EXPECT_EQ(LoadOBBModel("ship"), LoadOBBModel("default"));
}

TEST_F(LoadOBB, NoDefaultGivesNullAndLongNamesAreRefused) {
  CapturedLog log;
  EXPECT_EQ(LoadOBBModel("default"), nullptr);
  EXPECT_TRUE(log.text.empty());
  EXPECT_EQ(LoadOBBModel("nothing"), nullptr);
  std::string longName(300, 'x');
  Add("gaf/default.obb", TwoTriangles());
  EXPECT_EQ(LoadOBBModel(longName.c_str()), LoadOBBModel("default"));
}

TEST_F(LoadOBB, PrefersGafOverTempOnDisk) {
  kestest::TempDir dir;
  // Declared after `dir`, so the working directory is restored before `dir` is destroyed.
  kestest::ScopedChdir cd(dir.path());
  Fixture inGaf = TwoTriangles(), inTemp = TwoTriangles();
  inGaf.radius = 1;
  inTemp.radius = 2;
  auto write = [&](const std::string& path, const Fixture& fx) {
    std::vector<uint8_t> b = fx.Bytes();
    dir.write(path, std::string(b.begin(), b.end()));
  };
  write("gaf/rock.obb", inGaf);
  write("temp/rock.obb", inTemp);
  write("temp/ice.obb", inTemp);
  ASSERT_TRUE(LoadOBBModel("Rock"));
  // Radius 1 marks the gaf/ copy and 2 the temp/ copy. "ice" exists only under temp/ and so must
  // give 2.
  EXPECT_FLOAT_EQ(LoadOBBModel("Rock")->radius, 1);
  ASSERT_TRUE(LoadOBBModel("ice"));
  EXPECT_FLOAT_EQ(LoadOBBModel("ice")->radius, 2);
}

// A model named in capitals, "I" among them, is the file of its name in
// small letters on the disk, also under a locale whose case table keeps "I"
// and "i" apart.
TEST_F(LoadOBB, AModelNamedInAnyCaseIsFoundOnDiskWhateverTheLocale) {
  kestest::ProcessLocale restore;
  if (!restore.Set(kestest::TurkishLocaleName())) GTEST_SKIP() << kestest::kNoTurkishLocale;
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  Fixture model = TwoTriangles(), fallback = TwoTriangles();
  model.radius = 1;
  // A name that misses its file gets this model, so the failure shows as radius 9 instead of 1.
  fallback.radius = 9;
  const std::vector<uint8_t> bytes = model.Bytes();
  dir.write("gaf/ship_i.obb", std::string(bytes.begin(), bytes.end()));
  dir.write("temp/mine_i.obb", std::string(bytes.begin(), bytes.end()));
  Add("gaf/default.obb", fallback);
  for (const char* name : {"SHIP_I", "Ship_I", "ship_i", "MINE_I", "Mine_i"}) {
    const OBBModel* found = LoadOBBModel(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_FLOAT_EQ(found->radius, 1) << name;
  }
}
