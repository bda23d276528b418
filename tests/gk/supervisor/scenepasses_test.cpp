// The scene passes: the object walks, the order of the passes through a
// recording driver, the sensor outline pass, the cascade debug boxes, the
// flare list and the debug line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxsettings.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/allflares.h"
#include "gk/supervisor/debuglines.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/sensorranges.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "platform/headless.h"
#include "tests/gk/supervisor/reports.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

// One list of what ran: the objects' slots and the driver's lines, in the
// order they happened.
std::vector<std::string>* g_trace = nullptr;
// Set by the fixture's constructor and cleared again in its destructor. While this is null
// SyncDriverLines does nothing, but Note still writes through g_trace, so a traced object's slot
// must not run outside a fixture's lifetime.
kestest::RecordingGKGL* g_driver = nullptr;
// Index of the first driver line not yet copied into the trace. ClearCalls on the driver leaves it
// as it is, so a test that compares driver lines clears them before its first Note or Take, while
// the index is still 0.
size_t g_lines_seen = 0;

// The debug lines' drawer the HUD registers in the program, here one that
// keeps the flags the line material had at each line.
SuperMaterial g_line_material;
std::vector<uint32_t> g_line_flags;
// Hands out a reference, so flags set through it are the ones KeepLine reads at the next line.
SuperMaterial& KeptLineMaterial() { return g_line_material; }
// The end points are dropped and one entry is kept per line, so the vector's size is the number of
// lines drawn.
void KeepLine(const Float3&, const Float3&, GKGL*) { g_line_flags.push_back(g_line_material.flags); }

void SyncDriverLines() {
  if (!g_driver) return;
  const std::vector<std::string> lines = g_driver->Calls();
  for (; g_lines_seen < lines.size(); ++g_lines_seen) g_trace->push_back(lines[g_lines_seen]);
}

void Note(const std::string& what) {
  // Driver calls made before this moment must be copied first, or they would land behind the
  // object's line and the trace would lose the true order.
  SyncDriverLines();
  g_trace->push_back(what);
}

// A scene object whose slots write its name to the trace. A hook runs after the line is written,
// so whatever it causes, such as a flare's driver calls, follows the object's own line. An unset
// hook is skipped.
class Traced : public GKObject {
 public:
  explicit Traced(std::string name) : m_name(std::move(name)) {}
  GKObject* Clone() override { return nullptr; }
  void Move(float) override {
    Note(m_name + " move");
    if (onMove) onMove();
  }
  void Update(float) override {
    Note(m_name + " update");
    if (onUpdate) onUpdate();
  }
  void Render(GKGL*, int pass) override {
    // The pass number is part of the line, so the opaque visit (0) and the translucent visit (1)
    // of one object can be told apart.
    Note(m_name + " render " + std::to_string(pass));
    if (onRender) onRender(pass);
  }
  void Draw(GKGL*) override { Note(m_name + " draw"); }
  std::function<void()> onMove, onUpdate;
  std::function<void(int)> onRender;

 private:
  std::string m_name;
};

// Replaces the mesh object's slots with trace lines and does none of their work, so a mesh shows
// up in the walks without needing mesh data.
class TracedMesh : public GKMeshObject {
 public:
  explicit TracedMesh(std::string name) : m_name(std::move(name)) {}
  void Move(float) override { Note(m_name + " move"); }
  void Update(float) override { Note(m_name + " update"); }
  void Render(GKGL*, int pass) override { Note(m_name + " render " + std::to_string(pass)); }
  void UpdateLOD() override { Note(m_name + " lod"); }

 private:
  std::string m_name;
};

// Owns a supervisor, its recording driver and the objects posted to it. A test calls a supervisor
// method and compares what Take returns with the expected order.
class ScenePassesTest : public testing::Test {
 protected:
  ScenePassesTest() : in(dir.path()) {
    plat::UseHeadlessBackend();
    supervisor = std::make_unique<Supervisor>(dir.file("drivers64"));
    supervisor->SetGraphicsDriver(&gl);
    // Drops whatever was recorded while the driver was handed over, so the first line kept belongs
    // to the test.
    gl.ClearCalls();
    g_trace = &trace;
    g_driver = &gl;
    g_lines_seen = 0;
  }
  // Mesh entries and update registrations are taken out while the supervisor still exists, then
  // the objects go, then the supervisor. The trace pointers are cleared after that, because a slot
  // run during tear-down would still write through them.
  ~ScenePassesTest() override {
    for (auto& m : meshes) supervisor->RemoveMeshObject(m.second);
    for (auto& o : objects) {
      if (o->m_enableupdates) o->DisableUpdates();
    }
    objects.clear();
    supervisor.reset();
    g_trace = nullptr;
    g_driver = nullptr;
    // These globals outlive the fixture. Putting them back keeps one test's settings from reaching
    // the next.
    g_shadow_variables.freezeFrustums = 0;
    SetDebugLineDrawer({});
    g_sensor_ranges = SensorRanges{};
    g_fx_settings = FXSettings{};
  }

  // A negative list leaves the object unposted, as for one that just enables updates. The tests
  // use 0 for the scene, 1 for the foreground, 2 for the overlay and 3 for the background. The
  // fixture owns the object, so the returned pointer holds until tear-down.
  Traced* Object(const std::string& name, int list) {
    objects.push_back(std::make_unique<Traced>(name));
    if (list >= 0) objects.back()->Post(list);
    return objects.back().get();
  }
  TracedMesh* Mesh(const std::string& name) {
    auto mesh = std::make_unique<TracedMesh>(name);
    // With 1 the mesh is reached by the update and level-of-detail walks; a test sets 2 afterwards
    // to see it left out of both.
    mesh->m_foglevel = 1;
    TracedMesh* raw = mesh.get();
    // The raw pointer was taken beforehand because the unique_ptr is empty once moved into the
    // vector. The iterator is stored beside the mesh since RemoveMeshObject needs it at tear-down.
    meshes.emplace_back(std::move(mesh), supervisor->AddMeshObject(raw));
    return raw;
  }
  // What ran since the last call, driver lines shortened to their slot name
  // when long and without the bucket walks' batch commands.
  std::vector<std::string> Take() {
    // Picks up the driver calls made after the last object's slot, which no Note has copied yet.
    SyncDriverLines();
    std::vector<std::string> kept;
    for (const std::string& line : trace) {
      // The second check is a plain prefix test, so a command number that merely begins with 1,
      // such as 12, is dropped as well.
      if (line == "GetOption(4)" || line.rfind("DriverCommand(1", 0) == 0) continue;
      // "SetNearPlane(237.264)" has 21 characters and stays whole, so its argument is compared. A
      // line of 41 or more keeps just the part before its first bracket, as in "SetMaterial".
      kept.push_back(line.size() > 40 ? line.substr(0, line.find('(')) : line);
    }
    trace.clear();
    return kept;
  }

  // Must stay declared before the ScopedChdir, whose initialiser reads its path. Destruction runs
  // in reverse, so the ScopedChdir ends while this directory object still exists.
  kestest::TempDir dir;
  kestest::ScopedChdir in;
  kestest::RecordingGKGL gl;
  std::unique_ptr<Supervisor> supervisor;
  // Held by pointer so that a growing vector does not move the objects, whose addresses the tests
  // and the supervisor's lists hold.
  std::vector<std::unique_ptr<Traced>> objects;
  std::vector<std::pair<std::unique_ptr<TracedMesh>, GKObjectList::iterator>> meshes;
  std::vector<std::string> trace;
};

TEST_F(ScenePassesTest, WalksVisitTheListsInOrderAndOnlyWithTime) {
  Object("scene", 0);
  Object("fore", 1);
  Object("over", 2);
  Object("back", 3);
  Object("updated", -1)->EnableUpdates();
  Mesh("mesh");
  // The level is changed after the mesh was added, so the walks must read it when they run: this
  // mesh is still moved, but gets neither an update nor a level of detail.
  Mesh("fogged")->m_foglevel = 2;  // inside a fog volume, the camera outside

  // Zero and negative steps must reach no object, in either walk.
  for (float dt : {0.0f, -1.0f}) {
    supervisor->MoveObjects(dt);
    supervisor->UpdateObjects(dt);
  }
  EXPECT_TRUE(Take().empty());

  // The object on list 2 appears in neither expected list: overlays are drawn but not moved or
  // updated here. Objects with updates enabled come first, ahead of the background.
  supervisor->MoveObjects(0.25f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"updated move", "back move", "mesh move", "fogged move", "scene move",
                                              "fore move"}));
  supervisor->UpdateObjects(0.25f);
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"updated update", "back update", "mesh update", "scene update", "fore update"}));
  supervisor->UpdateLODs(0.25f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"mesh lod"}));
}

TEST_F(ScenePassesTest, AnObjectLeavingDuringItsOwnUpdateAndANullEntryDoNotBreakTheWalk) {
  supervisortest::AssertCapture reports;
  Traced* a = Object("a", 0);
  Object("b", 0);
  // The object takes itself off the list in the middle of its own visit, so the walk must have its
  // next position before it calls Update. That "b update" follows shows that it did.
  a->onUpdate = [a] { a->Unpost(0); };
  // The null goes between b and c, so "c update" proves that the walk reports the entry once and
  // carries on past it.
  supervisor->m_scenelist.push_back(nullptr);
  Object("c", 0);
  supervisor->UpdateObjects(0.25f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"a update", "b update", "c update"}));
  EXPECT_EQ(reports.expressions, (std::vector<std::string>{"tmpobjectnode!=NULL"}));
  EXPECT_EQ(reports.files, (std::vector<std::string>{"superrender"}));
  // The null entry is taken out again so that tear-down does not meet it.
  supervisor->m_scenelist.remove(nullptr);
}

// The phase falls by the elapsed time and a full turn is added when it passes below one. From 0
// the first steps give -0.5, then -3.5, then -9.5 + 6.2832 = -3.2168. The 7.5 step is longer than
// a whole turn and must still land in range.
TEST_F(ScenePassesTest, TheSweepPhaseStaysWithinAFullTurnBelowZero) {
  for (float dt : {0.5f, 3.0f, 6.0f, 0.001f, 7.5f, 2.0f}) {
    supervisor->UpdateObjects(dt);
    const float phase = supervisor->m_outline.sweepPhase;
    EXPECT_LE(phase, 0.0f) << dt;
    EXPECT_GT(phase, -6.2831855f) << dt;
  }
  // Starts from a known phase to check exact values: one second gives -1, six more give -7, which
  // wraps to about -0.717.
  supervisor->m_outline.sweepPhase = 0;
  supervisor->UpdateObjects(1.0f);
  EXPECT_FLOAT_EQ(supervisor->m_outline.sweepPhase, -1.0f);
  supervisor->UpdateObjects(6.0f);
  EXPECT_NEAR(supervisor->m_outline.sweepPhase, -7.0f + 6.2831853f, 1e-5f);
}

TEST_F(ScenePassesTest, LevelOfDetailSortsTranslucentFartherFirstAndOpaqueNearerFirst) {
  SuperMaterial opaque, translucent;
  // Flag 1 is what sends a part to the translucent bucket.
  translucent.flags = 1;
  GKPrimitive opaquePrim, translucentPrim;
  opaquePrim.material = &opaque;
  translucentPrim.material = &translucent;
  MeshPart opaquePart{&opaquePrim}, translucentPart{&translucentPrim};
  GKMeshObject near, far;
  near.m_lodsortdist = 10;
  far.m_lodsortdist = 500;
  // Within each bucket the nodes go in the wrong way round, far before near for opaque and near
  // before far for translucent, so the order checked below can come from the sort alone.
  std::vector<RenderNodeList::iterator> nodes = {
      supervisor->AddRenderNode(&opaquePart, &far), supervisor->AddRenderNode(&opaquePart, &near),
      supervisor->AddRenderNode(&translucentPart, &near), supervisor->AddRenderNode(&translucentPart, &far)};
  supervisor->UpdateLODs(0.25f);
  EXPECT_EQ(supervisor->m_opaquebucket.front().mesh, &near);
  EXPECT_EQ(supervisor->m_translucentbucket.front().mesh, &far);
  // The handles must still be valid after the sort. The nodes have to leave before the test ends,
  // because they refer to parts and meshes that are locals here, while the supervisor lives on in
  // the fixture.
  for (auto node : nodes) supervisor->RemoveRenderNode(node);
}

// A scene of every kind of object, with glow, fog volumes and fog that
// ends before the outline range.
class ScenePassOrderTest : public ScenePassesTest {
 protected:
  ScenePassOrderTest() {
    g_fx_settings.rglow = 1;
    // Glow counts as ready (a quad and a pixel program) but has no target
    // to draw into, so its passes add nothing here.
    glowProgram.m_driverEffect = reinterpret_cast<GKGLEffect*>(&vbTag);
    supervisor->m_glow.pixel = &glowProgram;
    supervisor->m_glow.quad = &glowQuad;
    supervisor->m_fogEnabled = 1;
    supervisor->m_fogStart = 100;
    supervisor->m_fogEnd = 400;
    flareMaterial.flags = 3;
    opaque.flags = 0;
    // This flag puts the part in a bucket of its own, drawn after the opaque one and left out of
    // the outline pass.
    flagged.flags = 0x8000;
    translucent.flags = 1;
    for (auto [prim, material] : {std::pair{&opaquePrim, &opaque}, std::pair{&flaggedPrim, &flagged},
                                  std::pair{&translucentPrim, &translucent}}) {
      prim->material = material;
      prim->type = kPrimIndexedTriangleList;
      prim->count = 3;
      // The three primitives share one set of positions and indices, which belongs to the fixture;
      // the recording driver draws no pixels, so their values do not matter.
      prim->positions = positions;
      prim->indexCount = 3;
      prim->indices = indices;
    }
    opaquePart.prim = &opaquePrim;
    flaggedPart.prim = &flaggedPrim;
    translucentPart.prim = &translucentPrim;
    for (MeshPart* part : {&opaquePart, &flaggedPart, &translucentPart}) {
      // The address of an int serves as a non-null buffer handle, enough for a DrawVB to be
      // recorded. It must not be used as a real buffer.
      part->vb = reinterpret_cast<GKGLVB*>(&vbTag);
      part->ib = reinterpret_cast<GKGLIB*>(&ibTag);
    }
    node = Mesh("mesh");
    nodes = {supervisor->AddRenderNode(&opaquePart, node), supervisor->AddRenderNode(&flaggedPart, node),
             supervisor->AddRenderNode(&translucentPart, node)};
  }
  // Runs before the base destructor, so the supervisor is still alive here. The nodes and the glow
  // pointers refer to members of this class, which are gone by the time the base resets the
  // supervisor.
  ~ScenePassOrderTest() override {
    for (auto n : nodes) supervisor->RemoveRenderNode(n);
    supervisor->m_glow.pixel = nullptr;
    supervisor->m_glow.quad = nullptr;
    // Removes the address of the plain int before the glow program's own destructor runs.
    glowProgram.m_driverEffect = nullptr;
  }
  void AddFlare(const std::string& why) {
    // Written before the flare is added, so that any drawing it sets off directly follows this
    // line in the trace.
    Note(why);
    const float colour[4] = {1, 1, 1, 1};
    supervisor->Flares()->AddFlare(&gl, &flareMaterial, Float3{1, 2, 3}, 4, colour, 0);
  }

  SuperMaterial flareMaterial, opaque, flagged, translucent;
  GKPrimitive opaquePrim, flaggedPrim, translucentPrim;
  float positions[9] = {};
  uint16_t indices[3] = {0, 1, 2};
  MeshPart opaquePart, flaggedPart, translucentPart;
  int vbTag = 0, ibTag = 0;
  TracedMesh* node = nullptr;
  std::vector<RenderNodeList::iterator> nodes;
  GKFPGlowEffect glowProgram;
  GKPrimitive glowQuad;
};

TEST_F(ScenePassOrderTest, TheScenePassesRunInTheirOrder) {
  GKLight sky, sun;
  gl.AddLight(&sky);
  gl.AddLight(&sun);
  gl.ClearCalls();
  // The background is drawn with three times this far plane, 3 * 20000 = 60000, and 20000 is set
  // again afterwards.
  gl.Answer("GetFarPlane", 20000.0);
  bool flared = false;
  Traced* back1 = Object("back1", 3);
  Object("back2", 3);
  Traced* scene = Object("scene", 0);
  Object("over", 2);
  Object("fore", 1);
  back1->onRender = [&](int pass) {
    if (pass == 0) AddFlare("flare at once");
  };
  // The outline pass calls Render with pass 0 a second time. The flag limits this object to one
  // flare, so the outline part of the trace has no flare in it.
  scene->onRender = [&](int pass) {
    if (pass == 0 && !flared) AddFlare("flare joins a group");
    flared = true;
  };
  supervisor->DrawScene(&gl);
  // The near plane of the outline follows from its start, 340, and the view: the half angle of 60
  // degrees has tangent 0.57735, divided by the aspect 0.5625 that is 1.0264, and the cosine of
  // that angle is 0.69784, so 340 * 0.69784 = 237.264. The flare of back1 is drawn before back2
  // runs, while the scene's flare waits until the scene objects are done.
  const std::vector<std::string> expected = {
      "LoadIdentity()", "GetViewport()", "SetAspect(0.5625)", "SetFieldOfView(60)",
      // Glow source and fog preparation.
      "SetOption(25, 1)", "SetOption(25, 0)", "LoadIdentity()", "Clear(6)",
      // Background.
      "GetFarPlane()", "SetFarPlane(60000)", "EnableFog(0)", "GetLight(1)", "RemoveLight(1)",
      "SetAmbientColor(0, 0, 0)", "back1 render 0", "flare at once", "SetMaterial", "DrawPrimitive", "back2 render 0",
      "back1 render 1", "back2 render 1", "Clear(6)", "AddLight", "EnableFog(1)", "SetFarPlane(20000)",
      // Opaque: scene objects, their flares, mesh objects, opaque and flagged buckets.
      "scene render 0", "flare joins a group", "SetMaterial", "DrawPrimitive", "mesh render 0", "SetMaterial", "DrawVB",
      "SetMaterial", "DrawVB",
      // Translucent.
      "mesh render 1", "SetMaterial", "DrawVB", "scene render 1",
      // Outline: the opaque bucket only, no flagged parts.
      "SetOption(25, 2)", "SetNearPlane(237.264)", "EnableFog(0)", "SetNearPlane(1.008)", "scene render 0",
      "mesh render 0", "SetMaterial", "SetNearPlane(1)", "EnableFog(1)", "SetOption(25, 0)",
      // Composites, then the layers.
      "SetFieldOfView(60)", "over draw",
      "fore render 0", "fore render 1"};
  std::vector<std::string> got;
  for (const std::string& line : Take()) {
    // Each part's own transform and effect resets, and the view re-sent.
    static const char* const kSkipped[] = {"Bind",          "PushMatrix", "PopMatrix", "Translate", "RotateQuaternion",
                                           "GetOption(25)", "GetLookAt",  "SetLookAt"};
    // Prefix match again: "Bind" removes whatever begins with that word, while "GetOption(25)"
    // needs its argument to match too.
    if (std::none_of(std::begin(kSkipped), std::end(kSkipped), [&](const char* p) { return line.rfind(p, 0) == 0; }))
      got.push_back(line);
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(gl.CallsNamed("SetOption").back(), "SetOption(25, 0)");
  // The group outlives its flares: its entry is still in the map with a count of 0, ready for the
  // next frame.
  EXPECT_EQ(supervisor->Flares()->Groups().at(&flareMaterial).primitive.count, 0);
}

TEST_F(ScenePassOrderTest, WithoutTheSceneOnlyTheLayersAreDrawnOnACleanDepth) {
  Object("back", 3);
  Object("scene", 0);
  Object("over", 2);
  Object("fore", 1);
  // The background, scene and mesh objects stay posted, so their absence from the trace comes from
  // this switch.
  supervisor->m_sceneEnabled = 0;
  supervisor->DrawScene(&gl);
  std::vector<std::string> got;
  for (const std::string& line : Take())
    if (line.rfind("Bind", 0) != 0) got.push_back(line);
  EXPECT_EQ(got,
            (std::vector<std::string>{"LoadIdentity()", "Clear(6)", "over draw", "fore render 0", "fore render 1"}));
}

// The outline pass alone: when it runs, its band and what it restores.
TEST_F(ScenePassesTest, TheOutlinePassRunsOnlyPastTheFogAndRestoresTheView) {
  struct Case {
    int32_t fog;
    int32_t storm;
    float fogRange;
    bool runs;
  };
  // The pass needs fog and a range beyond the fog's end at 400. A range of exactly 400 does not
  // run, and neither does 300. With the storm flag the 5000 given here is ignored and 500 is used,
  // so both running cases share the numbers checked below.
  const Case cases[] = {
      {0, 0, 500, false}, {1, 0, 400, false}, {1, 0, 300, false}, {1, 1, 5000, true}, {1, 0, 500, true}};
  Traced* scene = Object("scene", 0);
  float nearDuringPass = 0;
  supervisor->UpdateFrustum(0);
  // The near distance is put back before DrawOutlinePass returns, so it has to be read from inside
  // the pass.
  scene->onRender = [&](int) { nearDuringPass = supervisor->NearDistance(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fog " << c.fog << " storm " << c.storm << " range " << c.fogRange);
    supervisor->m_fogEnabled = c.fog;
    supervisor->m_fogStart = 100;
    supervisor->m_fogEnd = 400;
    g_sensor_ranges.fog = c.fogRange;
    g_sensor_ranges.stormFlag = c.storm;  // the storm range (500) wins
    const FrustumPlanes before = supervisor->m_frustumplanes;
    const float nearBefore = supervisor->NearDistance();
    gl.ClearCalls();
    Take();
    supervisor->DrawOutlinePass(&gl);
    EXPECT_EQ(!Take().empty(), c.runs);
    // The checks below index into recorded calls, which exist just when the pass ran.
    if (!c.runs) continue;
    EXPECT_FLOAT_EQ(supervisor->m_outline.start, 340.0f);
    // The middle lies halfway between start and range: (340 + 500) / 2 = 420.
    EXPECT_FLOAT_EQ(supervisor->m_outline.middle, 420.0f);
    EXPECT_FLOAT_EQ(supervisor->m_outline.range, 500.0f);
    const float a = std::atan(supervisor->HalfAngleTangent() / supervisor->Aspect());
    EXPECT_FLOAT_EQ(nearDuringPass, std::cos(a) * 340.0f);
    // Index 1 is the second near plane sent: the first is the outline's own, this one follows it,
    // and the last call restores 1.
    EXPECT_EQ(gl.CallsNamed("SetNearPlane")[1], "SetNearPlane(1.008)");
    EXPECT_EQ(supervisor->NearDistance(), nearBefore);
    EXPECT_EQ(gl.CallsNamed("SetNearPlane").back(), "SetNearPlane(1)");
    // Compared for exact equality, so the planes must come back unchanged and not merely close.
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(supervisor->m_frustumplanes.plane[i].d, before.plane[i].d) << i;
      EXPECT_EQ(supervisor->m_frustumplanes.plane[i].normal.z, before.plane[i].normal.z) << i;
    }
    EXPECT_EQ(gl.CallsNamed("EnableFog").back(), "EnableFog(1)");
    EXPECT_EQ(gl.CallsNamed("SetLookAt").back(), "SetLookAt(0, (0 0 0), (0 0 1), (0 1 0))");
    EXPECT_EQ(gl.CallsNamed("SetOption").back(), "SetOption(25, 0)");
  }
}

TEST_F(ScenePassesTest, FrozenFrustumsDrawTheirCascadeBoxes) {
  // Gives each corner a distinct position made of its box and corner number.
  for (int box = 0; box < 8; ++box)
    for (int corner = 0; corner < 8; ++corner)
      supervisor->m_cascadeBoxes[box][corner] = Float3{float(box), float(corner), 0};
  supervisor->m_cascadeColours[1][3] = 0.5f;
  SetDebugLineDrawer({&KeptLineMaterial, &KeepLine});
  struct Case {
    int32_t value;
    size_t lines;
    std::vector<uint32_t> flags;  // per box drawn
  };
  // A box takes 12 lines, one per edge. Values 1 and 2 draw eight boxes and 256 further lines, 8 *
  // 12 + 256 = 352; values 3, 4 and 6 draw two boxes, 24 lines; 11 draws nothing.
  const Case cases[] = {{4, 24, {45, 45}},
                        {1, 8 * 12 + 256, {12, 12, 45, 45, 12, 12, 12, 12}},
                        {2, 8 * 12 + 256, {12, 12, 45, 45, 12, 12, 12, 12}},
                        {3, 24, {12, 12}},
                        {6, 24, {12, 12}},
                        {11, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    g_shadow_variables.freezeFrustums = c.value;
    g_line_flags.clear();
    supervisor->DrawCascadeFrustums(&gl);
    ASSERT_EQ(g_line_flags.size(), c.lines);
    // Every line of a box carries the box's material.
    size_t at = 0;
    for (size_t box = 0; box < c.flags.size(); ++box) {
      // The 256 extra lines are counted with the sixth box, which therefore covers entries 60 to
      // 327 for values 1 and 2.
      const size_t end = at + ((c.value < 3 && box == 5) ? 12 + 256 : 12);
      for (; at < end; ++at) EXPECT_EQ(g_line_flags[at], c.flags[box]) << box << " " << at;
    }
  }
  // With no drawer registered nothing is drawn and nothing fails.
  SetDebugLineDrawer({});
  // Value 1 drew 352 lines above, so an empty result now is due to the missing drawer.
  g_shadow_variables.freezeFrustums = 1;
  g_line_flags.clear();
  gl.ClearCalls();
  supervisor->DrawCascadeFrustums(&gl);
  EXPECT_TRUE(g_line_flags.empty());
  EXPECT_TRUE(gl.Calls().empty());
}

class AllFlaresTest : public ScenePassesTest {
 protected:
  // Adds n flares of one material at x = 0 to n - 1, to this fixture's own list and not the
  // supervisor's.
  void Add(int n, SuperMaterial* material) {
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    for (int i = 0; i < n; ++i) flares.AddFlare(&gl, material, Float3{float(i), 0, 0}, 2, colour, 0);
  }
  // Cuts the "count N" part out of each DrawPrimitive line, then clears the driver, so a second
  // call reports just the draws made in between.
  std::vector<std::string> Counts() {
    std::vector<std::string> out;
    for (const std::string& line : gl.CallsNamed("DrawPrimitive"))
      out.push_back(line.substr(line.find("count"), line.find(" pos") - line.find("count")));
    gl.ClearCalls();
    return out;
  }
  AllFlares flares;
  SuperMaterial a, b;
};

TEST_F(AllFlaresTest, GroupsDrawAFullGroupBeforeTheNextFlareAndTheRestAtRender) {
  // A group holds 256 flares. The 257th finds it full, so the 256 are drawn and the group starts
  // again, which leaves 300 - 256 = 44 for Render.
  Add(300, &a);
  EXPECT_EQ(Counts(), (std::vector<std::string>{"count 256"}));
  Add(2, &b);
  flares.Render(&gl, 0);
  EXPECT_EQ(Counts(), (std::vector<std::string>{"count 44", "count 2"}));
  // Render keeps the counts; Update empties the groups and keeps them.
  flares.Render(&gl, 1);
  EXPECT_EQ(Counts().size(), 2u);
  flares.Update(0);
  flares.Render(&gl, 0);
  EXPECT_TRUE(Counts().empty());
  EXPECT_EQ(flares.Groups().size(), 2u);
}

TEST_F(AllFlaresTest, ImmediateFlaresAreDrawnAtOnceAndJoinNoGroup) {
  flares.Render(&gl, 0);
  EXPECT_TRUE(Counts().empty());
  // In this mode two flares of the same material give two draws of one flare, and no group is
  // created.
  flares.m_immediate = 1;
  Add(2, &a);
  EXPECT_EQ(Counts(), (std::vector<std::string>{"count 1", "count 1"}));
  EXPECT_TRUE(flares.Groups().empty());
}

TEST_F(AllFlaresTest, DestructionReleasesOnlyTheNamedMaterialsItHeld) {
  SuperMaterial* named = supervisor->GetMaterial("glint");
  ASSERT_NE(named, nullptr);
  // Read after GetMaterial, so it already includes the reference the test itself holds.
  const int32_t references = named->references;
  {
    // The inner scope makes the list's destructor run before the count is checked again.
    AllFlares own;
    const float colour[4] = {1, 1, 1, 1};
    own.AddFlare(&gl, named, Float3{}, 1, colour, 0);
    own.AddFlare(&gl, &a, Float3{}, 1, colour, 0);  // unnamed: stays the test's
    EXPECT_EQ(named->references, references + 1);
  }
  EXPECT_EQ(named->references, references);
  // Gives back the test's own reference from GetMaterial.
  supervisor->ReleaseMaterial(named);
  a.flags = 7;  // still alive
  EXPECT_EQ(a.flags, 7u);
}

}  // namespace
