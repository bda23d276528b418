// The model view: the mesh a "file:mesh" value names, the turning modes,
// activity and tint, and the C side of the scripts' functions that place the
// shown object and project its points, on model views only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "iup/icpi.h"
#include "iup/iup.h"
#include "iuplua5/gkiupmodelview.h"
#include "tests/iuplua5/controlfixture.h"
#include "tools/gafgl2writer.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

// Each test creates a modelview element through the toolkit, drives it by attributes or by the C
// placing functions, and reads the result from the widget that View takes out of the element's
// DATA. Setup registers the control types after the base setup and before a test creates an
// element. Two memory files both hold a mesh called "box", with half sides 1 and 3, so the radius
// tells which file a mesh came from.
class ModelView : public controltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    IupModelviewOpen();
    IupJoystickOpen();
    gl.Answer("GetRenderSize", std::vector<float>{1920, 1080});
    gl.Answer("GetViewport", std::vector<float>{0, 0, 1, 1});
    BoxFile("gaf/a.dfs", 1);
    BoxFile("gaf/b.dfs", 3);
  }
  void TearDown() override {
    ControlTest::TearDown();
    // Mesh names stay registered across loads, so the meshes are freed here to keep a "box" from
    // one test out of the next.
    FreeAllMeshes();
    for (const std::string& f : files) VfsRemoveFile(f.c_str());
  }
  // A mesh "box" in the file, a cube of the given half side.
  void BoxFile(const std::string& file, float half) {
    gafgl2::GafGl2Writer w;
    // The radius is the distance from the centre to a corner, the square root of 3 times the half
    // side: about 1.73 for a.dfs and 5.2 for b.dfs.
    w.Begin("GOBJ").FixedName("box").Begin("INFO").Floats({1.7320508f * half, 3}).End();
    std::vector<float> corners = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
    for (float& c : corners) c *= half;
    // Six triangles cover three faces, z low, z high and x low; the eight corners still span the
    // whole cube.
    w.Triangles("PRI2", "", corners, {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 4, 2, 2, 4, 6}).End();
    const std::string bytes = w.Finish();
    VfsAddMemoryFile(file.c_str(), bytes.data(), bytes.size());
    files.push_back(file);
  }
  static GKiupModelView* View(Ihandle* e) {
    // The attribute call returns text, but DATA holds a pointer to the link, hence the cast
    // through void. Use this on modelview elements only, since another control's DATA would be
    // misread.
    auto* link = static_cast<ModelViewLink*>(static_cast<void*>(IupGetAttribute(e, "DATA")));
    return link ? link->widget : nullptr;
  }
  kestest::RecordingGKGL gl;
  std::vector<std::string> files;
};

TEST_F(ModelView, ValueShowsTheNamedMeshAndTheRegisteredOneForAnotherFile) {
  Ihandle* e = IupCreate("modelview", nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->type, "user");
  GKiupModelView* view = View(e);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->mode, GKSingleObjectView::kModeTurn);
  IupSetAttribute(e, "VALUE", "gaf/a.dfs:box");
  ASSERT_NE(view->Object(), nullptr);
  GKMesh* registered = view->Object()->FirstMesh();
  ASSERT_NE(registered, nullptr);
  // Copied by value, because the second load returns the same mesh and comparing it with itself
  // would prove nothing.
  const float radius = registered->m_radius;
  // b.dfs has a bigger "box", but the name is registered already.
  IupSetAttribute(e, "VALUE", "gaf/b.dfs:box");
  ASSERT_NE(view->Object(), nullptr);
  EXPECT_EQ(view->Object()->FirstMesh(), registered);
  EXPECT_EQ(view->Object()->FirstMesh()->m_radius, radius);
  // No colon, no mesh name after the colon, and no file. A good value goes in before each, so the
  // null shows that the bad text cleared the object.
  for (const char* text : {"gaf/a.dfs", "gaf/a.dfs:", "box"}) {
    IupSetAttribute(e, "VALUE", "gaf/a.dfs:box");
    ASSERT_NE(view->Object(), nullptr);
    IupSetAttribute(e, "VALUE", text);
    EXPECT_EQ(view->Object(), nullptr) << text;
  }
}

TEST_F(ModelView, ModeActivityAndTint) {
  Ihandle* e = IupCreate("modelview", nullptr);
  GKiupModelView* view = View(e);
  IupSetAttribute(e, "VALUE", "gaf/a.dfs:box");
  view->Show(true);
  ASSERT_NE(view->Object(), nullptr);
  IupSetAttribute(e, "MODE", "1");
  // Mode 1 holds the angle through half a second of updates, while mode 2 increases it.
  const float angle = view->angle;
  view->Update(0.5f);
  EXPECT_EQ(view->angle, angle);
  IupSetAttribute(e, "MODE", "2");
  view->Update(0.5f);
  EXPECT_GT(view->angle, angle);
  struct Case {
    const char* value;
    bool enabled;
  };
  // The expected states alternate, so each value has to change something. "maybe" follows "off",
  // which shows that an unknown word enables the view and does not just leave it as it was.
  for (const Case& c : {Case{"NO", false}, Case{"yes", true}, Case{"off", false}, Case{"maybe", true}}) {
    IupSetAttribute(e, "ACTIVE", c.value);
    EXPECT_EQ(view->IsEnabled(), c.enabled) << c.value;
  }
  IupSetAttribute(e, "FGCOLOR", "255 0 0");
  EXPECT_EQ(view->Object()->m_secondarycolor[0], 1.0f);
  EXPECT_EQ(view->Object()->m_secondarycolor[1], 0.0f);
}

TEST_F(ModelView, PlacingFunctionsActOnAShownObjectOfAModelViewOnly) {
  Ihandle* e = IupCreate("modelview", nullptr);
  GKiupModelView* view = View(e);
  view->SetPosition(0, 0);
  view->SetSize(200, 100);
  // The sevens are a marker: a projection that fails must leave the output untouched.
  Float3 out{7, 7, 7};
  // No object yet: nothing happens.
  EXPECT_FALSE(IupModelviewProjectPoint(e, {0, 0, 0}, &out));
  IupModelviewSetPosition(e, {1, 2, 3});
  IupModelviewSetOrientation(e, Quat{1, 2, 3, 4});
  EXPECT_EQ(out.x, 7);

  IupSetAttribute(e, "VALUE", "gaf/a.dfs:box");
  GKMeshObject* object = view->Object();
  ASSERT_NE(object, nullptr);
  IupModelviewSetPosition(e, {0, 0, 10});
  EXPECT_EQ(object->m_pos.z, 10);
  IupModelviewSetOrientation(e, Quat{0, 0, 2, 0});  // a half turn about z, not normalised
  EXPECT_EQ(object->m_orient.z, 2);
  EXPECT_EQ(object->m_orient.w, 0);
  // A unit quaternion replaces the stored one of length 2 before the projection is compared.
  IupModelviewSetOrientation(e, Quat{0, 0, 1, 0});
  // Turned half about z and moved by the position: (1, 0, 0) of the object
  // is (-1, 0, 10) in the view's scene.
  Float3 expected;
  // The qualified call runs the base class projection directly on a scene point, so the expected
  // value does not depend on the object's placement.
  view->GK3DView::ProjectPoint(Float3{-1, 0, 10}, &expected);
  ASSERT_TRUE(IupModelviewProjectPoint(e, {1, 0, 0}, &out));
  EXPECT_FLOAT_EQ(out.x, expected.x);
  EXPECT_FLOAT_EQ(out.y, expected.y);
  EXPECT_FLOAT_EQ(out.z, expected.z);
  EXPECT_LT(out.x, 100.0f);  // left of the centre

  // Other elements: nothing, whatever their DATA holds.
  Ihandle* joystick = IupCreate("joystick", nullptr);
  Ihandle* label = IupLabel("x");
  for (Ihandle* other : {joystick, label, static_cast<Ihandle*>(nullptr)}) {
    out = Float3{7, 7, 7};
    EXPECT_FALSE(IupModelviewProjectPoint(other, {0, 0, 0}, &out));
    IupModelviewSetPosition(other, {5, 5, 5});
    IupModelviewSetOrientation(other, Quat{5, 5, 5, 5});
    EXPECT_EQ(out.x, 7);
  }
  // The fives sent to the other elements must not have reached this object, which keeps the last
  // position and orientation given to it.
  EXPECT_EQ(object->m_pos.z, 10);
  EXPECT_EQ(object->m_orient.z, 1);
}

TEST_F(ModelView, MapsIntoItsParentAndDestroysItsObject) {
  Ihandle* e = IupCreate("modelview", nullptr);
  iupCpiSetNaturalSize(e);
  EXPECT_EQ(e->naturalw, 32);
  EXPECT_EQ(e->naturalh, 32);
  IupSetAttribute(e, "VALUE", "gaf/a.dfs:box");
  Ihandle* dialog = MapInDialog(e);
  ASSERT_NE(e->native, nullptr);
  EXPECT_EQ(e->native, View(e));
  EXPECT_EQ(e->native->parent, dialog->native);
  // The element goes down with its dialog while a mesh object is still shown.
  IupDestroy(dialog);
}

}  // namespace
