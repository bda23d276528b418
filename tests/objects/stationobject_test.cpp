/*
 * Runs stations through damage, repair, reloads, cloning and their network state, and checks hull,
 * colour and the damage effects on show. Nodes hung on the shared hull mesh come first, because a
 * station already holds its effects once Station returns. Commands then go in through Do, and
 * results are read from the station's fields or from a second station fed with the written state.
 * The hull travels as a byte, its share of 255, so tests that read it back expect a rounded-down
 * value.
 */
#include "objects/stationobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/colorconv.h"
#include "gk/scene/gkmeshobject.h"
#include "tests/gk/fx/emittertree.h"
#include "tests/objects/statewire.h"
#include "tests/objects/stdfixture.h"

namespace kestest {
namespace {

class StationTest : public StdObjectTest {
 protected:
  // The lighting mode is global and the colour test ends with it on, so it is put back here for
  // whichever test runs next.
  ~StationTest() override { SetLinearLighting(false); }
  // Damage effect nodes of the indices (those of odd indices marked as
  // effect nodes, as the mesh file may), plus nodes that make none.
  void AddEffectNodes(std::initializer_list<int> indices) {
    for (int index : indices) {
      MeshAttachment node;
      node.name = "fx" + std::to_string(index);
      node.type = index % 2 ? kMeshAttachmentEffect : 0;
      node.properties = "Type = 5 ; Name = smoke ; Index = " + std::to_string(index);
      hull->m_attachments.push_back(std::make_shared<MeshAttachment>(node));
    }
    // A bare number, an exhaust and an empty description: none of them may add to the damage
    // effects.
    for (const char* text : {"5", "Type = 3 ; Name = exhaust", ""}) {
      MeshAttachment node;
      node.properties = text;
      hull->m_attachments.push_back(std::make_shared<MeshAttachment>(node));
    }
    // A sub-mesh's node and another reader's.
    for (int32_t type : {kMeshAttachmentSubMesh, 2}) {
      MeshAttachment flagged;
      flagged.type = type;
      // The text alone would make a valid effect, so only the node's type keeps it out. If it got
      // through, the effect count of 4 would fail.
      flagged.properties = "Type = 5 ; Name = smoke ; Index = 9";
      hull->m_attachments.push_back(std::make_shared<MeshAttachment>(flagged));
    }
  }
  StationObject* Station(const char* hitPoints) {
    return Make<StationObject>({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"HitPoints", hitPoints}});
  }
  // Gives the indices in list order, so expected values follow the order in which the nodes were
  // added. An effect counts as shown only while attached, and its parent must then be this
  // station's mesh.
  static std::vector<int32_t> Shown(StationObject* s) {
    std::vector<int32_t> out;
    for (const DamageEffect& e : s->m_damageEffects) {
      if (e.attached) {
        EXPECT_EQ(e.effect->m_parent, s->mesh);
        out.push_back(e.index);
      }
    }
    return out;
  }
  // Repair takes the same command as damage; only the record's kind tells them apart.
  static bool Damage(StationObject* s, float x, float y, float z, int32_t kind) {
    DamageRecord record;
    record.amount[0] = x, record.amount[1] = y, record.amount[2] = z;
    record.kind = kind;
    return s->Do(kStationDamage, &record);
  }
};

TEST_F(StationTest, DamageAndRepairChangeTheHullWithinItsBounds) {
  struct Case {
    uint32_t hullBefore;
    float x, y, z;
    int32_t kind;
    uint32_t hullAfter;
  };
  // Amounts count by magnitude and fractions are lost: 300.7 and -200.2 take 500 from 10000.
  // Damage beyond the hull stops at 0 instead of wrapping the unsigned value, even for 1e30, which
  // no 32-bit integer holds.
  const Case cases[] = {
      {10000, 300.7f, -200.2f, 0, kDamageKind, 9500},
      {200, 500, 0, 0, kRepairKind, 700},
      {300, 200, 200, 0.9f, kDamageKind, 0},
      {300, 1e30f, 0, 0, kDamageKind, 0},
  };
  StationObject* s = Station("10000");
  for (const Case& c : cases) {
    s->m_hullRecord.hull = c.hullBefore;
    EXPECT_FALSE(Damage(s, c.x, c.y, c.z, c.kind));  // acted, and then answered as the standard object
    EXPECT_EQ(s->m_hullRecord.hull, c.hullAfter) << c.hullBefore << " " << c.x;
  }
  int32_t maxHull = 0;
  EXPECT_FALSE(s->Do(kStationGetMaxHull, &maxHull));
  EXPECT_EQ(maxHull, 10000);
  // The command hands out the address of the station's live record, not a copy.
  ShipDamage* record = nullptr;
  EXPECT_FALSE(s->Do(kStationGetHullRecord, &record));
  EXPECT_EQ(record, &s->m_hullRecord);
  Drop(s);

  // Without hit points nothing is taken.
  StationObject* plain = Station("0");
  EXPECT_FALSE(Damage(plain, 50, 0, 0, kDamageKind));
  EXPECT_EQ(plain->m_hullRecord.hull, 0u);
  Drop(plain);
}

TEST_F(StationTest, TheHullByteChoosesTheEffectsShown) {
  AddEffectNodes({2, 5, 6, 8});
  StationObject* s = Station("10000");
  ASSERT_EQ(s->m_damageEffects.size(), 4u);
  EXPECT_TRUE(Shown(s).empty());

  uint8_t bytes[256];
  EncodeBuffer buffer(bytes, sizeof bytes);
  // The division gives 6980, which would be sent as 177 (177.99 cut short). One point more, 6981,
  // makes 178, and reading that back gives 6980.
  s->m_hullRecord.hull = 178 * 10000 / 255 + 1;  // whatever the sender had, the byte says 178
  s->WriteState(&buffer);
  buffer.FinishWrite();
  buffer.StartRead();
  s->ReadState(&buffer);
  EXPECT_EQ(s->m_hullRecord.hull, 6980u);
  EXPECT_EQ(Shown(s), (std::vector<int32_t>{6, 8}));

  ShipDamage whole;
  whole.hull = 9000;
  EXPECT_FALSE(s->Do(kStationSetHull, &whole));
  // Raising the hull from 6980 to 9000 must also take effect 6 off again, not just add new ones.
  EXPECT_EQ(Shown(s), (std::vector<int32_t>{8}));

  // A copy has its own effects, not yet shown; a station without hit points has none.
  Object* copy = s->Clone();
  EXPECT_EQ(static_cast<StationObject*>(copy)->m_damageEffects.size(), 4u);
  EXPECT_TRUE(Shown(static_cast<StationObject*>(copy)).empty());
  delete copy;
  StationObject* plain = Station("0");
  EXPECT_TRUE(plain->m_damageEffects.empty());
  Drop(plain);
  Drop(s);
}

// A mesh may carry any number of damage effect nodes, each of which would
// otherwise be a build of its own: the station's damage effects are one
// build, and so are a copy's. Counted, never timed.
TEST_F(StationTest, TheDamageEffectsAreOneBuild) {
  const fxtest::SelfNamingEffect effects;
  for (int index = 0; index < 3; ++index) {
    MeshAttachment node;
    node.properties = "Type = 5 ; Name = many ; Index = " + std::to_string(index);
    hull->m_attachments.push_back(std::make_shared<MeshAttachment>(node));
  }
  StationObject* s = Station("10000");
  const auto total = [](const StationObject& station) {
    size_t n = 0;
    // An entry may be without an effect; it adds nothing here but still counts in the list's size
    // of 3.
    for (const DamageEffect& e : station.m_damageEffects) n += e.effect ? fxtest::CountEmitters(*e.effect) : 0;
    return n;
  };
  ASSERT_EQ(s->m_damageEffects.size(), 3u);
  // Were each node a build of its own, each could reach the limit and the sum could exceed it.
  EXPECT_EQ(total(*s), kFXMaxBuiltEmitters);
  Object* copy = s->Clone();
  EXPECT_EQ(total(*static_cast<StationObject*>(copy)), kFXMaxBuiltEmitters);
  delete copy;
  Drop(s);
}

TEST_F(StationTest, AReloadCapsTheHull) {
  StationObject* s = Station("10000");
  s->m_hullRecord.hull = 8000;
  ParameterMap params;
  SetParams(params, {{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"HitPoints", "5000"}});
  s->LoadParameters(params);
  EXPECT_EQ(s->m_hullRecord.maxHull, 5000u);
  EXPECT_EQ(s->m_hullRecord.hull, 5000u);
  // A higher maximum does not heal: the hull stays at the 5000 it was cut to.
  params.Set("HitPoints", "9000");
  s->LoadParameters(params);
  EXPECT_EQ(s->m_hullRecord.hull, 5000u);
  Drop(s);
}

TEST_F(StationTest, StateCarriesColourAndHull) {
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    SetLinearLighting(linear);
    StationObject* s = Station("10000");
    s->m_hullRecord.hull = 9500;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    EXPECT_TRUE(s->Do(kStationSetColor, const_cast<float*>(colour)));
    float back[4] = {};
    EXPECT_TRUE(s->Do(kStationGetColor, back));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], colour[i], 1e-4f);
    if (linear) {
      // The mesh holds the converted, darker colour in linear mode, while the getter above still
      // returns the colour as set.
      EXPECT_LT(s->mesh->m_color[0], 0.25f);
    }

    uint8_t bytes[256];
    EncodeBuffer buffer(bytes, sizeof bytes);
    s->WriteState(&buffer);
    buffer.FinishWrite();
    buffer.StartRead();
    StationObject* copy = Station("10000");
    copy->ReadState(&buffer);
    // 242 reads back as 9490, so 10 points are lost on the way.
    EXPECT_EQ(copy->m_hullRecord.hull, 242u * 10000 / 255);  // 9500 sends 242
    float got[4] = {};
    copy->Do(kStationGetColor, got);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], colour[i], 1e-3f);
    // The alpha of 0.5 is not sent, so the receiver's stays at 1.
    EXPECT_EQ(copy->mesh->m_color[3], 1.0f);
    Drop(copy);
    Drop(s);
  }
}

TEST_F(StationTest, TheStateIsTheNetworkedStateThenTheColourAndTheHullByte) {
  StationObject* s = Station("10000");
  s->m_hullRecord.hull = 2500;
  const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  EXPECT_TRUE(s->Do(kStationSetColor, const_cast<float*>(colour)));
  StationObject* bare = Station("0");  // no hit points: no hull byte
  for (StationObject* station : {s, bare}) {
    float sent[4] = {};
    station->Do(kStationGetColor, sent);
    // Three colour floats in context 20, then the hull's share of 255 in 0.
    EXPECT_TRUE(WritesAsApart(*station, [&](EventBuf& apart) {
      // The qualified call skips the station's own override and writes just the inherited part.
      station->WGAFObject::WriteState(&apart);
      for (int i = 0; i < 3; ++i) apart.PutFloat(sent[i], 20);
      // 2500 * 255 / 10000 is 63.75, cut to 63.
      if (station == s) apart.PutByte(63, 0);  // 2500 of 10000
    }));
  }
  Drop(bare);
  Drop(s);
}

}  // namespace
}  // namespace kestest
