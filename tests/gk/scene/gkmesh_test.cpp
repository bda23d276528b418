/*
 * Checks how meshes file their parts, build vertex and index buffers, and make renamed instances.
 * Parts enter through AddPart, which picks the opaque or translucent list and the material;
 * CreateBuffers then turns their arrays into driver buffers, whose bytes the tests read back. An
 * instance shares its base's geometry and is kept in the mesh registry, so asking for it again
 * yields the same mesh. Meshes are counted by reference, and the tests release every reference
 * they take, including those from lookups.
 */
#include "gk/scene/gkmesh.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gk/scene/gafman.h"
#include "tests/gk/scene/meshtest.h"
#include "tests/support/recordinggkgl/recordingobjects.h"

namespace {

using meshtest::MeshTest;
using meshtest::Triangles;

std::vector<float> Floats(GKGLVB* vb) {
  // The cast holds because the fixture's recording driver made the buffer. Copying the bytes out
  // avoids reading them through a float pointer.
  const auto& bytes = static_cast<kestest::RecordingVB*>(vb)->m_store.Bytes();
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

std::vector<uint16_t> Indices(GKGLIB* ib) {
  const auto& bytes = static_cast<kestest::RecordingIB*>(ib)->m_store.Bytes();
  // Indices are 16 bits wide, two bytes each.
  std::vector<uint16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

std::string Address(const void* p) {
  // Room for a 64-bit address in hex with its prefix; snprintf would cut a longer text rather than
  // overrun.
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

TEST_F(MeshTest, CreateBuffersInterleavesEachLayoutAndCopiesTheIndices) {
  struct Case {
    bool twoSets;
    const char* vbCall;
    std::vector<float> firstVertex, lastVertex;
  };
  // The strides follow from the vertices: 8 floats of 4 bytes make 32, and a second texture set
  // adds two floats for 40.
  const Case cases[] = {
      {false, "CreateVB(3, 32, 274, 0)", {0, 10, 20, 0.5f, 0, -1, 0, 0}, {2, 12, 22, 0.5f, 2, -1, 2, -2}},
      {true,
       "CreateVB(3, 40, 530, 0)",
       {0, 10, 20, 0.5f, 0, -1, 0, 0, 100, 200},
       {2, 12, 22, 0.5f, 2, -1, 2, -2, 102, 202}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vbCall);
    m_gl.ClearCalls();
    auto* mesh = new GKMesh;
    MeshPart* part = mesh->AddPart(Triangles(3, {0, 1, 2, 2, 1, 0}, c.twoSets), nullptr, nullptr, nullptr, nullptr);
    mesh->CreateBuffers();
    ASSERT_EQ(m_gl.CallsNamed("CreateVB"), std::vector<std::string>{c.vbCall});
    // Six indices of two bytes make 12. The second triangle runs backwards, so any reordering
    // would show.
    EXPECT_EQ(m_gl.CallsNamed("CreateIB"), std::vector<std::string>{"CreateIB(12, 2, 0)"});
    const std::vector<float> v = Floats(part->vb);
    // Counted in floats, not bytes: 8 or 10 for a vertex, so 24 or 30 for the whole buffer.
    const size_t stride = c.firstVertex.size();
    ASSERT_EQ(v.size(), 3 * stride);
    EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + static_cast<long>(stride)), c.firstVertex);
    // The last vertex would be out of place if the stride or the offset of any earlier field were
    // wrong.
    EXPECT_EQ(std::vector<float>(v.end() - static_cast<long>(stride), v.end()), c.lastVertex);
    EXPECT_EQ(Indices(part->ib), (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
    mesh->FreeBuffers();
    EXPECT_EQ(part->vb, nullptr);
    EXPECT_EQ(m_gl.Count("FreeVB") + m_gl.Count("FreeIB"), 2u);
    mesh->Release();
  }
}

TEST_F(MeshTest, BuffersAreLeftOutForInstancesProgressiveIndicesAndIncompleteParts) {
  // A part without normals builds nothing.
  auto* bare = new GKMesh;
  GKPrimitive* prim = Triangles(3, {0, 1, 2});
  std::free(prim->normals);
  // Cleared so that nothing later reads or frees the old array.
  prim->normals = nullptr;
  bare->AddPart(prim, nullptr, nullptr, nullptr, nullptr);
  bare->CreateBuffers();
  EXPECT_TRUE(m_gl.Calls().empty());
  bare->Release();

  // An instance draws with its base's buffers and builds none.
  auto* base = new GKMesh;
  base->AddPart(Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, nullptr);
  GKMesh* instance = base->Instance("red");
  instance->CreateBuffers();
  // The base has not built its buffers either, so no call at all may appear.
  EXPECT_TRUE(m_gl.Calls().empty());
  instance->Release();
  base->Release();

  // A progressive mesh keeps its index arrays on the CPU.
  auto* progressive = new GKMesh;
  progressive->m_progressive = 1;
  progressive->AddPart(Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, nullptr);
  progressive->CreateBuffers();
  EXPECT_EQ(m_gl.Count("CreateVB"), 1u);
  EXPECT_EQ(m_gl.Count("CreateIB"), 0u);
  progressive->Release();
}

TEST_F(MeshTest, AVertexProgramWithADriverEffectBuildsThePartsInItsLayout) {
  for (int progressive : {0, 1}) {
    SCOPED_TRACE(progressive);
    m_gl.ClearCalls();
    auto* mesh = new GKMesh;
    mesh->m_progressive = progressive;
    GKPrimitive* prim = Triangles(3, {0, 1, 2});
    auto* material = new SuperMaterial;
    material->vertexProgram = &m_program;
    prim->material = material;
    MeshPart* part = mesh->AddPart(prim, nullptr, nullptr, nullptr, nullptr);
    mesh->CreateBuffers();
    // 12 bytes a vertex is the program's layout; the mesh's own would take at least 32.
    EXPECT_EQ(m_gl.CallsNamed("CreateVB"), std::vector<std::string>{"CreateVB(3, 12, 2, 0)"});
    EXPECT_EQ(part->ib == nullptr, progressive == 1);
    // In the progressive case the index buffer that came with the program's build is given back,
    // and the part is left without one.
    EXPECT_EQ(m_gl.Count("FreeIB"), progressive ? 1u : 0u);
    mesh->Release();
  }
  // One build for each pass of the loop.
  EXPECT_EQ(m_program.builds, 2);
}

TEST_F(MeshTest, AddPartFilesByTheEffectMaterialsFlagsAndHoldsItsNamedMaterial) {
  FXMaterial* glass = Effect("glass", kMaterialBlend);
  FXMaterial* hull = Effect("hull", 0);
  auto* mesh = new GKMesh;
  GKPrimitive* a = Triangles(3, {0, 1, 2});
  auto* opaque = new SuperMaterial;  // the reader's material, replaced by the effect's
  opaque->name = gkstrdup("plain");
  a->material = opaque;
  // The reader's material has no blend flag but the effect's has, so the part lands in the
  // translucent list: the effect decides.
  mesh->AddPart(a, nullptr, nullptr, nullptr, glass);
  mesh->AddPart(Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, hull);
  auto* translucent = new SuperMaterial;
  translucent->flags = kMaterialBlend;
  GKPrimitive* c = Triangles(3, {0, 1, 2});
  c->material = translucent;
  // Without an effect, the primitive's own material flags decide.
  mesh->AddPart(c, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(mesh->m_translucentparts.size(), 2u);
  ASSERT_EQ(mesh->m_opaqueparts.size(), 1u);
  EXPECT_EQ(mesh->m_translucentparts[0].prim->material, glass->GetSuperMaterial());
  EXPECT_EQ(mesh->m_translucentparts[1].prim->material, translucent);
  // One reference is held by the effect and one by the part; releasing the mesh drops the count to
  // 1.
  EXPECT_EQ(glass->GetSuperMaterial()->references, 2);
  mesh->Release();
  EXPECT_EQ(glass->GetSuperMaterial()->references, 1);
  EXPECT_EQ(hull->GetSuperMaterial()->references, 1);
  // AddPart swapped this material out of the primitive, so the mesh does not free it. The name is
  // a separate C allocation and goes first.
  std::free(opaque->name);
  delete opaque;
}

TEST_F(MeshTest, InstanceRenamesDefinedEffectMaterialsAndIsSharedThroughTheRegistry) {
  FXMaterial* hull = Effect("hull");
  FXMaterial* deck = Effect("deck");
  FXMaterial* lit = Effect("lit");
  // lit_red is defined below, so self-illumination is the one thing that keeps this material from
  // being renamed.
  lit->GetSuperMaterial()->selfIllumination = 1;
  FXMaterial* glass = Effect("glass", kMaterialBlend);
  Effect("hull_red");
  Effect("lit_red");
  Effect("glass_red", kMaterialBlend);
  auto* base = new GKMesh;
  base->m_radius = 5;
  base->m_attachments.push_back(std::make_shared<MeshAttachment>());
  MeshPart* hullPart = base->AddPart(Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, hull);
  base->AddPart(Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, deck);
  base->AddPart(Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, lit);
  base->AddPart(Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, glass);

  GKMesh* red = base->Instance("red");
  EXPECT_EQ(red->m_source, base);
  EXPECT_EQ(red->m_radius, 5);
  // These are shared pointers, so equality means the very same attachments, not equal copies.
  EXPECT_EQ(red->m_attachments, base->m_attachments);
  ASSERT_EQ(red->m_opaqueparts.size(), 3u);
  ASSERT_EQ(red->m_translucentparts.size(), 1u);
  // Only materials with a "_red" definition change; a self-lit one never.
  EXPECT_STREQ(red->m_opaqueparts[0].fxmat->GetName(), "hull_red");
  EXPECT_STREQ(red->m_opaqueparts[1].fxmat->GetName(), "deck");
  EXPECT_STREQ(red->m_opaqueparts[2].fxmat->GetName(), "lit");
  EXPECT_STREQ(red->m_translucentparts[0].fxmat->GetName(), "glass_red");
  EXPECT_EQ(red->m_opaqueparts[0].source, hullPart);
  // The vertex arrays are shared with the base while the material differs, so the instance needs a
  // primitive of its own.
  EXPECT_EQ(red->m_opaqueparts[0].prim->positions, hullPart->prim->positions);
  EXPECT_EQ(red->m_opaqueparts[0].prim->material, m_fxfactory.FindMaterial("hull_red")->GetSuperMaterial());

  // Registered under the base's address; instancing it again, or the
  // instance, gives the same mesh.
  GKMesh* found = GetMesh(nullptr, (Address(base) + "_red").c_str());
  EXPECT_EQ(found, red);
  found->Release();
  // An instance passes the request on to its base, so the key is the same and the registered mesh
  // comes back with one more reference.
  GKMesh* again = red->Instance("red");
  EXPECT_EQ(again, red);
  again->Release();
  // The instance of the instance's parts still draw the base's buffers.
  GKMesh* blue = red->Instance("blue");
  EXPECT_EQ(blue->m_opaqueparts[0].source, hullPart);
  EXPECT_NE(GetMesh(nullptr, (Address(base) + "_blue").c_str()), nullptr);
  blue->Release();
  // The second release is for the lookup inside the check above, which took a reference too.
  blue->Release();
  red->Release();
  // The registry's references outlive the base's owner in any order.
  base->Release();
}

TEST_F(MeshTest, InstanceOverridesMakeADefinitionAndTechniquesAppend) {
  FXMaterial* hull = Effect("hull");
  // Entered before the instance is made, because its new definition starts from the values of this
  // one.
  m_fxinfo.AddScriptEntry("FXMat", "hull", "Techniques", "base");
  m_fxinfo.AddScriptEntry("FXMat", "hull", "Gloss", "0.5");
  auto* base = new GKMesh;
  base->AddPart(Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, hull);
  // The instance name ends at the first semicolon; name="value" pairs follow. Unlike a bare name,
  // which needs an existing definition, the pairs make hull_gold themselves.
  GKMesh* gold = base->Instance("gold;Techniques=\"x\";Gloss=\"0.9\";Empty=\"\";=\"y\"");
  const FXDefinition* d = m_fxinfo.FindDefinition("hull_gold");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Type(), kFXMat);
  // Techniques is joined to the base's value, "base" and "x" giving "basex", while Gloss is
  // replaced. Flags is not overridden and comes from hull; the pair with an empty value leaves no
  // entry.
  EXPECT_STREQ(d->Get("Techniques"), "basex");
  EXPECT_STREQ(d->Get("Gloss"), "0.9");
  EXPECT_STREQ(d->Get("Flags"), "0");
  EXPECT_EQ(d->Get("Empty"), nullptr);
  EXPECT_STREQ(gold->m_opaqueparts[0].fxmat->GetName(), "hull_gold");
  gold->Release();
  base->Release();
}

}  // namespace
