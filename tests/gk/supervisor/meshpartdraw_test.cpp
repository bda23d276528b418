// Mesh-part drawing: bucket walks with instancing, the pass override, the
// fog-state rule, effect-material passes, plain parts and the outline.
#include "gk/supervisor/meshpartdraw.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxinfo.h"
#include "gk/fx/fxmaterial.h"
#include "gk/gkassert.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "platform/headless.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

// An effect that records the instance slot of each parameter binding.
class SlotEffect : public GKEffect {
 public:
  // Callers pass the address of a local int as the program, which serves only as an identity, or
  // null where just the light flag matters.
  explicit SlotEffect(int32_t limit, GKGLEffect* program) {
    m_instanceLimit = limit;
    m_driverEffect = program;
  }
  void BindParameters(GKGL*, SuperMaterial*, int32_t index) override { slots.push_back(index); }
  void LookupParameters(GKGL*) override {}
  void Release(GKGL*) override {}
  std::vector<int32_t> slots;
};

// Builds a primitive whose arrays must be freed with delete[]. Without positions every vertex sits
// at the origin: three vertices give nine zeros. A caller's own list needs three floats per
// vertex, as count is taken from vertices alone.
GKPrimitive* MakePrim(int32_t vertices, std::vector<uint16_t> indices, std::vector<float> positions = {}) {
  auto* p = new GKPrimitive;
  p->type = kPrimIndexedTriangleList;
  p->count = vertices;
  if (positions.empty()) positions.assign(static_cast<size_t>(vertices) * 3, 0.0f);
  p->positions = new float[positions.size()];
  std::copy(positions.begin(), positions.end(), p->positions);
  p->indexCount = static_cast<int32_t>(indices.size());
  // The spare element is left unset, and indexCount does not count it.
  p->indices = new uint16_t[indices.size() + 1];
  std::copy(indices.begin(), indices.end(), p->indices);
  return p;
}

// Keeps alive whatever a draw refers to, since nodes and parts hold raw pointers. parts is a deque
// because adding to one leaves pointers to its earlier elements valid; objects and fxs reach the
// same end through unique_ptr. Members go in reverse order, so the supervisor is destroyed before
// the recorder and the temporary directory.
class MeshPartDrawTest : public testing::Test {
 protected:
  MeshPartDrawTest() : in(dir.path()) {
    plat::UseHeadlessBackend();
    supervisor = std::make_unique<Supervisor>(dir.file("drivers64"));
    // The technique of the materials with several passes: each pass scrolls
    // its texture and takes its illumination from the drawn object's
    // "glowlevel".
    g_fxinfo = &info;
    info.AddScriptEntry("InfoList", "passes", nullptr, nullptr);
    info.AddScriptEntry("InfoList", "passes", nullptr, "threepasses");
    info.AddScriptEntry("Effect", "threepasses", nullptr, nullptr);
    // Each turn adds one pass: an entry with neither key nor value, then its two settings. Three
    // turns give the PassCount of 3 that Fx expects.
    for (int i = 0; i < 3; ++i) {
      info.AddScriptEntry("Effect", "threepasses", nullptr, nullptr);
      info.AddScriptEntry("Effect", "threepasses", "scroll", "1 0 0");
      info.AddScriptEntry("Effect", "threepasses", "Illum", "_glowlevel");
    }
  }
  ~MeshPartDrawTest() override {
    // The effect materials go while g_fxinfo still points at info; the pointer is then cleared,
    // because info is destroyed with the members right after this body.
    fxs.clear();
    g_fxinfo = nullptr;
    for (GKPrimitive* p : prims) {
      delete[] p->positions;
      delete[] p->indices;
      delete p;
    }
  }

  // The fixture owns the result. plainMaterial is only a default: tests that need other flags or
  // programs replace the material before drawing.
  GKPrimitive* Prim(int32_t vertices = 3, std::vector<uint16_t> indices = {0, 1, 2}, std::vector<float> positions = {}) {
    prims.push_back(MakePrim(vertices, std::move(indices), std::move(positions)));
    prims.back()->material = &plainMaterial;
    return prims.back();
  }
  MeshPart* Part(GKPrimitive* prim, FXMaterial* fx = nullptr) {
    // The two buffer pointers are tags shared by every part, so parts differ only in their
    // primitive and effect material.
    parts.push_back(MeshPart{prim, reinterpret_cast<GKGLVB*>(&vbTag), reinterpret_cast<GKGLIB*>(&ibTag), nullptr, fx});
    return &parts.back();
  }
  // Fog state 1 is drawn for camera states 0 and 2 in the FogStateRule table, a neutral default
  // for tests that are not about fog.
  GKMeshObject* Object(int32_t fogState = 1) {
    objects.push_back(std::make_unique<GKMeshObject>());
    objects.back()->m_foglevel = fogState;
    return objects.back().get();
  }
  // The instance counts of the DrawVB lines, in order.
  std::vector<int32_t> Draws() const {
    std::vector<int32_t> out;
    // The count is the last argument: a line ending in ", 8)" gives 8, as stoi stops at the
    // bracket.
    for (const std::string& line : gl.CallsNamed("DrawVB"))
      out.push_back(std::stoi(line.substr(line.rfind(", ") + 2)));
    return out;
  }
  // An effect material of one pass, or of the three passes above, whose
  // programs would let limit instances share a draw.
  FXMaterial* Fx(uint32_t limit, int32_t passes = 1) {
    FXDefinition definition(kFXMat, nullptr);
    if (passes > 1) definition.SetParameter("Techniques", "passes");
    fxs.push_back(std::make_unique<FXMaterial>(&definition));
    // A material without Techniques reports 0 passes, not 1, although it still draws once per
    // part.
    EXPECT_EQ(fxs.back()->PassCount(), passes > 1 ? 3 : 0);
    fxs.back()->m_instanceLimit = static_cast<int32_t>(limit);
    return fxs.back().get();
  }

  kestest::TempDir dir;
  kestest::ScopedChdir in;
  kestest::RecordingGKGL gl;
  std::unique_ptr<Supervisor> supervisor;
  SuperMaterial plainMaterial;
  int vbTag = 0, ibTag = 0;
  std::vector<GKPrimitive*> prims;
  std::deque<MeshPart> parts;
  std::vector<std::unique_ptr<GKMeshObject>> objects;
  FXInfo info;
  std::vector<std::unique_ptr<FXMaterial>> fxs;
};

TEST_F(MeshPartDrawTest, BucketWalkBatchesConsecutiveDrawsOfOnePrimitive) {
  struct Case {
    int64_t shaders;
    int nodes;
    uint32_t limit;
    std::vector<int32_t> draws;
  };
  const Case cases[] = {
      {0, 2, 8, {1, 1}},  // no shader support: one draw per part
      {1, 2, 8, {2}},     // drawn once at the end of the walk
      {1, 9, 8, {8, 1}},  // full at 8, the rest at the end
      {1, 3, 1, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shaders " << c.shaders << " nodes " << c.nodes << " limit " << c.limit);
    gl.ClearCalls();
    gl.ClearAnswers();
    gl.Answer("GetOption(4)", c.shaders);
    FXMaterial* fx = Fx(c.limit);
    GKPrimitive* prim = Prim();
    RenderNodeList bucket;
    // Each node has its own part record and object, yet the nodes can share a draw: what they have
    // in common is the primitive and the effect material, not the address of the part.
    for (int i = 0; i < c.nodes; ++i) bucket.push_back({Part(prim, fx), Object()});
    supervisor->DrawBucket(bucket, nullptr, &gl);
    EXPECT_EQ(Draws(), c.draws);
  }
  EXPECT_EQ(supervisor->LargestBatch(), 8u);  // raised by the 8, kept after the smaller batches
}

TEST_F(MeshPartDrawTest, WalkRegistersItsBatchSkipsEmptyPartsAndUnbindsAtTheEnd) {
  gl.Answer("GetOption(4)", int64_t{1});
  FXMaterial* fx = Fx(8);
  GKPrimitive* prim = Prim();
  GKPrimitive* noVertices = Prim(0, {0, 1, 2});
  // The middle part has indices but no vertices. If it closed the batch, the walk would give two
  // draws of 1 instead of one draw of 2.
  RenderNodeList bucket{{Part(prim, fx), Object()}, {Part(noVertices, fx), Object()}, {Part(prim, fx), Object()}};
  supervisor->DrawBucket(bucket, nullptr, &gl);
  EXPECT_EQ(Draws(), std::vector<int32_t>{2});  // the empty part left the batch alone

  const std::vector<std::string> calls = gl.Calls();
  // The tail below takes the last four calls, so at least one more must come before them.
  ASSERT_GE(calls.size(), 5u);
  // rfind with position 0 tests for a prefix. The walk opens with command 10 carrying a pointer
  // and, as the tail shows, closes with the same command carrying nulls, which withdraws the
  // batch.
  EXPECT_EQ(gl.CallsNamed("DriverCommand").front().rfind("DriverCommand(10, p", 0), 0u);
  const std::vector<std::string> tail(calls.end() - 4, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"DriverCommand(10, null, null)", "BindPixelEffect(null)",
                                             "BindVertexEffect(null)", "BindExtraEffect(null)"}));

  // Outside a walk a routine asks for the registered batch; the recorder has
  // none, so the static batch holds the instance until a limit-1 part flushes it.
  gl.ClearCalls();
  supervisor->DrawMeshPart(Part(prim, fx), Object(), true, &gl, nullptr);
  EXPECT_EQ(gl.Count("DriverCommand"), 1u);
  EXPECT_EQ(gl.CallsNamed("DriverCommand")[0].rfind("DriverCommand(11, ", 0), 0u);
  EXPECT_TRUE(Draws().empty());
  // This part has another primitive and cannot join the waiting instance. That one is drawn first,
  // then the part itself: two draws of 1, not one of 2.
  supervisor->DrawMeshPart(Part(Prim()), Object(), true, &gl, nullptr);
  EXPECT_EQ(Draws(), (std::vector<int32_t>{1, 1}));
}

TEST_F(MeshPartDrawTest, InstanceSlotsBindParametersAndStateOnlyForTheFirst) {
  gl.Answer("GetOption(4)", int64_t{1});
  int programTag = 0;
  // A limit of 8 leaves room for all three nodes in one batch, so their slots run 0, 1, 2 without
  // starting again.
  SlotEffect pair(8, reinterpret_cast<GKGLEffect*>(&programTag));
  SuperMaterial material;
  material.pairProgram = &pair;
  material.flags = 0x40;
  GKPrimitive* prim = Prim();
  RenderNodeList bucket;
  for (int i = 0; i < 3; ++i) bucket.push_back({Part(prim), Object()});
  // The material is passed to the walk and not set on the primitive, which still has
  // plainMaterial; the program and flags seen below are therefore those of the argument.
  supervisor->DrawBucket(bucket, &material, &gl);
  EXPECT_EQ(pair.slots, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(gl.Count("SetBlendFlags"), 1u);
  EXPECT_EQ(gl.CallsNamed("SetBlendFlags")[0], "SetBlendFlags(64)");
  EXPECT_EQ(gl.Count("SetMaterial"), 1u);
  EXPECT_EQ(gl.Count("BindExtraEffect"), 2u);  // the first instance, and the unbinding
  EXPECT_EQ(Draws(), std::vector<int32_t>{3});
}

TEST_F(MeshPartDrawTest, FogStateRule) {
  struct Case {
    int32_t object, camera;
    bool drawn;
  };
  // Read by object state: 0 is drawn unless the camera is in 2, 1 is drawn for 0 and 2, and 2 is
  // drawn only for 2. The rule is not symmetric: object 1 with camera 2 is drawn, object 2 with
  // camera 1 is not.
  const Case cases[] = {{0, 0, true},  {0, 1, true},  {0, 2, false}, {1, 0, true}, {1, 2, true},
                        {2, 0, false}, {2, 1, false}, {2, 2, true}};
  GKPrimitive* prim = Prim();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "object " << c.object << " camera " << c.camera);
    EXPECT_EQ(FogStateAllows(c.object, c.camera), c.drawn);
    gl.ClearCalls();
    supervisor->m_cameraFogState = c.camera;
    // The rule is checked twice, as a function above and here through a walk, which must leave the
    // refused part out.
    supervisor->DrawBucket(RenderNodeList{{Part(prim), Object(c.object)}}, nullptr, &gl);
    EXPECT_EQ(gl.Count("DrawVB"), c.drawn ? 1u : 0u);
  }
}

TEST_F(MeshPartDrawTest, NodeWithoutObjectIsReportedAndSkipped) {
  std::vector<std::string> reports;
  GKAssertHook old = SetAssertHook([&](const char*, unsigned, const char* e) { reports.push_back(e); });
  // The light tests below pass DrawMeshPart no object and still get a light list; a bucket walk
  // reports such a node instead.
  supervisor->DrawBucket(RenderNodeList{{Part(Prim()), nullptr}}, nullptr, &gl);
  SetAssertHook(old);
  EXPECT_EQ(reports, std::vector<std::string>{"gkobj!=NULL"});
  EXPECT_EQ(gl.Count("DrawVB"), 0u);
}

TEST_F(MeshPartDrawTest, OverrideMaterialImposedInKindsThreeToFive) {
  int pixelTag = 0, vertexTag = 0;
  SlotEffect pixel(1, reinterpret_cast<GKGLEffect*>(&pixelTag));
  SlotEffect vertex(1, reinterpret_cast<GKGLEffect*>(&vertexTag));
  SuperMaterial over;
  over.fragmentProgram = &pixel;
  over.vertexProgram = &vertex;
  over.flags = 0x21;
  supervisor->m_passOverride = &over;
  const std::string pixelName = gl.NameOf(&pixelTag), vertexName = gl.NameOf(&vertexTag);
  for (int64_t kind : {3, 4, 5}) {
    SCOPED_TRACE(kind);
    gl.ClearCalls();
    gl.ClearAnswers();
    gl.Answer("GetOption(25)", kind);
    supervisor->DrawMeshPart(Part(Prim(), Fx(1)), nullptr, false, &gl, nullptr);
    // One call is expected, not none, because asking for the option is logged too.
    EXPECT_TRUE(gl.Calls().size() == 1u) << "nothing without a mesh object";
    supervisor->DrawMeshPart(Part(Prim(), Fx(1)), Object(), false, &gl, nullptr);
    // Flags are logged in decimal, so 0x21 appears as 33. The log still covers the draw without an
    // object, so a single entry here also shows that it set no state.
    EXPECT_EQ(gl.CallsNamed("SetBlendFlags"), std::vector<std::string>{"SetBlendFlags(33)"});
    EXPECT_EQ(gl.CallsNamed("BindPixelEffect"), std::vector<std::string>{"BindPixelEffect(" + pixelName + ")"});
    EXPECT_EQ(gl.CallsNamed("BindVertexEffect"), std::vector<std::string>{"BindVertexEffect(" + vertexName + ")"});
    EXPECT_NE(gl.CallsNamed("SetMaterial")[0].find("flags 33}"), std::string::npos);
    EXPECT_EQ(Draws(), std::vector<int32_t>{1});
  }
  // The override and its programs are locals, while the supervisor lives on until the fixture is
  // destroyed.
  supervisor->m_passOverride = nullptr;
}

TEST_F(MeshPartDrawTest, EffectMaterialPassesLightsAndTint) {
  gl.Answer("GetOption(25)", int64_t{0});
  SlotEffect lit(1, nullptr);
  lit.m_usesLightArrays = 1;
  SuperMaterial material;
  material.vertexProgram = &lit;
  material.flags = 0x200;
  GKPrimitive* prim = Prim();
  prim->material = &material;
  FXMaterial* fx = Fx(1, 3);
  GKMeshObject* root = Object();
  GKMeshObject* child = Object();
  child->m_parent = root;
  child->m_animtime = 42.5f;
  child->m_color[0] = 0.25f;
  // The script's "_glowlevel" is answered by the object parameter "glowlevel". The first of these
  // four floats, 0.75, ends up as the selfIllumination of each pass.
  const float glowLevel[4] = {0.75f, 0, 0, 0};
  child->SetParameter("glowlevel", glowLevel);

  supervisor->DrawMeshPart(Part(prim, fx), child, false, &gl, nullptr);
  EXPECT_EQ(supervisor->m_currentLights, &root->m_lightcache);  // the root's list, not the child's
  EXPECT_EQ(Draws(), (std::vector<int32_t>{1, 1, 1}));
  // Each pass was aged by the object's clock, took the object's values and
  // was ended (its texture scroll undone).
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(fx->Pass(i)->m_age, 42.5f);
    EXPECT_FLOAT_EQ(fx->Pass(i)->GetSuperMaterial()->selfIllumination, 0.75f);
  }
  EXPECT_EQ(gl.Count("LoadIdentity"), 3u);
  // On the effect path the tint is written into the part's own material, whereas the plain path in
  // the next test leaves the shared material alone.
  EXPECT_FLOAT_EQ(material.extra[0], 0.25f);  // tint for flag 0x200
  // The link is cut before the fixture destroys the two objects, so the child does not point at a
  // parent that may already be gone.
  child->m_parent = nullptr;

  // A bare mesh uses the refilled static list.
  supervisor->DrawMeshPart(Part(prim, fx), nullptr, false, &gl, nullptr);
  EXPECT_NE(supervisor->m_currentLights, &root->m_lightcache);
  EXPECT_NE(supervisor->m_currentLights, nullptr);
}

TEST_F(MeshPartDrawTest, PlainPartDrawsACopyTintedForFlaggedMaterials) {
  for (uint32_t flags : {0u, 0x200u, 0x1000u}) {
    SCOPED_TRACE(flags);
    gl.ClearCalls();
    SuperMaterial material;
    material.flags = flags;
    GKPrimitive* prim = Prim();
    prim->material = &material;
    GKMeshObject* object = Object();
    object->m_color[1] = 0.5f;
    supervisor->DrawMeshPart(Part(prim), object, false, &gl, nullptr);
    const std::string set = gl.CallsNamed("SetMaterial").at(0);
    // The tint is the object's colour: three components keep their initial 1 and green is the 0.5
    // set above. It must appear for 0x200 and 0x1000 and be absent for 0.
    EXPECT_EQ(set.find("extra (1 0.5 1 1)") != std::string::npos, flags != 0) << set;
    EXPECT_FLOAT_EQ(material.extra[1], 0.0f);  // the shared material is untouched
    // The name is cut off at the bracket to look up its calls, and the first one logged must bind
    // null, since this material has no programs.
    for (const char* unbind : {"BindPixelEffect(null)", "BindVertexEffect(null)", "BindExtraEffect(null)"})
      EXPECT_EQ(gl.CallsNamed(std::string(unbind).substr(0, std::string(unbind).find('(')))[0], unbind);
    EXPECT_EQ(Draws(), std::vector<int32_t>{1});
  }
}

// Selects kind 2, in which a part adds its edges as lines to the supervisor's outline buffer. With
// the eye at the origin looking along +z, the z of a vertex is its depth. The band starts at 10,
// peaks at 20 and ends at 40, so depth 15 weighs (15 - 10) / 10 = 0.5 and depth 30 weighs (40 -
// 30) / 20 = 0.5.
class OutlineTest : public MeshPartDrawTest {
 protected:
  OutlineTest() {
    gl.Answer("GetOption(25)", int64_t{2});
    const Float3 eye{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    gl.SetLookAt(2, &eye, &forward, &up);
    OutlineBuffers& o = supervisor->m_outline;
    o.start = 10;
    o.middle = 20;
    o.range = 40;
    o.sweepPhase = 0;
    o.lines.count = 0;
    // Drops only the log of the set-up; the answer for option 25 stays in force.
    gl.ClearCalls();
  }
  std::vector<float> Alphas() const {
    const OutlineBuffers& o = supervisor->m_outline;
    std::vector<float> out;
    // Colours take four floats per vertex with alpha last, and each line has two vertices, so the
    // alphas come in pairs.
    for (int32_t i = 0; i < o.lines.count; ++i) out.push_back(o.lines.colours[i * 4 + 3]);
    return out;
  }
};

TEST_F(OutlineTest, BandWeightsRiseAndFallAndZeroTrianglesEmitNothing) {
  // Straight ahead the sweep weighs 1, so the alphas are the band weights:
  // z 15 -> 0.5 (rising C..B), 20 -> 1, 30 -> 0.5 (falling B..R).
  GKPrimitive* prim = Prim(3, {0, 1, 2}, {0, 0, 15, 0, 0, 20, 0, 0, 30});
  supervisor->DrawMeshPart(Part(prim), Object(), false, &gl, nullptr);
  // The pairs are the edges 0-1, 1-2 and 2-0: 0.5 to 1, 1 to 0.5, then 0.5 to 0.5.
  EXPECT_EQ(Alphas(), (std::vector<float>{0.5f, 1, 1, 0.5f, 0.5f, 0.5f}));
  // The mesh itself is not drawn, and three lines are too few to fill the buffer, so they wait
  // there.
  EXPECT_EQ(gl.Count("DrawVB"), 0u);
  EXPECT_NE(gl.CallsNamed("SetMaterial").at(0).find("illum 1 flags 16421}"), std::string::npos);

  // Before C, beyond R, or behind the eye: weight 0, so no line.
  supervisor->m_outline.lines.count = 0;
  // Depths 5 and 45 fall outside the band of 10 to 40. A depth of -15 would weigh 0.5 by distance
  // alone, so the sign must count.
  GKPrimitive* dark = Prim(3, {0, 1, 2}, {0, 0, 5, 0, 0, 45, 0, 0, -15});
  supervisor->DrawMeshPart(Part(dark), Object(), false, &gl, nullptr);
  EXPECT_TRUE(Alphas().empty());

  // A blended part draws nothing at all.
  gl.ClearCalls();
  SuperMaterial blended;
  blended.flags = 1;
  prim->material = &blended;
  supervisor->DrawMeshPart(Part(prim), Object(), false, &gl, nullptr);
  EXPECT_TRUE(Alphas().empty());
  EXPECT_EQ(gl.Calls(), std::vector<std::string>{"GetOption(25)"});
}

TEST_F(OutlineTest, TheFourThousandNinetySixthLineDrawsTheFullBuffer) {
  // Each edge adds two vertices: 4095 edges leave 8190 without a draw, and the next brings 8192,
  // which is drawn and emptied within that same call.
  for (int i = 0; i < 4095; ++i) supervisor->AddOutlineEdge({0, 0, 0}, {1, 1, 1}, 1, 1, &gl);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 0u);
  EXPECT_EQ(supervisor->m_outline.lines.count, 8190);
  supervisor->AddOutlineEdge({0, 0, 0}, {1, 1, 1}, 1, 0.25f, &gl);
  ASSERT_EQ(gl.Count("DrawPrimitive"), 1u);
  EXPECT_NE(gl.CallsNamed("DrawPrimitive")[0].find("count 8192"), std::string::npos) << gl.CallsNamed("DrawPrimitive")[0];
  EXPECT_EQ(supervisor->m_outline.lines.count, 0);
  // The lines are drawn under an identity matrix, pushed and popped around the draw so that the
  // caller's matrix survives.
  EXPECT_EQ(gl.Calls(), (std::vector<std::string>{"PushMatrix()", "LoadIdentity()", gl.CallsNamed("DrawPrimitive")[0],
                                                  "PopMatrix()"}));
}

TEST_F(MeshPartDrawTest, HardwareLightsAreGatheredOnceForTheRootAndAfreshForABareMesh) {
  gl.Answer("GetOption(25)", int64_t{0});
  supervisor->SetGraphicsDriver(&gl);
  GKLight sun(0);  // directional: a hardware light
  ASSERT_GE(supervisor->AddLight(&sun), 0);
  SlotEffect lit(1, nullptr);
  lit.m_usesLightArrays = 1;
  SuperMaterial material;
  material.fragmentProgram = &lit;
  GKPrimitive* prim = Prim();
  prim->material = &material;
  FXMaterial* fx = Fx(1);
  GKMeshObject* root = Object();
  GKMeshObject* child = Object();
  child->m_parent = root;

  // Reads whichever list the last draw selected, so a draw must come before each use.
  auto lights = [&] {
    std::vector<GKLight*> out;
    for (const GatheredLight& g : *supervisor->m_currentLights) out.push_back(g.light);
    return out;
  };
  // The second turn is the real check: a list added to without being emptied, or gathered again,
  // would then hold the sun twice.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    supervisor->DrawMeshPart(Part(prim, fx), child, false, &gl, nullptr);
    ASSERT_EQ(supervisor->m_currentLights, &root->m_lightcache);
    EXPECT_EQ(lights(), std::vector<GKLight*>{&sun});  // gathered once, not again
    supervisor->DrawMeshPart(Part(prim, fx), nullptr, false, &gl, nullptr);
    ASSERT_NE(supervisor->m_currentLights, &root->m_lightcache);
    EXPECT_EQ(lights(), std::vector<GKLight*>{&sun});  // emptied and refilled
  }
  // The lights went to the root's list alone, although the child was the object drawn.
  EXPECT_TRUE(child->m_lightcache.empty());
  child->m_parent = nullptr;
  // The sun is a local and the supervisor outlives it, so it is taken out before the test ends.
  supervisor->RemoveLight(&sun);
  supervisor->SetGraphicsDriver(nullptr);
}

}  // namespace
