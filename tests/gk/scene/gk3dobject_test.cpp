/*
 * Checks how scene nodes draw, move, copy and place themselves, reading results from two logs: the
 * driver calls kept by m_gl and the draw, move and update lines that traced nodes write to
 * m_trace. Drawing is compared as an ordered list of calls, so the nesting of matrix pushes and
 * pops counts as much as their number. World placement and culling are checked with numbers that
 * can be worked out by hand. Motion depends on the fixture's clock, so the tests set m_clock.time
 * before they call Move.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gk/scene/gksimpleobject.h"
#include "include/gkprimitive.h"
#include "scenetest.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

using kestest::RecordingGKGL;
using scenetest::SceneTest;
using scenetest::TracedObject;

// The slot names of the log, without arguments.
std::vector<std::string> Names(const RecordingGKGL& gl) {
  std::vector<std::string> names;
  // Cutting at the first '(' leaves the slot name; a line without one stays whole, since find then
  // gives npos.
  for (const std::string& line : gl.Calls()) names.push_back(line.substr(0, line.find('(')));
  return names;
}

class NodeTest : public SceneTest {
 protected:
  // Traced nodes keep a pointer to this list. They live inside the test bodies, so they are gone
  // before the fixture destroys it.
  std::vector<std::string> m_trace;
  RecordingGKGL m_gl;
};

TEST_F(NodeTest, RenderDrawsTheVisibleSubtreeUnderTheTransform) {
  TracedObject root("root", &m_trace);
  auto* shown = new TracedObject("shown", &m_trace);
  auto* hidden = new TracedObject("hidden", &m_trace);
  hidden->m_visible = 0;
  root.AddChild(shown);
  root.AddChild(hidden);
  root.m_pos = {1, 2, 3};

  root.Render(&m_gl, 0);
  // The second PushMatrix comes before the first PopMatrix, so the child draws inside the root's
  // transform. The hidden child adds no calls at all.
  EXPECT_EQ(Names(m_gl), (std::vector<std::string>{"PushMatrix", "Translate", "RotateQuaternion", "PushMatrix",
                                                   "Translate", "RotateQuaternion", "PopMatrix", "PopMatrix"}));
  EXPECT_EQ(m_trace, (std::vector<std::string>{"draw root", "draw shown"}));

  // Scale only with the scaled flag; pass 1 draws nothing of its own.
  m_gl.ClearCalls();
  m_trace.clear();
  root.m_flags |= GK3DObject::kScaled;
  root.Render(&m_gl, 1);
  // Scale comes after the rotation and thus acts on the node's own axes. The child adds no matrix
  // calls here because it has no children.
  EXPECT_EQ(Names(m_gl),
            (std::vector<std::string>{"PushMatrix", "Translate", "RotateQuaternion", "Scale", "PopMatrix"}));
  EXPECT_TRUE(m_trace.empty());

  // A childless node has nothing to do in pass 1; an invisible one nothing at all.
  m_gl.ClearCalls();
  shown->Render(&m_gl, 1);
  root.m_visible = 0;
  root.Render(&m_gl, 0);
  EXPECT_TRUE(m_gl.Calls().empty());
}

TEST_F(NodeTest, SimpleObjectDrawsItsListPerPass) {
  SuperMaterial opaqueMaterial, clearMaterial;
  GKPrimitive opaque, clear;
  opaque.material = &opaqueMaterial;
  clear.material = &clearMaterial;
  GKSimpleObject simple;
  simple.m_opaqueprims.push_back(&opaque);
  simple.m_translucentprims.push_back(&clear);
  // Marks the translucent material, so the two SetMaterial lines below can be told apart by their
  // diffuse value.
  clearMaterial.diffuse[0] = 0.25f;

  simple.Render(&m_gl, 0);
  simple.Render(&m_gl, 1);
  const std::vector<std::string> calls = m_gl.Calls();
  // One SetMaterial and one DrawPrimitive per pass; a matrix call would break the count.
  ASSERT_EQ(calls.size(), 4u);
  // rfind with position 0 can match nowhere but at the start, which makes it a prefix test.
  EXPECT_EQ(calls[0].rfind("SetMaterial(", 0), 0u);
  EXPECT_EQ(calls[1].rfind("DrawPrimitive(", 0), 0u);
  EXPECT_EQ(calls[1].substr(calls[1].size() - 4), ", 1)");
  EXPECT_EQ(calls[2].rfind("SetMaterial(", 0), 0u);
  EXPECT_EQ(calls[0].find("diffuse (0.25"), std::string::npos);
  EXPECT_NE(calls[2].find("diffuse (0.25"), std::string::npos);
  EXPECT_EQ(calls[3].rfind("DrawPrimitive(", 0), 0u);
  std::unique_ptr<GKObject> copy(simple.Clone());
  auto* simpleCopy = dynamic_cast<GKSimpleObject*>(copy.get());
  ASSERT_NE(simpleCopy, nullptr);
  // The primitives are locals of this test; the copy takes over no pointers to the opaque ones.
  EXPECT_TRUE(simpleCopy->m_opaqueprims.empty());
}

TEST_F(NodeTest, WorldTransformGoesThroughScaledRotatedParents) {
  // Sine and cosine of half the angle: a quaternion built from them turns by 90 degrees, the
  // parent about z and the child about y.
  const float s = std::sin(3.14159265f / 4), c = std::cos(3.14159265f / 4);
  auto parent = std::make_unique<GK3DObject>();
  parent->m_pos = {10, 0, 0};
  parent->m_orient = {0, 0, s, c};
  parent->m_scale = {2, 2, 2};
  parent->m_flags |= GK3DObject::kScaled;
  auto* child = new GK3DObject;
  child->m_pos = {1, 0, 0};
  child->m_orient = {0, s, 0, c};
  parent->AddChild(child);

  Float3 p;
  Quat q;
  child->GetWorldTransform(&p, &q);
  // The child's offset (1, 0, 0) is scaled to (2, 0, 0), turned by the parent to (0, -2, 0), then
  // moved by (10, 0, 0) to give (10, -2, 0).
  EXPECT_NEAR(p.x, 10, 1e-5);
  EXPECT_NEAR(p.y, -2, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  Quat expected = child->m_orient;
  // The order matters: the turns are about different axes, and swapping the factors would flip the
  // sign of x.
  expected.Multiply(parent->m_orient);
  EXPECT_FLOAT_EQ(q.x, expected.x);
  EXPECT_FLOAT_EQ(q.y, expected.y);
  EXPECT_FLOAT_EQ(q.z, expected.z);
  EXPECT_FLOAT_EQ(q.w, expected.w);
  child->GetWorldTransform(nullptr, nullptr);

  // The world sphere against the planes: x >= 9.5 passes, x >= 10.5 does not.
  child->m_radius = 0.25f;
  FrustumPlanes planes;
  // These planes lie 100 away from anything at z = 0, so plane 0 alone decides the result.
  for (Plane& plane : planes.plane) plane.normal = {0, 0, 1}, plane.d = 100;
  planes.plane[0].normal = {1, 0, 0};
  planes.plane[0].d = -9.5f;
  // The centre is at x = 10. With d = -9.5 it lies 0.5 inside the plane; with d = -10.5 it lies
  // 0.5 outside, more than the radius of 0.25.
  EXPECT_TRUE(child->IsVisible(planes));
  planes.plane[0].d = -10.5f;
  EXPECT_FALSE(child->IsVisible(planes));
  // Plane 0 still has the centre 0.5 outside: a radius of 0.5 just touches and counts as inside,
  // 0.49 does not.
  EXPECT_TRUE(SphereInFrustum(planes, 0.5f, Float3{10, 0, 0}));
  EXPECT_FALSE(SphereInFrustum(planes, 0.49f, Float3{10, 0, 0}));

  // Removing a stranger does nothing; removing the child detaches it.
  GK3DObject stranger;
  parent->RemoveChild(&stranger);
  EXPECT_EQ(parent->m_child, child);
  parent->RemoveChild(child);
  EXPECT_EQ(parent->m_child, nullptr);
  EXPECT_EQ(child->m_parent, nullptr);
  // Once detached, the child is no longer freed with its parent.
  delete child;
}

TEST_F(NodeTest, CameraDistanceReadsTheRenderCoresFrustum) {
  for (Plane& plane : m_supervisor.m_frustumplanes.plane) plane.normal = {0, 0, 1}, plane.d = 0;
  m_supervisor.m_camerapos = {0, 0, 0};
  EXPECT_FLOAT_EQ(GetCameraDistance(1, Float3{0, 3, 4}), 5);
  // A point at the camera gives a small positive distance, which keeps it distinct from the 0
  // returned for a point outside the frustum.
  EXPECT_FLOAT_EQ(GetCameraDistance(1, Float3{0, 0, 0}), 0.001f);
  EXPECT_EQ(GetCameraDistance(1, Float3{0, 0, -2}), 0);
}

TEST_F(NodeTest, MotionFollowsTheGameClock) {
  TracedObject node("n", &m_trace);
  node.m_lastmove = 1000;
  node.SetVelocity({1, 0, 0});
  EXPECT_TRUE(node.m_flags & GK3DObject::kMoving);
  m_clock.time = 1500;
  node.Move(123.0f);  // dt plays no part
  // 500 ms at one unit per second gives 0.5; the 123 passed in would have given 123.
  EXPECT_FLOAT_EQ(node.m_pos.x, 0.5f);
  EXPECT_EQ(node.m_lastmove, 1500);

  // Two moves in one millisecond change nothing.
  node.SetAngularVelocity({0, 0, 1});
  const Quat before = node.m_orient;
  node.Move(0.016f);
  EXPECT_FLOAT_EQ(node.m_pos.x, 0.5f);
  EXPECT_EQ(node.m_orient.z, before.z);

  // Spinning turns about the rotation vector.
  m_clock.time = 1600;
  node.Move(0.1f);
  // 0.1 s at 1 radian per second is a turn of 0.1; z holds the sine of half of it, about 0.05.
  EXPECT_GT(node.m_orient.z, 0.04f);
  EXPECT_NEAR(node.m_orient.x * node.m_orient.x + node.m_orient.y * node.m_orient.y +
                  node.m_orient.z * node.m_orient.z + node.m_orient.w * node.m_orient.w,
              1, 1e-5);
  EXPECT_FLOAT_EQ(node.m_pos.x, 0.6f);

  // Zero velocity clears the flag; the clock still advances m_lastmove.
  node.SetVelocity({0, 0, 0});
  EXPECT_FALSE(node.m_flags & GK3DObject::kMoving);
  m_clock.time = 2600;
  node.Move(1);
  EXPECT_FLOAT_EQ(node.m_pos.x, 0.6f);
  // Time spent at rest is used up too, so the second from 1600 to 2600 is not left over for a
  // later velocity.
  EXPECT_EQ(node.m_lastmove, 2600);
  node.SetVelocity({0, std::nanf(""), 0});
  // NaN compares unequal to zero, so this velocity counts as motion.
  EXPECT_TRUE(node.m_flags & GK3DObject::kMoving);
}

TEST_F(NodeTest, ChildrenAreMovedAndUpdatedEvenWhenTheyLeave) {
  TracedObject root("root", &m_trace);
  auto* a = new TracedObject("a", &m_trace);
  auto* b = new TracedObject("b", &m_trace);
  root.AddChild(a);
  root.AddChild(b);
  // The node unlinks itself in the middle of the root's walk over its children. The walk must not
  // depend on the sibling link of a child that has already been moved, or b would be missed.
  a->m_onMove = [&] { root.RemoveChild(a); };
  root.Move(0.1f);
  root.Update(0.1f);
  EXPECT_EQ(m_trace, (std::vector<std::string>{"move root", "move a", "move b", "update root", "update b"}));
  delete a;
}

TEST_F(NodeTest, CopiesCloneTheChildrenAndOwnTheName) {
  auto source = std::make_unique<TracedObject>("src", &m_trace);
  source->SetName("hull");
  source->m_pos = {1, 2, 3};
  source->m_flags |= GK3DObject::kScaled;
  source->m_lastmove = 77;
  source->Post(0);
  source->AddChild(new TracedObject("kid", &m_trace));
  source->AddChild(new GK3DObject);  // cannot be cloned: left out
  source->AddChild(new TracedObject("kid2", &m_trace));

  std::unique_ptr<GKObject> clone(source->Clone());
  auto* copy = dynamic_cast<TracedObject*>(clone.get());
  ASSERT_NE(copy, nullptr);
  // Renaming the source after the copy shows whether the two share one string.
  source->SetName("renamed");
  EXPECT_STREQ(copy->Name(), "hull");
  EXPECT_EQ(copy->m_pos.y, 2);
  EXPECT_EQ(copy->m_flags, source->m_flags);
  // Settings such as position and flags are carried over, but the time of the last move and the
  // scene registration start afresh.
  EXPECT_EQ(copy->m_lastmove, 0);
  EXPECT_EQ(copy->m_post, -1);
  EXPECT_EQ(copy->m_parent, nullptr);
  ASSERT_NE(copy->m_child, nullptr);
  EXPECT_EQ(static_cast<TracedObject*>(copy->m_child)->m_tag, "kid");
  // The child that could not be cloned leaves no gap: kid links straight to kid2, in the source's
  // order.
  ASSERT_NE(copy->m_child->m_sibling, nullptr);
  EXPECT_EQ(static_cast<TracedObject*>(copy->m_child->m_sibling)->m_tag, "kid2");
  EXPECT_EQ(copy->m_child->m_sibling->m_sibling, nullptr);
  EXPECT_EQ(copy->m_child->m_parent, copy);
  // The one entry is the posted source; cloning adds none.
  EXPECT_EQ(m_supervisor.m_scenelist.size(), 1u);
  EXPECT_EQ(GK3DObject().Name(), nullptr);
}

}  // namespace
