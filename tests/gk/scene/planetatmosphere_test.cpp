/*
 * Checks an atmosphere made of an inner and an outer shell around a planet, from its geometry
 * through its vertex colours to the recorded draw calls. A case sets position and orientation,
 * then the sun's position and colour, and only then calls ComputeColours, which reads them all,
 * fills the colours and creates the vertex buffers that Render draws. The optical depth table
 * behind the scattering is also tested alone, with cells as the reference for its interpolated
 * lookups.
 */
#include "gk/scene/planetatmosphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gk/colorconv.h"
#include "gk/scene/gafman.h"
#include "gk/scene/opticaldepth.h"
#include "gk/scene/starmesh.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"
#include "tests/gk/scene/bodytest.h"

namespace {

using bodytest::BodyTest;

constexpr float kPi = 3.14159265358979f;

// Saturation and lightness stay at one half, so colours made here differ in hue alone.
Float3 ColourOfHue(float hue) {
  Float3 c;
  HSLToRGB(hue, 0.5f, 0.5f, c.x, c.y, c.z);
  return c;
}

class AtmosphereTest : public BodyTest {
 protected:
  // The fixed case: a planet of radius 1000 with 100 units of air, 5000
  // ahead, lit from the side.
  void MakeFixed(PlanetAtmosphere& a) {
    // The sun shares the planet's y and z, so light arrives along +x from 100000 away, far outside
    // the outer radius of 1100. Everything must be set before ComputeColours, which works from
    // these values.
    a.SetPosition({0, 0, 5000});
    a.SetOrientation({0, 0, 0, 1});
    a.m_sunpos = {100000, 0, 5000};
    a.m_suncolor = {1, 1, 1};
    a.ComputeColours();
  }
  // Colours are stored as four floats per vertex. The index is not checked and must be below the
  // primitive's count.
  static Float4 ColourAt(const GKPrimitive* p, int v) {
    const float* c = p->colours + 4 * v;
    return {c[0], c[1], c[2], c[3]};
  }
};

TEST_F(AtmosphereTest, WavelengthsFollowTheHueOfTheColour) {
  const struct {
    float hue;
    Float3 wavelength;
  } cases[] = {{230, {0.66f, 0.57f, 0.48f}}, {50, {0.48f, 0.57f, 0.66f}}, {140, {0.57f, 0.48f, 0.57f}}};
  // Hue 230 gives blue the shortest wavelength and red the longest, and hue 50 swaps them. The
  // scale is one over the thickness of the air: 1 / (1100 - 1000) = 0.01.
  for (const auto& c : cases) {
    PlanetAtmosphere a(ColourOfHue(c.hue), 1000, 1100, 8, 8);
    EXPECT_NEAR(a.m_wavelength.x, c.wavelength.x, 1e-3) << c.hue;
    EXPECT_NEAR(a.m_wavelength.y, c.wavelength.y, 1e-3) << c.hue;
    EXPECT_NEAR(a.m_wavelength.z, c.wavelength.z, 1e-3) << c.hue;
    EXPECT_FLOAT_EQ(a.m_wavelength4.x, std::pow(a.m_wavelength.x, 4.0f));
    EXPECT_FLOAT_EQ(a.m_scale, 0.01f);
  }
}

TEST_F(AtmosphereTest, OuterShellHasFixedCountsAndTheInnerFollowsTheSizes) {
  const struct {
    int rings, segments, innerVertices;
  } cases[] = {{8, 10, 11 * 9}, {0, 1, 4 * 4}, {1000, 300, 256 * 256}};
  // The inner count is (segments + 1) * (rings + 1) after clamping to 3..255, so 1000 and 300 give
  // 256 * 256 = 65536, the most that 16-bit indices can address. The outer shell ignores both: 20
  // rows of 100 make 2000 vertices, and 19 bands of 100 quads with 6 indices make 11400.
  for (const auto& c : cases) {
    PlanetAtmosphere a(ColourOfHue(230), 1000, 1100, c.rings, c.segments);
    a.SetPosition({0, 3000, 0});
    EXPECT_EQ(a.m_outerprim->count, 2000) << c.rings;
    EXPECT_EQ(a.m_outerprim->indexCount, 11400) << c.rings;
    EXPECT_EQ(a.m_innerprim->count, c.innerVertices) << c.rings;
    EXPECT_EQ(a.m_outerprim->indices[6 * 99 + 2], 0);  // the last segment wraps to the first
  }
}

TEST_F(AtmosphereTest, OuterShellRunsFromTheAirsEdgeTowardTheFarSide) {
  // The starting latitude, about 0.43 radians, is where a tangent to the ground meets the edge of
  // the air.
  const float lat0 = std::acos(1000.0f / 1100.0f);
  const struct {
    float distance;
    float lat1;
  } cases[] = {{1100, -kPi / 2}, {2200, std::acos(0.5f) - kPi / 2}, {500, -kPi / 2}, {0, -kPi / 2}};
  // Beyond the outer radius the end latitude is acos(1100 / distance) - pi/2, so 2200 gives -pi/6.
  // At or inside that radius it stays at -pi/2, which covers distances 500 and 0, where the ratio
  // would exceed 1 or divide by zero.
  for (const auto& c : cases) {
    PlanetAtmosphere a(ColourOfHue(230), 1000, 1100, 8, 8);
    a.SetPosition({c.distance, 0, 0});
    // The shell lies one percent outside the air, at 1111.
    const float radius = 1.01f * 1100;
    EXPECT_NEAR(a.m_outerprim->positions[1], radius * std::sin(lat0), 1e-2) << c.distance;
    // Rows advance by a twentieth of the span, so the twentieth row stops short of the end. For
    // distance 2200 it lies at about -0.476, not -0.524.
    const float phi19 = lat0 + 19 * (c.lat1 - lat0) / 20;
    // Vertex 1900 starts the last row, at 100 vertices a row; the added 1 picks its y.
    EXPECT_NEAR(a.m_outerprim->positions[3 * 1900 + 1], radius * std::sin(phi19), 1e-2) << c.distance;
    EXPECT_TRUE(std::isfinite(a.m_outerprim->positions[3 * 1999])) << c.distance;
  }
}

TEST(OpticalDepth, LookupWeighsTheFourCellsAndExtrapolatesAtTheEdge) {
  OpticalDepthTable t;
  t.Build(1000, 1100, 0.25f, 0.1f);
  // Both arguments run from 0 to 1 over 128 cells, so 1 lands exactly on cell 127, which has no
  // further neighbour to blend with.
  const DepthCell last = t.Lookup(1, 1);
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(last[c], t.Cell(127, 127)[c]) << c;
  const DepthCell first = t.Lookup(0, 0);
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(first[c], t.Cell(0, 0)[c]) << c;
  // Half-way between two columns of one row.
  const DepthCell mid = t.Lookup(10.5f / 127, 3.0f / 127);
  // The first lookup argument selects the column and the second the row, while Cell takes the row
  // first. Column 10.5 in row 3 is therefore the mean of Cell(3, 10) and Cell(3, 11).
  EXPECT_NEAR(mid[1], 0.5f * (t.Cell(3, 10)[1] + t.Cell(3, 11)[1]), 1e-5);
  // The ground's density ratio is 1, thinning with height; row 0 is lit.
  EXPECT_NEAR(t.Cell(0, 0)[0], 1.0f, 1e-4);
  // Columns run with height, so the last one is the edge of the air.
  EXPECT_LT(t.Cell(0, 127)[0], t.Cell(0, 0)[0]);
  // Looking down through the planet (last row) lies in its shadow.
  EXPECT_LT(t.Cell(127, 0)[0], 0.01f);
  // The last row is tied to the one before it: its first channel is three quarters of its
  // neighbour's at the same height.
  EXPECT_FLOAT_EQ(t.Cell(127, 5)[0], 0.75f * t.Cell(126, 5)[0]);
}

TEST_F(AtmosphereTest, ColoursOfTheFixedCaseStayAsRecorded) {
  PlanetAtmosphere a(ColourOfHue(230), 1000, 1100, 8, 8);
  MakeFixed(a);
  // Confirms that the light was accepted before the colours are read.
  EXPECT_EQ(a.m_computed, 1);
  const struct {
    bool inner;
    int vertex;
    Float4 colour;
  } cases[] = {
      {true, 0, {0.075601f, 0.108510f, 0.135929f, 1}},   {true, 20, {0.313887f, 0.391716f, 0.410770f, 1}},
      {true, 40, {0.015061f, 0.023859f, 0.036631f, 1}},  {true, 60, {0.000015f, 0.000006f, 0.000001f, 1}},
      {false, 0, {0.705162f, 0.636588f, 0.479175f, 1}},  {false, 250, {0, 0, 0, 1}},
      {false, 900, {0.049660f, 0.085325f, 0.153973f, 1}}, {false, 1999, {0.000335f, 0.000604f, 0.001215f, 1}},
  };
  // The expected colours are recorded results, not derived ones, so a deliberate change to the
  // scattering needs new numbers. Outer vertices 250, 900 and 1999 lie in rows 2, 9 and 19, which
  // spreads the samples over the shell.
  for (const auto& c : cases) {
    const Float4 got = ColourAt(c.inner ? a.m_innerprim : a.m_outerprim, c.vertex);
    EXPECT_NEAR(got.x, c.colour.x, 2e-4) << c.inner << " " << c.vertex;
    EXPECT_NEAR(got.y, c.colour.y, 2e-4) << c.inner << " " << c.vertex;
    EXPECT_NEAR(got.z, c.colour.z, 2e-4) << c.inner << " " << c.vertex;
    // Alpha is set and not computed, so it is compared without a tolerance.
    EXPECT_EQ(got.w, c.colour.w);
  }
  // Every channel stays within 0..1.
  for (const GKPrimitive* p : {a.m_innerprim, a.m_outerprim})
    for (int i = 0; i < 4 * p->count; ++i) ASSERT_TRUE(p->colours[i] >= 0 && p->colours[i] <= 1) << i;
}

TEST_F(AtmosphereTest, UnusableLightLeavesTheShellsBlack) {
  const struct {
    const char* name;
    Float3 sunpos, suncolor;
  } cases[] = {
      {"light inside the outer radius", {0, 1050, 5000}, {1, 1, 1}},
      {"dim light", {100000, 0, 5000}, {0.1f, 0.1f, 0.1f}},
      {"no light", {0, 0, 0}, {0, 0, 0}},
  };
  // The first light is 1050 from the centre, inside the 1100 radius. The second stands where the
  // fixed case has it, so its weak colour alone rules it out. Alpha must be zero as well, unlike
  // in a computed shell, where it is 1.
  for (const auto& c : cases) {
    PlanetAtmosphere a(ColourOfHue(230), 1000, 1100, 8, 8);
    a.SetPosition({0, 0, 5000});
    a.SetOrientation({0, 0, 0, 1});
    a.m_sunpos = c.sunpos;
    a.m_suncolor = c.suncolor;
    a.ComputeColours();
    for (const GKPrimitive* p : {a.m_innerprim, a.m_outerprim})
      for (int i = 0; i < 4 * p->count; ++i) ASSERT_EQ(p->colours[i], 0.0f) << c.name << " " << i;
  }
}

TEST_F(AtmosphereTest, AViewRayWithoutLengthIsBlack) {
  PlanetAtmosphere a(ColourOfHue(230), 1000, 1100, 8, 8);
  OpticalDepthTable table;
  table.Build(1000, 1100, 0.25f, 0.1f);
  // ComputeColours does not run here, so the light direction is given by hand and the table is
  // passed in.
  a.m_lightdir = {1, 0, 0};
  const Float3 v{0, 1050, 0};
  // Vertex and eye coincide, so the ray has no direction to normalise; the result must be black
  // and not NaN.
  const Float3 black = a.ScatteredColour(v, v, table);
  EXPECT_EQ(black.x, 0.0f);
  EXPECT_EQ(black.z, 0.0f);
  // The entry point at the vertex itself: no path inside the air.
  const Float3 edge{0, 1100, 0};
  // The eye is straight above a vertex on the outer radius, so the ray enters the air exactly
  // where it ends. Moving the vertex down to 1000, as below, leaves 100 units of air to cross.
  const Float3 none = a.ScatteredColour(edge, {0, 5000, 0}, table);
  EXPECT_EQ(none.x, 0.0f);
  // A path through the lit air scatters some light.
  const Float3 lit = a.ScatteredColour({0, 1000, 0}, {0, 5000, 0}, table);
  EXPECT_GT(lit.z, 0.0f);
  EXPECT_GT(lit.z, lit.x);  // blue scatters most at hue 230
}

TEST_F(AtmosphereTest, OuterShellTurnsTowardTheOffset) {
  PlanetAtmosphere a(ColourOfHue(230), 1000, 1100, 8, 8);
  a.SetPosition({3000, 0, 0});
  a.SetOrientation({0, 0, 0, 1});
  // The shell's own y axis must end up along the x axis, where the offset points. The absolute
  // value accepts either sense of that axis.
  const Float3 up = a.m_outerorientation.Rotate({0, 1, 0});
  EXPECT_NEAR(std::fabs(up.x), 1.0f, 1e-4);
  EXPECT_NEAR(up.y, 0.0f, 1e-4);
}

TEST_F(AtmosphereTest, MeshesAreRegisteredAndNamedMaterialsReleased) {
  // This lookup takes a reference of its own, which keeps the material valid after the atmospheres
  // are gone and makes the counts comparable. It is given back at the end.
  SuperMaterial* inner = m_supervisor.GetMaterial("InnerAtmosphere");
  const int32_t before = inner->references;
  char innerName[64], outerName[64];
  {
    PlanetAtmosphere a(ColourOfHue(230), 1000, 1100, 8, 8);
    EXPECT_EQ(a.m_innerprim->material, inner);
    EXPECT_EQ(inner->references, before + 1);
    // Cleared after construction, so the two buffers found below were created by computing the
    // colours: 81 = 9 * 9 inner vertices, then 2000 outer ones.
    m_gl.ClearCalls();
    MakeFixed(a);
    EXPECT_EQ(m_gl.CallsNamed("CreateVB"),
              (std::vector<std::string>{"CreateVB(81, 16, 66, 0)", "CreateVB(2000, 16, 66, 0)"}));
    // The names use the meshes' addresses, not the atmosphere's, and must be formed while both
    // meshes exist.
    std::snprintf(innerName, sizeof innerName, "Atmos:%p", static_cast<void*>(a.m_innermesh));
    std::snprintf(outerName, sizeof outerName, "Atmos:%p", static_cast<void*>(a.m_outermesh));
    for (const char* name : {innerName, outerName}) {
      GKMesh* m = FindRegisteredMesh(name);
      EXPECT_NE(m, nullptr) << name;
      // Balances the lookup; a reference kept here would leave the mesh registered after the
      // block.
      if (m) m->Release();
    }
  }
  EXPECT_EQ(FindRegisteredMesh(innerName), nullptr);
  EXPECT_EQ(FindRegisteredMesh(outerName), nullptr);
  EXPECT_EQ(inner->references, before);
  // Never computed: the atmosphere still owns its shells.
  { PlanetAtmosphere b(ColourOfHue(10), 1000, 1100, 8, 8); b.SetPosition({0, 0, 2000}); }
  // The count must also return to its start on the path where no colours were computed and the
  // shells were never handed on.
  EXPECT_EQ(inner->references, before);
  m_supervisor.ReleaseMaterial(inner);
}

TEST_F(AtmosphereTest, RendersBothShellsInPassZeroThroughTheirEffectMaterials) {
  // Both effects are created before the atmosphere, whose constructor picks them up by name.
  // Without a fragment program they draw through the fixed path, which is what records
  // SetMaterial.
  FXMaterial* innerFx = Effect("InnerAtmosphere", 5, false);
  FXMaterial* outerFx = Effect("OuterAtmosphere", 5, false);
  PlanetAtmosphere a(ColourOfHue(230), 1000, 1100, 8, 8);
  EXPECT_EQ(a.m_innerfxmat, innerFx);
  EXPECT_EQ(a.m_outerfxmat, outerFx);
  MakeFixed(a);
  SetEye({1, 2, 3});
  a.Render(&m_gl, 1);
  EXPECT_EQ(m_gl.Count("PushMatrix"), 0u);
  a.Render(&m_gl, 0);
  const std::vector<std::string> calls =
      CallsOf({"PushMatrix", "LoadIdentity", "Translate", "RotateQuaternion", "DrawVB", "PopMatrix"});
  // Cuts each call at its parenthesis, since the rotation and buffer arguments do not matter for
  // the order.
  const std::vector<std::string> names = [&] {
    std::vector<std::string> out;
    for (const std::string& c : calls) out.push_back(c.substr(0, c.find('(')));
    return out;
  }();
  // The first shell draws inside a nested push and pop, so its rotation is gone before the second
  // shell applies its own to the shared translation.
  EXPECT_EQ(names, (std::vector<std::string>{"PushMatrix", "LoadIdentity", "Translate", "PushMatrix",
                                             "RotateQuaternion", "DrawVB", "PopMatrix", "RotateQuaternion", "DrawVB",
                                             "PopMatrix"}));
  // Position (0, 0, 5000) plus eye (1, 2, 3).
  EXPECT_EQ(calls[2], "Translate((1 2 5003))");
  // Each shell drew through its effect material's pass: the fixed path sets
  // the material's render material.
  const std::vector<std::string> materials = CallsOf({"SetMaterial"});
  ASSERT_EQ(materials.size(), 2u);
  // The 5 is the flags value given to both effects above, so neither shell fell back to a plain
  // material.
  for (const std::string& m : materials) EXPECT_NE(m.find("flags 5}"), std::string::npos) << m;
  // The special pass and a culled sphere draw nothing.
  m_gl.SetOption(25, 1);
  m_gl.ClearCalls();
  a.Render(&m_gl, 0);
  EXPECT_EQ(m_gl.Count("PushMatrix"), 0u);
  // The option is switched off again so that only the frustum can be what stops the last draw.
  m_gl.SetOption(25, 0);
  m_supervisor.m_frustumplanes.plane[0].normal = {0, 0, 1};
  // Puts the centre about 1200 behind the plane, more than the shell's radius of 1111.
  m_supervisor.m_frustumplanes.plane[0].d = -6200;
  m_gl.ClearCalls();
  a.Render(&m_gl, 0);
  EXPECT_EQ(m_gl.Count("PushMatrix"), 0u);
}

}  // namespace
