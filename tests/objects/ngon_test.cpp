// Polygon objects: their state format, what a state does to the polygon
// effect, and states that are short or carry odd counts.
#include "objects/ngon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/objects/stdfixture.h"

using kestest::StdObjectTest;

namespace {

// Builds states by hand so that the count and the corners really present can disagree. The count
// is written as given, not taken from the vector.
class NGonTest : public StdObjectTest {
 protected:
  // A state written by hand: time, first corner, colour bytes, the count,
  // then the corners given.
  EventBuf State(uint16_t count, const std::vector<Float3>& corners, bool header = true) {
    EventBuf buffer;
    buffer.PutInt(1234, 16);
    for (float v : {10.0f, 20.0f, 30.0f}) buffer.PutFloat(v, 22);
    for (uint32_t c : {255u, 127u, 0u, 64u}) buffer.PutByte(c, 0);
    // With header false the state ends after the colour, or runs straight into the corners if
    // there are some.
    if (header) buffer.PutShort(count, 0);
    for (const Float3& p : corners) {
      buffer.PutFloat(p.x, 22);
      buffer.PutFloat(p.y, 22);
      buffer.PutFloat(p.z, 22);
    }
    buffer.FinishWrite();
    // The buffer is returned ready for reading, so a test can pass it to ReadState directly.
    buffer.StartRead();
    return buffer;
  }
};

TEST_F(NGonTest, AFourCornerStateRoundTrips) {
  NGon* sender = Make<NGon>({});
  sender->m_points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1, -2, -3}};
  // The count is a field of its own beside the vector, so the test sets both to agree.
  sender->m_pointCount = 4;
  const float colour[4] = {0.5f, 1.0f, 0.0f, 0.25f};
  std::memcpy(sender->m_color, colour, sizeof colour);

  EventBuf state;
  sender->WriteState(&state);
  state.FinishWrite();
  EXPECT_EQ(sender->time, engine.m_TimeMs);

  // Field by field.
  state.StartRead();
  uint32_t time = 0;
  ASSERT_TRUE(state.GetInt(time, 16));
  EXPECT_EQ(time, static_cast<uint32_t>(engine.m_TimeMs));
  for (float v : {1.0f, 2.0f, 3.0f}) EXPECT_EQ(state.GetFloat(22), v);
  uint8_t bytes[4];
  for (uint8_t& b : bytes) ASSERT_TRUE(state.GetByte(b, 0));
  // Colours are cut to bytes, not rounded: 0.5 * 255 = 127.5 gives 127, and 0.25 * 255 = 63.75
  // gives 63.
  EXPECT_EQ(bytes[0], 127);
  EXPECT_EQ(bytes[1], 255);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 63);
  uint16_t count = 0;
  ASSERT_TRUE(state.GetShort(count, 0));
  // The count includes the first corner, which stands before the colour. A count of 4 is therefore
  // followed by three corners, nine floats.
  EXPECT_EQ(count, 4);
  for (float v : {4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, -1.0f, -2.0f, -3.0f}) EXPECT_EQ(state.GetFloat(22), v);
  EXPECT_FALSE(state.HasUnreadBits());

  NGon* receiver = Make<NGon>({}, kRemote, 2);
  // Starts again at the first bit, because the checks above have read the buffer to its end.
  state.StartRead();
  receiver->ReadState(&state);
  EXPECT_EQ(receiver->time, engine.m_TimeMs);
  // The first corner doubles as the position of the object.
  EXPECT_EQ(receiver->position.x, 1);
  EXPECT_EQ(receiver->position.z, 3);
  EXPECT_EQ(receiver->m_pointCount, 4);
  ASSERT_EQ(receiver->m_points.size(), 4u);
  EXPECT_EQ(receiver->m_points[3].y, -2);
  EXPECT_FLOAT_EQ(receiver->m_color[0], 127.0f / 255.0f);
  // The round trip is lossy: 0.5 comes back as 127 / 255, about 0.498.
  EXPECT_NEAR(receiver->m_color[0], 0.498f, 0.0005f);
  EXPECT_FLOAT_EQ(receiver->m_color[3], 63.0f / 255.0f);

  const GKPolygonEffect& effect = receiver->m_polygonEffect;
  ASSERT_EQ(effect.m_vertices.size(), 4u);
  EXPECT_EQ(effect.m_vertices[0].x, 1);
  EXPECT_EQ(effect.m_vertices[2].z, 9);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(effect.m_fillMaterial.diffuse[i], receiver->m_color[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(effect.m_outlineMaterial.diffuse[i], receiver->m_color[i]);
  // The outline takes red, green and blue from the polygon but stays opaque, although the alpha
  // received is 63 / 255.
  EXPECT_EQ(effect.m_outlineMaterial.diffuse[3], 1.0f);
  EXPECT_FALSE(effect.m_built);
  Drop(sender);
  Drop(receiver);
}

TEST_F(NGonTest, OddCountsAndShortStatesAreSafe) {
  // The expected number is the first corner plus the corners that could be read, at most count - 1
  // of them. For a count of 3 with one corner present that is 1 + 1 = 2.
  const struct {
    uint16_t count;
    std::vector<Float3> corners;
    size_t expected;
  } cases[] = {
      {0, {}, 1},           // the first corner always exists
      {0, {{1, 1, 1}}, 1},  // and a count of 0 reads no more
      {1, {}, 1},
      {3, {{1, 1, 1}}, 2},  // fewer corners than counted
      {65535, {}, 1},       // a huge count in a short state
      {65535, {{1, 1, 1}, {2, 2, 2}}, 3},
  };
  for (const auto& c : cases) {
    NGon* polygon = Make<NGon>({}, kRemote, 3);
    EventBuf state = State(c.count, c.corners);
    polygon->ReadState(&state);
    // The count kept is the number of corners read, not the number announced, so it matches both
    // vectors.
    EXPECT_EQ(polygon->m_pointCount, static_cast<int32_t>(c.expected)) << c.count;
    EXPECT_EQ(polygon->m_points.size(), c.expected);
    EXPECT_EQ(polygon->m_polygonEffect.m_vertices.size(), c.expected);
    EXPECT_EQ(polygon->position.y, 20);
    EXPECT_EQ(polygon->time, 1234);
    Drop(polygon);
  }

  // Cut before the count: nothing changes.
  NGon* polygon = Make<NGon>({}, kRemote, 4, {5, 5, 5});
  // This state holds a readable first corner at 10, 20, 30. The position staying at 5 shows that
  // nothing is applied before the count has been read.
  EventBuf cut = State(0, {}, false);
  polygon->ReadState(&cut);
  EXPECT_EQ(polygon->position.x, 5);
  EXPECT_EQ(polygon->m_pointCount, 0);
  EXPECT_NE(log.text.find("state cut short"), std::string::npos);

  // A polygon without corners still writes its first corner, counted.
  EventBuf written;
  // With no corners stored, the position is written as the first corner and counted as one, which
  // is how the copy gets its x of 5.
  polygon->WriteState(&written);
  written.FinishWrite();
  NGon* copy = Make<NGon>({}, kRemote, 5);
  written.StartRead();
  copy->ReadState(&written);
  EXPECT_EQ(copy->m_pointCount, 1);
  EXPECT_EQ(copy->position.x, 5);
  Drop(polygon);
  Drop(copy);
}

TEST_F(NGonTest, APolygonHasNoMassDoesNotSyncAndShowsItsEffectWhileInTheWorld) {
  // A mesh and a mass are asked for, and the polygon must ignore both.
  NGon* polygon = Make<NGon>({{"MeshName", "hull"}, {"Mass", "5"}}, kRemote, 6);
  EXPECT_EQ(polygon->shapeKind, 0);
  EXPECT_EQ(polygon->sync, 0);
  EXPECT_EQ(polygon->mass, 0);
  EXPECT_EQ(polygon->inverseMass, 0);
  EXPECT_EQ(polygon->m_polygonEffect.m_post, -1);
  // This reference keeps the polygon alive through RemoveFromWorld, so that its effect can still
  // be read afterwards.
  polygon->AddRef();
  Enter(polygon);
  EXPECT_EQ(polygon->m_polygonEffect.m_post, 0);
  polygon->RemoveFromWorld();
  EXPECT_EQ(polygon->m_polygonEffect.m_post, -1);
  Drop(polygon);
}

}  // namespace
