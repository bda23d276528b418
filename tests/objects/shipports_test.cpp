// A ship's port list from the fixed ports, "ActivePorts" and the mesh's
// nodes; exhaust points, damage effects and inactive nodes on the way.
#include "objects/shipports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gk/startupglobals.h"
#include "tests/gk/fx/emittertree.h"
#include "tests/objects/shipfixture.h"
#include "tests/support/capturedlog.h"

using kestest::ShipTest;

namespace {

class ShipPortsTest : public ShipTest {
 protected:
  void Node(const char* name, const char* description, const Float3& at = {}, uint32_t flags = 0) {
    MeshAttachment node;
    node.name = name;
    node.properties = description;
    node.position = at;
    node.orientation = {0, 0.6f, 0, 0.8f};
    node.type = flags;
    hull->m_attachments.push_back(std::make_shared<MeshAttachment>(node));
  }

  static std::vector<std::string> Names(const StdShip& ship) {
    std::vector<std::string> names;
    for (const ShipPort& port : ship.m_ports) names.push_back(port.name ? port.name : "(null)");
    return names;
  }
};

TEST_F(ShipPortsTest, WithoutActivePortsOnlyTheFixedPorts) {
  Node("gun", "Type = 1");
  StdShip* ship = Ship({{"NumPowerCellPorts", "0"}});
  ASSERT_EQ(ship->m_ports.size(), 2u);
  EXPECT_STREQ(ship->m_ports[0].name, "Engine");
  EXPECT_EQ(ship->m_ports[0].type, kEnginePort);
  EXPECT_STREQ(ship->m_ports[1].name, "PowerCell");
  EXPECT_EQ(ship->m_ports[1].type, kPowerCellPort);
  EXPECT_EQ(ship->m_enginePort, 0);
  EXPECT_EQ(ship->m_activePortsText, nullptr);
  // The described node names no port: it is an inactive port node.
  ASSERT_EQ(ship->m_inactivePortNodes.size(), 1u);
  EXPECT_EQ(ship->m_inactivePortNodes[0]->name, "gun");
  Drop(ship);
}

TEST_F(ShipPortsTest, PowerCellsLineUpAlongZ) {
  StdShip* ship = Ship({{"NumPowerCellPorts", "3"}});
  ASSERT_EQ(ship->m_ports.size(), 4u);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_STREQ(ship->m_ports[i].name, "PowerCell");
    EXPECT_EQ(ship->m_ports[i].type, kPowerCellPort);
    EXPECT_EQ(ship->m_ports[i].position.x, 0.0f);
    EXPECT_FLOAT_EQ(ship->m_ports[i].position.z, 0.2f * static_cast<float>(i - 1));
  }
  Drop(ship);
}

TEST_F(ShipPortsTest, NamedNodesBecomePortsSortedByTypeThenName) {
  // Whatever the node order, Gun1 comes before Gun2.
  Node("turret_node", "Type = 2", {0, 5, 0});
  Node("right_gun", "Type = 1", {3, 0, 1});
  Node("left_gun", "Type = 1", {-3, 0, 1});
  Node("pod", "Type = 1");
  StdShip* ship =
      Ship({{"ActivePorts", "Gun2=right_gun,1|Gun1=left_gun,1|Top=turret_node,5|Tail=nowhere,2|Pod=pod,1|Pod2=pod,0"}});
  EXPECT_EQ(Names(*ship), (std::vector<std::string>{"Engine", "PowerCell", "Pod2", "Gun1", "Gun2", "Top"}));
  const ShipPort& gun1 = ship->m_ports[3];
  EXPECT_EQ(gun1.type, 1);
  EXPECT_EQ(gun1.position.x, -3.0f);
  EXPECT_EQ(gun1.orientation.y, 0.6f);
  EXPECT_EQ(gun1.addOn, nullptr);
  EXPECT_EQ(ship->m_ports[5].type, kTurretPort);  // the map's type, not the node's
  EXPECT_TRUE(ship->m_inactivePortNodes.empty());
  // The names point into the ship's own copy of the text.
  const char* text = ship->m_activePortsText.get();
  EXPECT_TRUE(gun1.name >= text && gun1.name < text + 90);
  Drop(ship);
}

TEST_F(ShipPortsTest, ActivePortsEntriesCutShortAreIgnored) {
  Node("a", "Type = 1");
  Node("b", "Type = 1");
  Node("c", "Type = 1");
  Node("d d", "Type = 1");
  const struct {
    const char* text;
    std::vector<std::string> ports;  // after the engine and the power cell
  } cases[] = {
      {"A=a,1", {"A"}},
      {"A=a,1|B=b", {"A"}},
      {"A=a,1|B=b,", {"A"}},
      {"A=a", {}},
      {"||A=a,1||", {"||A"}},  // a port name skips only "="
      {"==A=a,,1", {"A"}},
      {"A=d d,1|C=c,x", {"C", "A"}},  // blanks belong to names; a word reads as type 0
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StdShip* ship = Ship({{"ActivePorts", c.text}});
    std::vector<std::string> expected{"Engine", "PowerCell"};
    expected.insert(expected.end(), c.ports.begin(), c.ports.end());
    EXPECT_EQ(Names(*ship), expected);
    Drop(ship);
  }
}

TEST_F(ShipPortsTest, ExhaustPointsDamageEffectsAndNodesThatAreNoPorts) {
  kestest::CapturedLog captured;
  Node("exhaust", "Type = 3 ; Name = flame ; Scale = 2", {0, 0, -4});
  Node("bare", "3", {0, 1, -4});
  Node("smoke", "Type = 5 ; Name = smoke ; Index = 4 ; Size = 3", {1, 2, 3});
  Node("sparks", "Type = 5 ; Name = sparks");
  Node("marker", "Type = 4 ; Effect = glow");
  Node("reserved", "Type = 6");
  Node("seven", "7");
  Node("glued", "Type= 2");
  Node("skipped", "Type = 2", {}, 1);
  Node("blank", "");
  Node("spare", "Type = 2");
  StdShip* ship = Ship();

  ASSERT_EQ(ship->m_exhaustPoints.size(), 2u);
  EXPECT_EQ(ship->m_exhaustPoints[0].effect, nullptr);  // the effects database knows none
  EXPECT_EQ(ship->m_exhaustPoints[0].position.z, -4.0f);
  EXPECT_EQ(ship->m_exhaustPoints[0].scale, 2.0f);
  EXPECT_EQ(ship->m_exhaustPoints[1].effect, nullptr);
  EXPECT_EQ(ship->m_exhaustPoints[1].scale, 1.0f);
  EXPECT_EQ(ship->m_exhaustPoints[1].position.y, 1.0f);

  ASSERT_EQ(ship->m_damageEffects.size(), 2u);
  const DamageEffect& smoke = ship->m_damageEffects[0];
  ASSERT_NE(smoke.effect, nullptr);
  EXPECT_EQ(smoke.effect->m_effectName, "smoke");
  EXPECT_EQ(smoke.effect->m_scale, 3.0f);
  EXPECT_EQ(smoke.effect->m_delay, 0.0f);
  EXPECT_EQ(smoke.effect->m_intensity, 1.0f);
  EXPECT_EQ(smoke.effect->m_pos.y, 2.0f);
  EXPECT_EQ(smoke.effect->m_orient.y, 0.6f);
  EXPECT_EQ(smoke.index, 4);
  EXPECT_FALSE(smoke.attached);
  EXPECT_EQ(ship->m_damageEffects[1].index, -1);  // never shown

  // Only the parsed nodes that name no port; the bare 7 is ignored.
  ASSERT_EQ(ship->m_inactivePortNodes.size(), 1u);
  EXPECT_EQ(ship->m_inactivePortNodes[0]->name, "spare");
  // Reported by the port reader and again by the effect markers' reader.
  EXPECT_EQ(captured.text, "Error: Unspecified Type in glued: Type= 2\nError: Unspecified Type in glued: Type= 2\n");
  EXPECT_EQ(ship->m_ports.size(), 2u);
  Drop(ship);
}

// The mesh file marks effect nodes with type 4: their descriptions count
// as a plain node's do; a sub-mesh's node (type 1) and another reader's
// are passed over.
TEST_F(ShipPortsTest, EffectNodesOfTheMeshAreReadLikePlainNodes) {
  Node("tail", "Type = 3 ; Name = flame", {0, 0, -6}, 4);
  Node("smoke", "Type = 5 ; Name = smoke ; Index = 2", {}, 4);
  Node("gun", "Type = 1", {1, 0, 0}, 4);
  Node("turret", "Type = 3 ; Name = flame", {}, 1);
  Node("spare", "Type = 5 ; Name = smoke", {}, 2);
  StdShip* ship = Ship({{"ActivePorts", "Gun=gun,1"}});
  ASSERT_EQ(ship->m_exhaustPoints.size(), 1u);
  EXPECT_EQ(ship->m_exhaustPoints[0].position.z, -6.0f);
  ASSERT_EQ(ship->m_damageEffects.size(), 1u);
  EXPECT_EQ(ship->m_damageEffects[0].index, 2);
  EXPECT_EQ(Names(*ship), (std::vector<std::string>{"Engine", "PowerCell", "Gun"}));
  EXPECT_TRUE(ship->m_inactivePortNodes.empty());
  Drop(ship);
}

// A mesh may carry any number of damage effect nodes, each of which would
// otherwise be a build of its own: the ship's damage effects are one build,
// and so are a copy's. Counted, never timed.
TEST_F(ShipPortsTest, TheDamageEffectsAreOneBuild) {
  const fxtest::SelfNamingEffect effects;
  for (const char* name : {"a", "b", "c"}) Node(name, "Type = 5 ; Name = many ; Index = 1");
  StdShip* ship = Ship();
  const auto total = [](const StdShip& s) {
    size_t n = 0;
    for (const DamageEffect& e : s.m_damageEffects) n += e.effect ? fxtest::CountEmitters(*e.effect) : 0;
    return n;
  };
  ASSERT_EQ(ship->m_damageEffects.size(), 3u);
  EXPECT_EQ(total(*ship), kFXMaxBuiltEmitters);
  Object* copy = ship->Clone();
  EXPECT_EQ(total(*static_cast<StdShip*>(copy)), kFXMaxBuiltEmitters);
  copy->Release();
  Drop(ship);
}

TEST_F(ShipPortsTest, TheCollisionModelDisplayAddsTheSmallPort) {
  g_show_collision_models = true;
  StdShip* ship = Ship({{"NumPowerCellPorts", "2"}, {"ActivePorts", "G=g,1"}});
  g_show_collision_models = false;
  EXPECT_EQ(Names(*ship), (std::vector<std::string>{"Engine", "PowerCell", "PowerCell", "Small Port"}));
  EXPECT_EQ(ship->m_ports[3].type, kSmallPort);
  EXPECT_EQ(ship->m_ports[3].position.z, 5.0f);
  Drop(ship);
}

TEST_F(ShipPortsTest, ACopyKeepsItsPortNamesWhenTheOriginalRebuilds) {
  Node("left_gun", "Type = 1");
  ParameterMap params;
  kestest::SetParams(params, {{"MeshName", "hull"}, {"MeshFile", "x"}, {"ActivePorts", "Gun1=left_gun,1"}});
  auto* prototype = new StdShip(params);
  prototype->AddRef();
  auto* copy = static_cast<StdShip*>(prototype->Clone());
  copy->AddRef();
  ParameterMap other;
  kestest::SetParams(other, {{"MeshName", "hull"}, {"MeshFile", "x"}, {"ActivePorts", "Cannon=left_gun,2"}});
  prototype->LoadParameters(other);
  EXPECT_STREQ(prototype->m_ports[2].name, "Cannon");
  prototype->Release();  // the original and its text go
  ASSERT_EQ(copy->m_ports.size(), 3u);
  EXPECT_STREQ(copy->m_ports[2].name, "Gun1");
  copy->Release();
}

}  // namespace
