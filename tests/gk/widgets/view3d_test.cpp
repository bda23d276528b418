// The 3-D view on the recording driver: what it draws and in what order,
// the render core's state it borrows and gives back, the item blocks, the
// point projection; the single-object view: loading by "file:mesh", turning,
// hiding, the trackball drag and the re-skinned copy.
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gk/gkgeometry.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/gk3dview.h"
#include "gk/widgets/gksingleobjectview.h"
#include "gk/widgets/virtualscreen.h"
#include "tests/gk/widgets/widgettestsupport.h"
#include "tools/gafgl2writer.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace widgettest {
namespace {

constexpr float kPiF = 3.14159265358979f;

// What the render core looked like while the objects drew (sampled at each
// effect unbinding).
class ViewSceneSpy : public kestest::RecordingGKGL {
 public:
  void BindPixelEffect(GKGLEffect* effect) override {
    RecordingGKGL::BindPixelEffect(effect);
    if (g_supervisor)
      seen.push_back({g_supervisor->m_firstLightOnly, g_shadow_variables.doShadows, g_supervisor->m_ambient[0],
                      g_supervisor->m_views[0].eye.z});
  }
  struct Seen {
    int firstLightOnly, doShadows;
    float ambient, eyeZ;
  };
  std::vector<Seen> seen;
};

// A child that notes how many driver calls came before it drew.
class OrderChild : public GKWnd {
 public:
  OrderChild(GKWnd* parent, const kestest::RecordingGKGL* gl)
      : GKWnd(nullptr, parent, WNDKIND_WINDOW, WNDFLAG_SHOWN), m_gl(gl) {}
  void Draw(GKGL*) override { drawnAfter = static_cast<int>(m_gl->Calls().size()); }
  int drawnAfter = -1;

 private:
  const kestest::RecordingGKGL* m_gl;
};

// The numbers of a logged line, in order.
std::vector<float> Numbers(const std::string& line) {
  std::vector<float> out;
  const char* p = line.c_str();
  while (*p) {
    char* end = nullptr;
    const float v = std::strtof(p, &end);
    if (end != p && (p == line.c_str() || p[-1] == '(' || p[-1] == ' ' || p[-1] == ',')) {
      out.push_back(v);
      p = end;
    } else {
      ++p;
    }
  }
  return out;
}

class View3DTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    supervisor = std::make_unique<Supervisor>();
    supervisor->SetGraphicsDriver(&gl);
    g_supervisor = supervisor.get();
    gl.Answer("GetRenderSize", std::vector<float>{1920, 1080});
    gl.Answer("GetViewport", std::vector<float>{0, 0, 1, 1});
    g_shadow_variables.doShadows = 1;
  }
  void TearDown() override {
    view.reset();
    single.reset();
    FreeAllMeshes();
    for (const std::string& f : files) VfsRemoveFile(f.c_str());
    supervisor->SetGraphicsDriver(nullptr);
    supervisor.reset();
    g_supervisor = nullptr;
    WidgetTest::TearDown();
  }
  // The calls of the slots that make up a view's drawing; numbers dropped
  // from the lines whose arguments are vectors, colours or pointers.
  std::vector<std::string> Steps() const {
    static const std::set<std::string> whole = {"GetOption", "SetOption", "GetLight", "RemoveLight"};
    static const std::set<std::string> named = {"GetViewport", "GetRenderSize", "SetViewport", "SetScissor",
                                                "GetScissor", "SetFieldOfView", "SetLookAt", "SetAmbientColor",
                                                "AddLight", "PushMatrix", "PopMatrix", "Scale",
                                                "BindPixelEffect", "BindVertexEffect", "BindExtraEffect"};
    std::vector<std::string> out;
    for (const std::string& line : gl.Calls()) {
      const std::string name = line.substr(0, line.find('('));
      if (whole.count(name)) out.push_back(line);
      else if (named.count(name)) out.push_back(name);
    }
    return out;
  }
  // A 2 x 2 x 2 box named "box" in the memory file.
  void BoxFile(const std::string& file) {
    gafgl2::GafGl2Writer w;
    w.Begin("GOBJ").FixedName("box").Begin("INFO").Floats({1.7320508f, 3}).End();
    const std::vector<float> corners = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1,
                                        -1, -1, 1,  1, -1, 1,  -1, 1, 1,  1, 1, 1};
    w.Triangles("PRI2", "", corners, {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 4, 2, 2, 4, 6}).End();
    const std::string bytes = w.Finish();
    VfsAddMemoryFile(file.c_str(), bytes.data(), bytes.size());
    files.push_back(file);
  }
  void Label(GKSingleObjectView& v, const char* text) { v.SetProperty(WNDPROP_LABEL, &text); }

  ViewSceneSpy gl;
  std::unique_ptr<Supervisor> supervisor;
  std::unique_ptr<GK3DView> view;
  std::unique_ptr<GKSingleObjectView> single;
  std::vector<std::string> files;
};

TEST_F(View3DTest, AViewWithoutObjectsDrawsOnlyItsChildrenAndTakesOnlyEightByteBlocks) {
  view = std::make_unique<GK3DView>();
  EXPECT_EQ(view->kind, WNDKIND_3DVIEW);
  EXPECT_EQ(view->flags, static_cast<uint32_t>(WNDFLAG_SHOWN));
  EXPECT_EQ(view->m_enableupdates, 1);
  OrderChild child(view.get(), &gl);
  gl.ClearCalls();
  view->Draw(&gl);
  EXPECT_EQ(child.drawnAfter, 0);
  EXPECT_TRUE(gl.Calls().empty());

  GKMeshObject object;
  ViewObjectBlock block{&object, 4};
  view->SetProperty(WNDPROP_ADDITEM, &block);
  EXPECT_TRUE(view->Objects().empty());
  block.size = 8;
  view->SetProperty(WNDPROP_ADDITEM, &block);
  view->SetProperty(WNDPROP_ADDITEM, &block);
  EXPECT_EQ(view->Objects().size(), 2u);
  block.size = 16;
  view->SetProperty(WNDPROP_REMOVEITEM, &block);
  EXPECT_EQ(view->Objects().size(), 2u);
  block.size = 8;
  view->SetProperty(WNDPROP_REMOVEITEM, &block);  // every entry of it
  EXPECT_TRUE(view->Objects().empty());
  view->Show(false);
  view->AddObject(&object);
  child.drawnAfter = -1;
  view->Draw(&gl);
  EXPECT_EQ(child.drawnAfter, -1);
}

TEST_F(View3DTest, DrawingBorrowsTheSceneInOrderAndGivesItBack) {
  view = std::make_unique<GK3DView>();
  OrderChild child(view.get(), &gl);  // moves with the view
  view->SetPosition(100, 200);
  view->SetSize(300, 150);
  GKMeshObject object;
  view->AddObject(&object);
  GKLight first, second;
  gl.AddLight(&first);
  gl.AddLight(&second);
  supervisor->m_ambient[0] = 0.05f;
  supervisor->SetFieldOfView(75);
  const Float3 frameEye{5, 6, 7};
  supervisor->SetCameraView(0, &frameEye, nullptr, nullptr);

  struct Case {
    const char* what;
    int32_t surround, stereo;
  };
  for (const Case& c : {Case{"plain", 0, 0}, Case{"surround", 1, 0}, Case{"stereo, left eye", 0, 1}}) {
    SCOPED_TRACE(c.what);
    gl.ClearAnswers();
    gl.Answer("GetRenderSize", std::vector<float>{1920, 1080});
    gl.Answer("GetViewport", std::vector<float>{0, 0, 1, 1});
    gl.Answer("GetOption(7)", int64_t{c.surround});
    gl.Answer("GetOption(10)", int64_t{c.stereo});
    gl.Answer("GetOption(13)", int64_t{20});
    gl.ClearCalls();
    gl.seen.clear();
    view->Draw(&gl);

    std::vector<std::string> want = {"GetOption(26)", "GetViewport", "GetRenderSize", "GetOption(7)",
                                     "GetOption(10)"};
    if (c.stereo) want.insert(want.end(), {"GetOption(13)", "SetViewport", "GetScissor", "SetScissor",
                                           "SetOption(14, 1)"});
    else want.push_back("SetViewport");
    want.insert(want.end(), {"SetFieldOfView", "SetLookAt", "SetAmbientColor", "GetLight(0)", "GetLight(1)",
                             "RemoveLight(0)", "RemoveLight(1)", "AddLight", "PushMatrix", "PopMatrix",
                             "BindPixelEffect", "BindVertexEffect", "BindExtraEffect", "PushMatrix", "PopMatrix",
                             "BindPixelEffect", "BindVertexEffect", "BindExtraEffect", "RemoveLight(0)",
                             "AddLight", "AddLight", "SetAmbientColor", "SetFieldOfView", "SetLookAt",
                             "SetViewport"});
    if (c.stereo) want.insert(want.end(), {"SetScissor", "SetOption(14, 0)"});
    EXPECT_EQ(Steps(), want);

    // The viewport: the window's pixels plus a half, a third further with
    // the surround option, an eye offset to the left in stereo.
    const std::vector<std::string> viewports = gl.CallsNamed("SetViewport");
    ASSERT_EQ(viewports.size(), 2u);
    const std::vector<float> v = Numbers(viewports[0]);
    ASSERT_EQ(v.size(), 4u);
    const float wantX = 100.5f / 1920 + (c.surround ? 1.0f / 3 : 0) - (c.stereo ? 20.0f / 1920 : 0);
    EXPECT_NEAR(v[0], wantX, 1e-5);
    EXPECT_NEAR(v[1], 200.5f / 1080, 1e-5);
    EXPECT_NEAR(v[2], 300.5f / 1920, 1e-5);
    EXPECT_NEAR(v[3], 150.5f / 1080, 1e-5);
    EXPECT_EQ(Numbers(viewports[1]), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(Numbers(gl.CallsNamed("SetFieldOfView")[0]), std::vector<float>{60});
    EXPECT_EQ(Numbers(gl.CallsNamed("SetAmbientColor")[0]), (std::vector<float>{0.3f, 0.3f, 0.3f}));
    if (c.stereo) {
      EXPECT_EQ(Numbers(gl.CallsNamed("SetScissor")[0]), v);
    }

    // While the objects drew: light 0 only, no shadows, the view's camera.
    ASSERT_EQ(gl.seen.size(), 2u);
    for (const auto& s : gl.seen) {
      EXPECT_EQ(s.firstLightOnly, 1);
      EXPECT_EQ(s.doShadows, 0);
      EXPECT_FLOAT_EQ(s.ambient, 0.3f);
      EXPECT_FLOAT_EQ(s.eyeZ, 0);
    }
    // Afterwards everything is as it was, the children drawn last.
    EXPECT_EQ(gl.GetLight(0), &first);
    EXPECT_EQ(gl.GetLight(1), &second);
    EXPECT_EQ(gl.GetLight(2), nullptr);
    EXPECT_EQ(supervisor->m_firstLightOnly, 0);
    EXPECT_EQ(g_shadow_variables.doShadows, 1);
    EXPECT_FLOAT_EQ(supervisor->m_ambient[0], 0.05f);
    EXPECT_FLOAT_EQ(supervisor->FieldOfView(), 75);
    EXPECT_FLOAT_EQ(supervisor->m_views[0].eye.x, 5);
    EXPECT_EQ(child.drawnAfter, static_cast<int>(gl.Calls().size()) - 3);  // the test's three GetLight calls
  }

  // A missing light is never added as null, and the other keeps its slot.
  gl.RemoveLight(1);
  gl.ClearAnswers();
  gl.Answer("GetRenderSize", std::vector<float>{1920, 1080});
  gl.ClearCalls();
  view->Draw(&gl);
  EXPECT_EQ(gl.CallsNamed("AddLight").size(), 2u);
  EXPECT_EQ(gl.CallsNamed("RemoveLight").size(), 2u);
  EXPECT_EQ(gl.GetLight(0), &first);
  EXPECT_EQ(gl.GetLight(1), nullptr);
}

TEST_F(View3DTest, OnAFrameTargetOfAnySizeTheModelFillsItsWindow) {
  // The window is the lower right quarter-by-quarter of the 1920 x 1080
  // virtual screen; the frame target is that size or twice it.
  view = std::make_unique<GK3DView>();
  view->SetPosition(960, 540);
  view->SetSize(480, 270);
  GKMeshObject object;
  view->AddObject(&object);
  ASSERT_EQ(CurrentVirtualScreen().width, 1920);
  ASSERT_EQ(CurrentVirtualScreen().height, 1080);
  for (const float renderW : {1920.0f, 3840.0f}) {
    for (const int32_t stereo : {0, 1}) {
      SCOPED_TRACE(testing::Message() << renderW << (stereo ? " stereo" : ""));
      gl.ClearAnswers();
      gl.Answer("GetRenderSize", std::vector<float>{renderW, renderW * 1080 / 1920});
      gl.Answer("GetViewport", std::vector<float>{0, 0, 1, 1});
      gl.Answer("GetOption(10)", int64_t{stereo});
      gl.Answer("GetOption(13)", int64_t{32});
      gl.ClearCalls();
      view->Draw(&gl);
      const std::vector<std::string> viewports = gl.CallsNamed("SetViewport");
      ASSERT_EQ(viewports.size(), 2u);
      const std::vector<float> v = Numbers(viewports[0]);
      ASSERT_EQ(v.size(), 4u);
      // The eye offset is in the target's pixels.
      EXPECT_NEAR(v[0], 960.5f / 1920 - (stereo ? 32 / renderW : 0), 1e-5);
      EXPECT_NEAR(v[1], 540.5f / 1080, 1e-5);
      EXPECT_NEAR(v[2], 480.5f / 1920, 1e-5);
      EXPECT_NEAR(v[3], 270.5f / 1080, 1e-5);
      if (stereo) {
        // The scissor is in the same fractions of the target: it covers the
        // viewport exactly, inside the target whatever its size.
        const std::vector<float> scissor = Numbers(gl.CallsNamed("SetScissor")[0]);
        ASSERT_EQ(scissor.size(), 4u);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(scissor[i], v[i], 1e-5) << i;
        EXPECT_LE(scissor[0] + scissor[2], 1.0f);
        EXPECT_LE(scissor[1] + scissor[3], 1.0f);
      }
    }
  }
}

TEST_F(View3DTest, InAThreeDimensionalInterfaceTheObjectsDrawMirroredInPlace) {
  view = std::make_unique<GK3DView>();
  view->SetSize(100, 100);
  OrderChild child(view.get(), &gl);
  GKMeshObject object;
  view->AddObject(&object);
  gl.Answer("GetOption(26)", int64_t{1});
  gl.ClearCalls();
  view->Draw(&gl);
  EXPECT_EQ(Steps(), (std::vector<std::string>{"GetOption(26)", "PushMatrix", "Scale", "SetAmbientColor",
                                               "GetLight(0)", "GetLight(1)", "AddLight", "PushMatrix",
                                               "PopMatrix", "PushMatrix", "PopMatrix", "RemoveLight(0)",
                                               "SetAmbientColor", "PopMatrix"}));
  EXPECT_EQ(gl.CallsNamed("Scale"), std::vector<std::string>{"Scale((1 -1 1))"});
  EXPECT_EQ(child.drawnAfter, -1);
  EXPECT_EQ(gl.GetLight(0), nullptr);
}

TEST_F(View3DTest, PointsProjectByTheViewsCamera) {
  view = std::make_unique<GK3DView>();
  view->SetSize(200, 100);
  // Reference: the half height covers d tan 30 at depth d; pixels are square.
  const float half = 50;
  struct Case {
    Float3 point;
    float wantX, wantY, answer;
  };
  const float t10 = 10 * std::tan(kPiF / 6);
  for (const Case& c : {Case{{0, 0, 10}, 100, 50, 2 * t10}, Case{{1, 0, 10}, 100 + half / t10, 50, 2 * t10},
                        Case{{0, 1, 10}, 100, 50 - half / t10, 2 * t10}, Case{{0, 0, -1}, 100, 50, 0},
                        Case{{3, 3, 0}, 100, 50, 0}}) {
    Float3 out;
    EXPECT_NEAR(view->ProjectPoint(c.point, &out), c.answer, 1e-3);
    EXPECT_NEAR(out.x, c.wantX, 1e-3);
    EXPECT_NEAR(out.y, c.wantY, 1e-3);
    EXPECT_FLOAT_EQ(out.z, c.point.z);
  }
  EXPECT_NEAR(view->ProjectPoint({0, 0, 10}, nullptr), 11.547f, 1e-3);
  // A view without area has no scale: the centre, answer 0.
  view->SetSize(0, 100);
  Float3 out;
  EXPECT_EQ(view->ProjectPoint({1, 1, 10}, &out), 0);
  EXPECT_FLOAT_EQ(out.y, 50);
}

TEST_F(View3DTest, TheSingleObjectViewLoadsFileColonMesh) {
  BoxFile("gaf/a.dfs");
  single = std::make_unique<GKSingleObjectView>();
  const float tint[4] = {0.5f, 0.25f, 1, 1};
  single->SetProperty(WNDPROP_FGCOLOR, tint);
  for (const char* text : {"hull", "gaf/a.dfs:", "gaf/a.dfs:nothing", ""}) {
    Label(*single, text);
    EXPECT_EQ(single->Object(), nullptr) << text;
    EXPECT_TRUE(single->Objects().empty()) << text;
  }
  Label(*single, "gaf/a.dfs:box");
  GKMeshObject* o = single->Object();
  ASSERT_NE(o, nullptr);
  GKMesh* box = GetMesh("gaf/a.dfs", "box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(o->FirstMesh(), box);
  EXPECT_GT(box->m_radius, 1.0f);
  EXPECT_FLOAT_EQ(o->m_pos.z, 2 * box->m_radius);
  EXPECT_EQ(o->m_pos.x, 0);
  EXPECT_EQ(o->m_orient.w, 1);
  EXPECT_EQ(o->m_secondarycolor[1], 0.25f);
  EXPECT_EQ(single->Objects(), std::vector<GKMeshObject*>{o});
  box->Release();
  // The label reads back empty; property 66 is the turning speed.
  const char* text = "x";
  EXPECT_EQ(single->GetProperty(WNDPROP_LABEL, &text), WNDPROPTYPE_STRING);
  EXPECT_STREQ(text, "");
  const float speed = 2;
  single->SetProperty(GKSingleObjectView::kPropertyTurningSpeed, &speed);
  float got = 0;
  EXPECT_EQ(single->GetProperty(GKSingleObjectView::kPropertyTurningSpeed, &got), WNDPROPTYPE_FLOAT);
  EXPECT_EQ(got, 2);
  // Loading again replaces (and deletes) the former object.
  Label(*single, "gaf/a.dfs:box");
  EXPECT_EQ(single->Objects().size(), 1u);
  Label(*single, "hull");
  EXPECT_EQ(single->Object(), nullptr);
}

TEST_F(View3DTest, TheObjectTurnsAboutATiltedAxisAndParksWhileHidden) {
  BoxFile("gaf/a.dfs");
  RecordingWindow parent("parent", nullptr, nullptr);
  single = std::make_unique<GKSingleObjectView>();
  parent.AddChild(single.get());
  Label(*single, "gaf/a.dfs:box");
  const int32_t turn = 2;
  single->SetProperty(WNDPROP_STYLE, &turn);
  GKMeshObject* o = single->Object();
  const float r = o->FirstMesh()->m_radius;
  bool wrapped = false;
  for (int step = 0; step < 80; ++step) {
    const float a = single->angle;
    single->Update(0.5f);
    // The orientation of the angle before the step, then the angle moves on.
    EXPECT_NEAR(o->m_orient.y, std::cos(0.15f) * std::sin(a), 1e-5);
    EXPECT_NEAR(o->m_orient.z, -std::sin(0.15f) * std::sin(a), 1e-5);
    EXPECT_NEAR(o->m_orient.w, std::cos(a), 1e-5);
    EXPECT_EQ(o->m_orient.x, 0);
    EXPECT_EQ(single->orientation.y, o->m_orient.y);
    EXPECT_FLOAT_EQ(o->m_pos.z, 2 * r);
    if (single->angle < a) wrapped = true;
    if (wrapped) {
      EXPECT_GT(single->angle, 2 * kPiF);
      EXPECT_LE(single->angle, 4 * kPiF);
    }
  }
  EXPECT_TRUE(wrapped);
  parent.Show(false);
  single->Update(0.5f);
  EXPECT_EQ(o->m_pos.x, GKSingleObjectView::kParkedX);
  EXPECT_EQ(o->m_pos.z, 0);
  EXPECT_FLOAT_EQ(single->angle, kPiF / 2);
  parent.RemoveChild(single.get());
}

TEST_F(View3DTest, ALeftDragTurnsFromThePressOrientationUntilTheRelease) {
  BoxFile("gaf/a.dfs");
  single = std::make_unique<GKSingleObjectView>();
  single->SetSize(200, 200);
  Label(*single, "gaf/a.dfs:box");
  GKMeshObject* o = single->Object();
  for (int32_t mode : {2, 1}) {
    SCOPED_TRACE(mode);
    single->SetProperty(WNDPROP_STYLE, &mode);
    single->Update(0.1f);
    const Quat atPress = single->orientation;
    EXPECT_EQ(single->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 100, 100, 0), 1);
    EXPECT_EQ(CaptureTarget, single.get());
    EXPECT_EQ(single->HandleMouseMove(150, 60, 0), 1);
    // The turn from the press orientation is the trackball's: about the
    // axis across the two points, by twice the angle between them.
    Float3 from, to;
    ArcballPoint(from, 0, 0);
    ArcballPoint(to, 0.5f, 0.4f);
    Float3 axis = Cross(from, to);
    const float half = std::acos(Dot(from, to) / std::sqrt(Dot(from, from) * Dot(to, to)));
    axis = axis * (1.0f / std::sqrt(Dot(axis, axis)));
    Quat want = atPress;
    want.Multiply(Quat{axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half)});
    EXPECT_NEAR(single->orientation.x, want.x, 1e-4);
    EXPECT_NEAR(single->orientation.y, want.y, 1e-4);
    EXPECT_NEAR(single->orientation.z, want.z, 1e-4);
    EXPECT_NEAR(single->orientation.w, want.w, 1e-4);
    const Quat dragged = single->orientation;
    // While held the object takes the dragged orientation; the angle runs on
    // in the turning modes.
    const float angle = single->angle;
    single->Update(0.2f);
    EXPECT_FLOAT_EQ(o->m_orient.y, dragged.y);
    EXPECT_FLOAT_EQ(single->angle, mode == 2 ? angle + 0.1f : angle);
    EXPECT_EQ(single->HandleMouseButton(MOUSE_LEFT, 150, 60, 0), 1);
    EXPECT_EQ(CaptureTarget, nullptr);
    const float now = single->angle;
    single->Update(0.2f);
    if (mode == 2) {
      EXPECT_NEAR(o->m_orient.w, std::cos(now), 1e-5);  // back to turning
    } else {
      EXPECT_FLOAT_EQ(o->m_orient.y, dragged.y);  // the drag stays
      EXPECT_FLOAT_EQ(o->m_orient.w, dragged.w);
    }
  }
  // A wheel step does not hold the object; a right drag does not turn it.
  single->HandleMouseButton(MOUSE_WHEELUP | MOUSE_PRESSED, 100, 100, 0);
  EXPECT_EQ(single->held, 0);
  single->HandleMouseButton(MOUSE_RIGHT | MOUSE_PRESSED, 100, 100, 0);
  const Quat before = single->orientation;
  EXPECT_EQ(single->HandleMouseMove(10, 10, 0), 1);
  EXPECT_EQ(single->orientation.w, before.w);
  single->HandleMouseButton(MOUSE_RIGHT, 100, 100, 0);
  // A disabled view takes nothing; one without area ignores drags.
  single->Disable(true);
  EXPECT_EQ(single->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 100, 100, 0), 0);
  single->Disable(false);
  single->SetSize(0, 0);
  single->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 100, 100, 0);
  const Quat still = single->orientation;
  single->HandleMouseMove(150, 60, 0);
  EXPECT_EQ(single->orientation.y, still.y);
  EXPECT_TRUE(std::isfinite(single->orientation.w));
  single->HandleMouseButton(MOUSE_LEFT, 100, 100, 0);
}

TEST_F(View3DTest, AReskinSwapsInTheInstancedCopy) {
  BoxFile("gaf/a.dfs");
  single = std::make_unique<GKSingleObjectView>();
  Label(*single, "gaf/a.dfs:box");
  GKMeshObject* former = single->Object();
  former->m_pos.y = 3;
  const char* suffix = "gold";
  single->SetProperty(WNDPROP_IMAGE, &suffix);
  GKMeshObject* copy = single->Object();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, former);  // the former one is deleted (the sanitizer sees a use)
  EXPECT_EQ(single->Objects(), std::vector<GKMeshObject*>{copy});
  EXPECT_EQ(copy->m_pos.y, 3);
  ASSERT_NE(copy->FirstMesh(), nullptr);
  EXPECT_TRUE(copy->FirstMesh()->IsInstance());
  // The projection works in the object's own coordinates.
  single->SetSize(200, 100);
  Float3 out;
  copy->m_pos = Float3{0, 0, 10};
  EXPECT_NEAR(single->ProjectPoint({0, 0, 0}, &out), 2 * 10 * std::tan(kPiF / 6), 1e-3);
  EXPECT_NEAR(out.x, 100, 1e-3);
  EXPECT_FLOAT_EQ(out.z, 10);
}

}  // namespace
}  // namespace widgettest
