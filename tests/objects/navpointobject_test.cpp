/*
 * Tests a navigation point through its parameters, its Do commands, its clones, its label and its
 * state format. Two fixture helpers do the transfer: State encodes one object into a byte string,
 * and Read decodes such a string into another, so a test sets up a sender and checks a receiver. A
 * label has two empty forms that the tests keep apart, no label (null) and an empty text. The
 * layout itself is checked against fields written by hand.
 */
#include "objects/navpointobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/objects/statewire.h"
#include "tests/objects/stdfixture.h"

namespace kestest {
namespace {

class NavPointTest : public StdObjectTest {
 protected:
  // The bytes are copied into a string because the array dies on return. m_len is read only after
  // FinishWrite, once the state is complete.
  static std::string State(NavPointObject& from) {
    uint8_t bytes[1024];
    EncodeBuffer buffer(bytes, sizeof bytes);
    from.WriteState(&buffer);
    buffer.FinishWrite();
    return std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(buffer.m_len));
  }
  // Takes the state by value, since the buffer needs a writable pointer and the copy must live
  // until ReadState returns. m_len is set by hand because these bytes were not written through
  // this buffer.
  static void Read(NavPointObject& into, std::string state) {
    EncodeBuffer buffer(reinterpret_cast<uint8_t*>(state.data()), static_cast<int32_t>(state.size()));
    buffer.m_len = static_cast<int32_t>(state.size());
    buffer.StartRead();
    into.ReadState(&buffer);
  }
};

TEST_F(NavPointTest, ParametersCommandsAndClones) {
  ParameterMap params;
  SetParams(params, {{"RadarBlip", "4"}, {"HUDicon", "-3"}, {"radius", "250.5"}});
  NavPointObject prototype(params);
  EXPECT_EQ(prototype.m_radarBlip, 4);
  EXPECT_EQ(prototype.m_hudIcon, -3);
  EXPECT_EQ(prototype.m_radius, 250.5f);
  EXPECT_EQ(prototype.mass, 0);
  EXPECT_EQ(prototype.inverseMass, 0);
  EXPECT_EQ(prototype.shapeKind, 0);
  EXPECT_EQ(prototype.dynamic, 0);
  EXPECT_EQ(NavPointObject(ParameterMap{}).m_radarBlip, -1);

  prototype.SetLabel("home");
  auto* clone = static_cast<NavPointObject*>(prototype.Clone());
  // Icon and radius pass to the clone, but the label belongs to the one object and does not.
  EXPECT_EQ(clone->Label(), nullptr);
  EXPECT_EQ(clone->m_hudIcon, -3);
  EXPECT_EQ(clone->m_radius, 250.5f);
  EXPECT_EQ(clone->mass, 0);

  float range = 0;
  EXPECT_TRUE(clone->Do(kNavGetJumpPreventionRange, &range));
  EXPECT_EQ(range, 3000);
  // The command takes the radius as four raw bytes: this integer is read as the float 3.1415927,
  // not converted to 1078530011.
  uint32_t bits = 0x40490FDB;  // about pi
  EXPECT_TRUE(clone->Do(kNavSetRadius, &bits));
  EXPECT_FLOAT_EQ(clone->m_radius, 3.14159265f);
  uint32_t back = 0;
  EXPECT_TRUE(clone->Do(kNavGetRadius, &back));
  EXPECT_EQ(back, bits);
  int32_t value = 7;
  EXPECT_TRUE(clone->Do(kNavSetHudIcon, &value));
  EXPECT_TRUE(clone->Do(kNavGetRadarBlip, &value));
  EXPECT_EQ(value, 4);
  const char* text = nullptr;
  EXPECT_TRUE(clone->Do(kNavGetLabel, &text));
  // Without a label the command still hands out an empty text, while Label() returns null.
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(clone->Do(14, &value));  // not a standard object
  delete clone;
}

TEST_F(NavPointTest, SetLabelReusesStorageForShorterTexts) {
  NavPointObject point{ParameterMap{}};
  point.Do(kNavSetLabel, const_cast<char*>("station"));
  const char* storage = point.Label();
  point.Do(kNavSetLabel, const_cast<char*>("gate"));
  EXPECT_EQ(point.Label(), storage);
  EXPECT_STREQ(point.Label(), "gate");
  point.Do(kNavSetLabel, const_cast<char*>("gate"));
  EXPECT_EQ(point.Label(), storage);
  // "gate" fitted in the storage of "station", but nine characters do not fit in seven. The
  // address is not compared here, since an allocator may return the same one.
  point.Do(kNavSetLabel, const_cast<char*>("jump gate"));
  EXPECT_STREQ(point.Label(), "jump gate");
  point.Do(kNavSetLabel, nullptr);
  EXPECT_EQ(point.Label(), nullptr);
}

TEST_F(NavPointTest, ReceivedLabels) {
  struct Case {
    const char* before;  // null: none
    const char* received;
    const char* after;  // null: none
  };
  // An empty text received over "old" leaves an empty label, not a null one; over no label it
  // leaves null.
  const Case cases[] = {
      {nullptr, "", nullptr}, {"old", "", ""}, {nullptr, "x", "x"}, {"same", "same", "same"}, {"a", "longer", "longer"},
  };
  for (const Case& c : cases) {
    NavPointObject sender{ParameterMap{}};
    sender.SetLabel(c.received);
    sender.m_radarBlip = 9;
    sender.m_hudIcon = 2;
    sender.m_radius = 12.5f;
    NavPointObject point{ParameterMap{}};
    point.SetLabel(c.before);
    Read(point, State(sender));
    EXPECT_EQ(point.m_radarBlip, 9);
    EXPECT_EQ(point.m_hudIcon, 2);
    EXPECT_EQ(point.m_radius, 12.5f);
    if (c.after) {
      ASSERT_NE(point.Label(), nullptr);
      EXPECT_STREQ(point.Label(), c.after);
    } else {
      EXPECT_EQ(point.Label(), nullptr);
    }
  }
}

TEST_F(NavPointTest, LongLabelsArriveCutAndShortStatesKeepTheLabel) {
  NavPointObject sender{ParameterMap{}};
  const std::string longText(400, 'n');
  sender.SetLabel(longText.c_str());
  NavPointObject point{ParameterMap{}};
  const std::string state = State(sender);
  Read(point, state);
  ASSERT_NE(point.Label(), nullptr);
  EXPECT_EQ(std::strlen(point.Label()), 255u);

  NavPointObject kept{ParameterMap{}};
  kept.SetLabel("kept");
  NavPointObject unnamed{ParameterMap{}};
  uint8_t bytes[256];
  EncodeBuffer buffer(bytes, sizeof bytes);
  // The qualified call writes only the base part. Three fields follow by hand and the label is
  // left out, so the old one stays, whereas a received empty text would have cleared it.
  unnamed.WGAFObject::WriteState(&buffer);
  buffer.PutInt(1, 0), buffer.PutInt(2, 0), buffer.PutFloat(3, 20);
  buffer.FinishWrite();
  buffer.StartRead();
  kept.ReadState(&buffer);
  EXPECT_EQ(kept.m_hudIcon, 2);
  EXPECT_STREQ(kept.Label(), "kept");
}

TEST_F(NavPointTest, TheStateIsTheNetworkedStateThenBlipIconRadiusAndLabel) {
  NavPointObject point{ParameterMap{}};
  point.m_radarBlip = 11;
  point.m_hudIcon = -3;
  point.m_radius = 125.5f;
  point.SetLabel("Gate");
  // Two integers in context 0, the radius in 20, the label in 5.
  EXPECT_TRUE(WritesAsApart(point, [&](EventBuf& apart) {
    point.WGAFObject::WriteState(&apart);
    apart.PutInt(11, 0);
    // The cast keeps the bit pattern: -3 travels as 4294967293.
    apart.PutInt(static_cast<uint32_t>(-3), 0);
    apart.PutFloat(125.5f, 20);
    apart.PutString("Gate", 5);
  }));
}

}  // namespace
}  // namespace kestest
