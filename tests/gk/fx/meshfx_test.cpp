// Effects declared in mesh sub-object descriptions: which descriptions
// attach an effect, with what name, scale and delay, which are reported,
// and which are passed over.
#include "gk/fx/meshfx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/gamelog.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "tests/gk/fx/emittertree.h"
#include "tests/gk/fx/fxtest.h"
#include "tools/gafgl2writer.h"

namespace fxtest {
namespace {

class MeshFXTest : public FXTest {
 protected:
  MeshFXTest() { g_log_verbosity = 1; }
  ~MeshFXTest() override { g_log_verbosity = 0; }

  // A mesh object whose mesh has one sub-object of that name, place, type
  // and description.
  static std::unique_ptr<GKMeshObject> Object(const std::string& description, int32_t type = 0,
                                              const std::string& name = "nozzle") {
    auto* mesh = new GKMesh;
    auto sub = std::make_shared<MeshAttachment>();
    sub->name = name;
    sub->position = {1, 2, 3};
    sub->orientation = {0, 0, 1, 0};
    sub->type = type;
    sub->properties = description;
    mesh->m_attachments.push_back(sub);
    std::unique_ptr<GKMeshObject> object(NewMeshObject(mesh, nullptr, nullptr));
    AttachMeshEffects(object.get());
    return object;
  }
  static std::vector<FXEvent*> Effects(const GKMeshObject& object) {
    std::vector<FXEvent*> events;
    for (GK3DObject* child = object.m_child; child; child = child->m_sibling)
      if (auto* event = dynamic_cast<FXEvent*>(child)) events.push_back(event);
    return events;
  }
};

TEST_F(MeshFXTest, DescriptionsThatAttachAnEffect) {
  struct Case {
    const char* description;
    const char* effect;
    float scale;
    float delay;
  };
  const Case cases[] = {
      {"Type = 4 ; Effect = sparks ; Scale = 2 ; TimeOffset = 0.5 ; TimeOffset = 0.5 ;", "sparks", 2, 1},
      {"Type = 4 ;", "nozzle", 1, 0},
      {"Type\t=\t4\r\nEffect = smoke ; Index = 7 ; junk here ; Scale = 0.5", "smoke", 0.5f, 0},
      {"Effect = late ; Type = 4 ; Colour = red ; TimeOffset = -2 ;", "late", 1, -2},
      // A key without "=" is passed over; the next statement still counts.
      {"Type = 4 ; Effect sparks ; Scale = 3 ;", "nozzle", 3, 0},
  };
  for (const Case& c : cases) {
    auto object = Object(c.description);
    const std::vector<FXEvent*> events = Effects(*object);
    ASSERT_EQ(events.size(), 1u) << c.description;
    EXPECT_EQ(events[0]->m_effectName, c.effect) << c.description;
    EXPECT_FLOAT_EQ(events[0]->m_scale, c.scale) << c.description;
    EXPECT_FLOAT_EQ(events[0]->m_delay, c.delay) << c.description;
    EXPECT_EQ(events[0]->m_pos.z, 3.0f);
    EXPECT_EQ(events[0]->m_orient.z, 1.0f);
    EXPECT_EQ(events[0]->m_parent, object.get());
  }
  EXPECT_EQ(log.text, "");
}

TEST_F(MeshFXTest, DescriptionsThatAttachNothing) {
  struct Case {
    const char* description;
    int32_t type;
    bool reported;
  };
  const Case cases[] = {
      {"Effect = sparks ;", 0, true},
      {"Type=4 ;", 0, true},  // one token that is no key
      {"Type =", 0, true},    // no value: no type
      {"Type = 2 ; Effect = sparks ;", 0, false},
      {"4 Type = 4 ;", 0, false},  // starts with a digit
      {"Type = 4 ;", 1, false},    // a sub-mesh, placed by the mesh object
      {"Type = 4 ;", 2, false},    // a node for another reader
      {"Effect = sparks ;", 4, true},
      {"", 0, false},
      {"", 4, false},
  };
  for (const Case& c : cases) {
    log.text.clear();
    auto object = Object(c.description, c.type);
    EXPECT_TRUE(Effects(*object).empty()) << c.description;
    const std::string message = std::string("Error: Unspecified Type in nozzle: ") + c.description + "\n";
    EXPECT_EQ(log.text, c.reported ? message : "") << c.description;
  }
}

// Effect nodes as the mesh file marks them (type 4) carry their effects as
// plain nodes (type 0) do; a sub-mesh's node and another reader's do not.
TEST_F(MeshFXTest, AMeshFilesEffectNodesAttachTheirEffects) {
  gafgl2::GafGl2Writer w;
  w.Begin("GOBJ").FixedName("ship");
  const std::vector<float> pose = {0, 0, -4, 0, 0, 0, 1};
  w.Attachment("beacon", pose, 4, "Type = 4 ; Effect = blink ;");
  w.Attachment("exhaust", pose, 0, "Type = 4 ; Effect = flame ;");
  w.Attachment("turret", pose, 1, "Type = 4 ; Effect = sparks ;");
  w.Attachment("other", pose, 7, "Type = 4 ; Effect = smoke ;");
  w.Triangles("PRI2", "", gafgl2::OneTriangle(), {0, 1, 2}).End();
  w.Begin("GOBJ").FixedName("turret").Triangles("PRI2", "", gafgl2::OneTriangle(), {0, 1, 2}).End();
  File("gaf/ship.dfs", w.Finish());
  std::unique_ptr<GKMeshObject> object(LoadMeshObject("ship", "gaf/ship.dfs", 0));
  ASSERT_NE(object, nullptr);
  AttachMeshEffects(object.get());
  std::vector<std::string> names;
  for (const FXEvent* event : Effects(*object)) {
    names.push_back(event->m_effectName);
    EXPECT_EQ(event->m_pos.z, -4.0f);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"blink", "flame"}));
  // The sub-mesh is the mesh object's own child.
  ASSERT_NE(object->m_child, nullptr);
  EXPECT_EQ(dynamic_cast<FXEvent*>(object->m_child), nullptr);
  EXPECT_EQ(log.text, "");
  object.reset();
  FreeAllMeshes();
}

// A mesh may carry any number of effect nodes: each would be a build of its
// own, each making the most one build makes. The object's effects are one
// build, and a copy of the object (its events built again from the
// definitions) makes no more than the object holds. Counted, never timed.
TEST_F(MeshFXTest, AnObjectsEffectsAreOneBuildAndItsCopyMakesNoMore) {
  ASSERT_EQ(Load(kEffectsOfKnownSize), 1);
  FXFactory factory;
  g_fxfactory = &factory;
  const auto total = [](const GKMeshObject& object) {
    size_t n = 0;
    for (const FXEvent* event : Effects(object)) n += CountEmitters(*event);
    return n;
  };
  struct Case {
    std::vector<const char*> effects;
    size_t emitters;
  };
  const Case cases[] = {
      {{"glow", "pair", "glow"}, 6},
      {{"many", "many", "many"}, 4096},
      // The second is cut short; built again whole, its copy would hold 4,096.
      {{"some", "many"}, 4096},
  };
  for (const Case& c : cases) {
    auto* mesh = new GKMesh;
    for (const char* effect : c.effects) {
      auto node = std::make_shared<MeshAttachment>();
      node->name = effect;
      node->properties = std::string("Type = 4 ; Effect = ") + effect + " ;";
      mesh->m_attachments.push_back(node);
    }
    std::unique_ptr<GKMeshObject> object(NewMeshObject(mesh, nullptr, nullptr));
    AttachMeshEffects(object.get());
    EXPECT_EQ(Effects(*object).size(), c.effects.size());
    EXPECT_EQ(total(*object), c.emitters) << c.effects[0];
    std::unique_ptr<GKMeshObject> copy(static_cast<GKMeshObject*>(object->Clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(total(*copy), c.emitters) << c.effects[0];
  }
  factory.FreeAll();
  g_fxfactory = nullptr;
}

TEST_F(MeshFXTest, NullOrEmptyObjectsAndLongNames) {
  AttachMeshEffects(nullptr);
  GKMeshObject empty;
  AttachMeshEffects(&empty);
  EXPECT_FALSE(empty.m_child);
  const std::string longName(1000, 'x');
  auto object = Object("Type = 4 ; Effect = " + longName + " ;");
  ASSERT_EQ(Effects(*object).size(), 1u);
  EXPECT_EQ(Effects(*object)[0]->m_effectName, longName.substr(0, kMeshEffectNameLimit));
}

}  // namespace
}  // namespace fxtest
