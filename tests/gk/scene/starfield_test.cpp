#include "gk/scene/starfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "gk/random.h"
#include "gk/scene/gafman.h"
#include "gk/scene/starcatalogue.h"
#include "gk/scene/starmesh.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"
#include "gk/scene/bodyhelpers.h"
#include "tests/gk/scene/bodytest.h"
#include "tests/support/recordinggkgl/recordingobjects.h"

namespace {

using bodytest::BodyTest;

class StarFieldTest : public BodyTest {
 protected:
  static const GKPrimitive* Prim(const StarField& field) { return field.m_prim; }
  static Float3 Vertex(const StarField& field, int v) {
    const float* p = field.m_prim->positions + 3 * v;
    return {p[0], p[1], p[2]};
  }
  std::string RegistryName(const StarField& field) {
    char name[64];
    std::snprintf(name, sizeof name, "Stars:%p", static_cast<void*>(field.m_starmesh));
    return name;
  }
};

TEST(StarCatalogue, ReadsSixFiniteNumbersALineAndSkipsTheRest) {
  const struct {
    const char* name;
    std::string text;
    uint32_t max;
    std::vector<float> magnitudes;  // of the stars read, in order
  } cases[] = {
      {"plain", "0 0 1 10 20 30\n0 0 2 1 2 3\n", 10, {1, 2}},
      {"carriage returns", "0 0 1 1 1 1\r\n0 0\r 3 1 1 1", 10, {1, 3}},
      {"zero byte ends a line", std::string("0 0 4 1 1 1\0" "0 0 5 1 1 1", 23), 10, {4, 5}},
      {"short and malformed lines", "0 0 1 1 1\nx y z\n\n0 0 6 1 1 1\n", 10, {6}},
      {"not finite", "0 0 nan 1 1 1\n0 0 1 inf 1 1\n0 0 7 1 1 1\n", 10, {7}},
      {"at most the count", "0 0 1 1 1 1\n0 0 2 1 1 1\n0 0 3 1 1 1\n", 2, {1, 2}},
      {"a long line goes on as the next", std::string(250, ' ') + "1 2 3 4 5 6\n0 0 8 1 1 1", 10, {8}},
  };
  for (const auto& c : cases) {
    const std::vector<CatalogueStar> stars = ParseStarCatalogue(c.text.data(), c.text.size(), c.max);
    std::vector<float> got;
    for (const CatalogueStar& s : stars) got.push_back(s.magnitude);
    EXPECT_EQ(got, c.magnitudes) << c.name;
  }
  const std::string one = "9 9 2.5 -1 2.5 300";
  const auto stars = ParseStarCatalogue(one.data(), one.size(), 5);
  ASSERT_EQ(stars.size(), 1u);
  EXPECT_EQ(stars[0].position.x, -1.0f);
  EXPECT_EQ(stars[0].position.z, 300.0f);
}

TEST_F(StarFieldTest, CatalogueStarsAreSizedAndLitByMagnitude) {
  m_dir.write("stars.txt", "0 0 1 0 100 0\n0 0 5 0 0 500\nbad line\n");
  StarField field(15000, 9000, "stars.txt", 3);
  field.Build();
  ASSERT_NE(Prim(field), nullptr);
  EXPECT_EQ(field.m_count, 2u);  // the stars read
  EXPECT_EQ(Prim(field)->count, 8);
  EXPECT_EQ(Prim(field)->indexCount, 12);
  const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  EXPECT_EQ(std::memcmp(Prim(field)->indices, indices, sizeof indices), 0);

  // Magnitude 1: A = 1, grey 1, half size radius x 0.0255, in the plane y = 100.
  const float h = 15000 * 0.0255f;
  const Float3 expected[4] = {{-h, 100, -h}, {h, 100, -h}, {h, 100, h}, {-h, 100, h}};
  for (int v = 0; v < 4; ++v) {
    const Float3 p = Vertex(field, v);
    EXPECT_NEAR(p.x, expected[v].x, 1e-2) << v;
    EXPECT_FLOAT_EQ(p.y, 100) << v;
    EXPECT_NEAR(p.z, expected[v].z, 1e-2) << v;
  }
  EXPECT_FLOAT_EQ(Prim(field)->colours[0], 1.0f);
  // Magnitude 5: A = 1 / 1.61^4, grey A / 0.2, half size that of A = 0.2.
  EXPECT_NEAR(Prim(field)->colours[16], 1.0 / std::pow(1.61, 4) / 0.2, 1e-4);
  EXPECT_NEAR(Prim(field)->colours[16], 0.745, 1e-3);
  const Float3 corner = Vertex(field, 4);
  EXPECT_NEAR(std::fabs(corner.x), 15000 * 0.0255f * 0.2f, 1e-2);
  EXPECT_FLOAT_EQ(corner.z, 500);
  const float uvs[8] = {0, 1, 0, 0, 1, 0, 1, 1};
  EXPECT_EQ(std::memcmp(Prim(field)->texcoords, uvs, sizeof uvs), 0);
}

// Each quad lies across its star's direction n: the side R is x when n is
// within about 25 degrees of up or down (|n.y| above 0.9), else y; U = R x n and V = n x U, each of half size h; the
// corners are P - U - V, P - U + V, P + U + V, P + U - V. U and V below were
// worked by hand from those rules for stars of magnitude 1 (h = 382.5).
TEST_F(StarFieldTest, EachQuadLiesAcrossItsStarsDirection) {
  const float h = 15000 * 0.0255f;
  const struct {
    const char* what;
    Float3 at, u, v;
  } stars[] = {
      {"ahead: R = y", {0, 0, 500}, {h, 0, 0}, {0, h, 0}},
      {"along -x: R = y", {-500, 0, 0}, {0, 0, h}, {0, h, 0}},
      {"along +x: R = y", {500, 0, 0}, {0, 0, -h}, {0, h, 0}},
      {"straight up: R = x", {0, 100, 0}, {0, 0, h}, {h, 0, 0}},
      // Straight down R = y would lie along n and leave the quad no size.
      {"straight down: R = x", {0, -100, 0}, {0, 0, -h}, {h, 0, 0}},
      // n = (0, 0.96, 0.28): above the limit, R = x, U = (0, -0.28, 0.96) h.
      {"n.y 0.96: R = x", {0, 96, 28}, {0, -0.28f * h, 0.96f * h}, {h, 0, 0}},
      // n = (0, 0.8, 0.6): at or below the limit, R = y, V = (0, 0.6, -0.8) h.
      {"n.y 0.8: R = y", {0, 80, 60}, {h, 0, 0}, {0, 0.6f * h, -0.8f * h}},
  };
  std::string catalogue;
  for (const auto& star : stars) {
    char line[96];
    std::snprintf(line, sizeof line, "0 0 1 %g %g %g\n", star.at.x, star.at.y, star.at.z);
    catalogue += line;
  }
  m_dir.write("stars.txt", catalogue);
  StarField field(15000, 9000, "stars.txt", 3);
  field.Build();
  ASSERT_EQ(field.m_count, std::size(stars));
  for (size_t i = 0; i < std::size(stars); ++i) {
    SCOPED_TRACE(stars[i].what);
    const Float3 p = stars[i].at, u = stars[i].u, v = stars[i].v;
    const Float3 corners[4] = {p - u - v, p - u + v, p + u + v, p + u - v};
    for (int k = 0; k < 4; ++k) {
      const Float3 got = Vertex(field, static_cast<int>(4 * i) + k);
      EXPECT_NEAR(got.x, corners[k].x, 1e-2) << k;
      EXPECT_NEAR(got.y, corners[k].y, 1e-2) << k;
      EXPECT_NEAR(got.z, corners[k].z, 1e-2) << k;
    }
  }
}

TEST_F(StarFieldTest, ExtremeMagnitudesKeepFiniteQuads) {
  m_dir.write("stars.txt", "0 0 -77777777772.5 -1e3 0 7e2\n0 0 1e30 0 50 0\n");
  StarField field(15000, 2, "stars.txt", 0);
  field.Build();
  ASSERT_EQ(field.m_count, 2u);
  for (int i = 0; i < 24; ++i) EXPECT_TRUE(std::isfinite(Prim(field)->positions[i])) << i;
  EXPECT_EQ(Prim(field)->colours[0], 1.0f);
  EXPECT_GE(Prim(field)->colours[16], 0.0f);
}

TEST_F(StarFieldTest, VertexColourBytesFollowTheDriversOrder) {
  const float rgba[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  uint8_t out[4];
  PackStarColour(rgba, false, out);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{51, 102, 153, 255}));
  PackStarColour(rgba, true, out);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{153, 102, 51, 255}));
  const float odd[4] = {-1.0f, 2.0f, NAN, 1e30f};
  PackStarColour(odd, false, out);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 254, 0, 0}));

  // The driver's vertex buffer: 24-byte vertices with the bytes in that order.
  m_dir.write("stars.txt", "0 0 5 0 0 100\n");
  for (int swapped = 0; swapped < 2; ++swapped) {
    m_gl.SetOption(27, swapped);
    m_gl.ClearCalls();
    StarField field(15000, 1, "stars.txt", 0);
    field.Build();
    EXPECT_EQ(m_gl.CallsNamed("CreateVB"), std::vector<std::string>{"CreateVB(4, 24, 322, 0)"});
    EXPECT_EQ(m_gl.CallsNamed("CreateIB"), std::vector<std::string>{"CreateIB(12, 2, 0)"});
    ASSERT_EQ(field.m_starmesh->m_translucentparts.size(), 1u);
    auto* vb = static_cast<kestest::RecordingVB*>(field.m_starmesh->m_translucentparts[0].vb);
    const std::vector<uint8_t>& bytes = vb->m_store.Bytes();
    ASSERT_EQ(bytes.size(), 96u);
    const uint8_t grey = bodies::ColourByte(field.m_prim->colours[0]);
    EXPECT_EQ(grey, 189);  // 0.7449 x 255, truncated
    EXPECT_EQ(bytes[12], grey);
    EXPECT_EQ(bytes[13], grey);
    EXPECT_EQ(bytes[15], 255);
    float z = 0, v = 0;
    std::memcpy(&z, &bytes[8], 4);
    std::memcpy(&v, &bytes[20], 4);
    EXPECT_EQ(z, 100.0f);
    EXPECT_EQ(v, 1.0f);
  }
}

TEST_F(StarFieldTest, RandomStarsFollowTheSectorSeed) {
  RandomSeed(1);
  ASSERT_EQ(RandomU32(), 1791095845u);  // the first output of seed 1
  StarField one(15000, 50, "no such catalogue", 1);
  one.Build();
  ASSERT_EQ(one.m_count, 50u);
  // A = 1 / (0.25 (f 9000 + 10)^0.45) of f = 1791095845 / 2^32 is 0.098415.
  EXPECT_NEAR(Prim(one)->colours[0], 0.098415 / 0.2, 1e-4);
  for (int v = 0; v < 200; v += 4) {
    // Each quad's centre lies on the sphere.
    Float3 c = (Vertex(one, v) + Vertex(one, v + 2)) * 0.5f;
    EXPECT_NEAR(std::sqrt(LengthSquared(c)), 15000, 1.0) << v;
  }
  const std::vector<float> first(Prim(one)->positions, Prim(one)->positions + 600);
  one.ReleaseStars();
  RandomSeed(99);  // whatever else drew in between
  one.Build();
  EXPECT_EQ(std::vector<float>(Prim(one)->positions, Prim(one)->positions + 600), first);

  StarField two(15000, 50, nullptr, 2);
  two.Build();
  EXPECT_NE(std::vector<float>(Prim(two)->positions, Prim(two)->positions + 600), first);
}

TEST_F(StarFieldTest, StarCountIsClampedToWhatSixteenBitIndicesHold) {
  const struct {
    int32_t asked;
    uint32_t kept;
  } cases[] = {{-5, 0}, {0, 0}, {16384, 16384}, {20000, 16384}};
  for (const auto& c : cases) EXPECT_EQ(StarField(100, c.asked, nullptr, 1).m_count, c.kept) << c.asked;
  // An empty field builds and draws nothing.
  StarField none(100, 0, nullptr, 1);
  none.Post(0);
  m_gl.ClearCalls();
  none.Render(&m_gl, 1);
  EXPECT_EQ(m_gl.Count("DrawVB"), 0u);
  none.Unpost(0);
}

TEST_F(StarFieldTest, PostBuildsAndRegistersUnpostReleases) {
  StarField field(1000, 10, nullptr, 7);
  field.Post(0);
  EXPECT_EQ(field.m_post, 3);
  EXPECT_EQ(field.m_built, 1);
  EXPECT_EQ(m_supervisor.m_backgroundlist.back(), &field);
  const std::string name = RegistryName(field);
  GKMesh* registered = FindRegisteredMesh(name.c_str());
  EXPECT_EQ(registered, field.m_starmesh);
  if (registered) registered->Release();
  ASSERT_NE(field.m_material, nullptr);
  EXPECT_EQ(field.m_material->flags, 23u);
  field.Unpost(0);
  EXPECT_EQ(field.m_starmesh, nullptr);
  EXPECT_EQ(field.m_built, 0);
  EXPECT_EQ(FindRegisteredMesh(name.c_str()), nullptr);
  EXPECT_TRUE(m_supervisor.m_backgroundlist.empty());
  // Update builds again.
  field.Update(0.1f);
  EXPECT_NE(field.m_starmesh, nullptr);
}

TEST_F(StarFieldTest, RenderDrawsAroundTheEyeAndBuildsOnlyForTheDraw) {
  StarField field(1000, 3, nullptr, 7);
  SetEye({5, 6, 7});
  field.Render(&m_gl, 1);
  EXPECT_EQ(CallsOf({"PushMatrix", "LoadIdentity", "Translate", "SetMaterial", "DrawVB", "PopMatrix"}).size(), 6u);
  EXPECT_EQ(m_gl.CallsNamed("Translate"), std::vector<std::string>{"Translate((5 6 7))"});
  EXPECT_EQ(field.m_starmesh, nullptr);  // built for that draw only
  // The additive stars are translucent: pass 0 draws no part.
  field.Build();
  m_gl.ClearCalls();
  field.Render(&m_gl, 0);
  EXPECT_EQ(m_gl.Count("DrawVB"), 0u);
  m_gl.SetOption(25, 1);
  m_gl.ClearCalls();
  field.Render(&m_gl, 1);
  EXPECT_EQ(m_gl.Count("PushMatrix"), 0u);
  EXPECT_EQ(m_gl.Count("DrawVB"), 0u);
}

}  // namespace
