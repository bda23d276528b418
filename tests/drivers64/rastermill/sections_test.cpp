// The section search over shader bundles, and the layout read from a
// section body, without a device.
#include <cstring>

#include "drivers64/rastermill/effect.h"
#include "drivers64/rastermill/shadersection.h"
#include "gk/vfslibfuncs.h"
#include "tests/drivers64/rastermill/bundlebytes.h"
#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {
namespace {

using rastermill::D3DEffect;
using rastermill::EffectLayout;
using rastermill::FindMarker;
using rastermill::FindShaderSection;
using rastermill::kPixelShaderMarkers;
using rastermill::kVertexShaderMarkers;
using rastermill::ShaderSection;

// Passing data() with size() keeps any NUL bytes in the bundle within the search, which a C string
// would cut short. The result is null when no vertex section is found.
std::shared_ptr<ShaderSection> FindVertex(const std::string& bundle) {
  return FindShaderSection(bundle.data(), bundle.size(), 0, kVertexShaderMarkers);
}

using SectionSearchTest = DriverTest;

TEST_F(SectionSearchTest, MarkersAreFoundOnlyWholeInsideTheData) {
  const std::string data = "xx//HLSLVS";
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  // The marker is 8 bytes and starts after "xx", so it covers bytes 2 to 9 and ends exactly with
  // the 10 bytes of data.
  EXPECT_EQ(FindMarker(bytes, data.size(), "//HLSLVS", 8), 2u);
  // The data ends inside the marker.
  EXPECT_FALSE(FindMarker(bytes, data.size() - 1, "//HLSLVS", 8));
  // The data is shorter than the marker here. A search that worked out its last start as 3 - 8 in
  // unsigned arithmetic would wrap round and run far past the data.
  EXPECT_FALSE(FindMarker(bytes, 3, "//HLSLVS", 8));
  EXPECT_FALSE(FindMarker(nullptr, 0, "//HLSLVS", 8));
}

// In each complete bundle a start marker is followed by one kind byte, the body and an end marker.
// Kind 'c' yields a section and 'x' yields none. The end is looked for before the kind matters:
// "//HLSLVSxBODY" without an end logs the failure, while the same text with its end is passed over
// silently.
TEST_F(SectionSearchTest, SectionsAreFoundByTheFirstRowWhoseStartMarkerOccurs) {
  const struct {
    const char* what;
    std::string bundle;
    const char* body;  // null: no section
    const char* logged;
  } cases[] = {
      {"compiled", "text //HLSLVScBODY//end HLSLVS more", "BODY", ""},
      {"both kinds", "//HLSLPScPS//end HLSLPS//HLSLVScVS//end HLSLVS", "VS", ""},
      {"the body ends at the first end marker", "//HLSLVScA//end HLSLVSB//end HLSLVS", "A", ""},
      {"an empty body", "//HLSLVSc//end HLSLVS", "", ""},
      {"source text", "//HLSLVSxBODY//end HLSLVS", nullptr, ""},
      {"compiled without its end", "//HLSLVScBODY", nullptr, "failed to find end of shader '//HLSLVS'\n"},
      {"source text without its end", "//HLSLVSxBODY", nullptr, "failed to find end of shader '//HLSLVS'\n"},
      {"the end marker cut off", "//HLSLVScBODY//end HLSL", nullptr, "failed to find end of shader '//HLSLVS'\n"},
      {"the start marker cut off", "//HLSLV", nullptr, ""},
      {"a start marker ending the data", "abc//HLSLVS", nullptr, "failed to find end of shader '//HLSLVS'\n"},
      {"the second row", "VertexProgramcBODYvs_4_0", "BODY", ""},
      {"the second row's end is its own", "VertexProgramcBODY//end HLSLVSvs_4_0", "BODY//end HLSLVS", ""},
      {"the first row decides", "//HLSLVSxA//end HLSLVS VertexProgramcBvs_4_0", nullptr, ""},
      {"another kind only", "//HLSLPScBODY//end HLSLPS", nullptr, ""},
      {"nothing", "", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is compared whole for each case, so messages from the case before must go first.
    // This also proves that a successful search logs nothing.
    m_log.Clear();
    const std::shared_ptr<ShaderSection> section = FindVertex(c.bundle);
    // This tests the pointer, not the text: the "an empty body" case has "" here and so expects a
    // section of length 0, while null expects no section.
    if (c.body) {
      ASSERT_TRUE(section);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(section->Body()), section->Length()), c.body);
    } else {
      EXPECT_FALSE(section);
    }
    EXPECT_EQ(m_log.Text(), c.logged);
  }
}

TEST_F(SectionSearchTest, BinaryBodiesAreCopiedWholeAndTextSearchesStopAtANul) {
  // The explicit length of 11 keeps the NULs after A and B, where the plain string constructor
  // would stop at the first one.
  const std::string body("A\0B\0DXBCxyz", 11);
  const std::string bundle = "//HLSLVSc" + body + "//end HLSLVS";
  const std::shared_ptr<ShaderSection> section = FindVertex(bundle);
  ASSERT_TRUE(section);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(section->Body()), section->Length()), body);
  // The container starts at "DXBC", after the four bytes A, NUL, B, NUL, which leaves 11 - 4 = 7
  // bytes up to the end of the body.
  EXPECT_EQ(section->Container(), section->Body() + 4);
  EXPECT_EQ(section->ContainerLength(), 7u);
  // The copy is the section's own.
  EXPECT_NE(reinterpret_cast<const char*>(section->Body()), bundle.data() + 9);

  // Source text ends at its first NUL, so an end marker after one is not
  // found.
  m_log.Clear();
  // The 22 bytes are 9 of marker and kind, the NUL, and 12 of end marker. The end marker is
  // present in the data but lies behind the NUL, so the search reports it missing.
  EXPECT_FALSE(FindVertex(std::string("//HLSLVSx\0//end HLSLVS", 22)));
  EXPECT_EQ(m_log.Text(), "failed to find end of shader '//HLSLVS'\n");

  // A pixel search reads the pixel rows only.
  const std::string pixel = "FragmentProgramcP//end HLSLPSps_4_0";
  const auto found = FindShaderSection(pixel.data(), pixel.size(), 0, kPixelShaderMarkers);
  ASSERT_TRUE(found);
  // This row ends at "ps_4_0", so the "//end HLSLPS" before it counts as body: 1 + 12 = 13 bytes.
  EXPECT_EQ(found->Length(), std::strlen("P//end HLSLPS"));
  // The body holds no "DXBC", which gives a null container of length 0 but still a section.
  EXPECT_EQ(found->Container(), nullptr);
  EXPECT_EQ(found->ContainerLength(), 0u);
}

EffectLayout Read(const std::string& body) {
  return D3DEffect::ReadLayout(TheVfslibFuncs(), reinterpret_cast<const uint8_t*>(body.data()), body.size());
}

// Five entries go in and four come out, because the second "a" is dropped and the first one's
// value 0 is kept. An entry with an empty name is kept like the others.
TEST(EffectLayoutTest, TheTableIsReadInOrderWithFirstValuesAndSixteenBitValues) {
  const EffectLayout layout =
      Read(SectionBody(96, 0, {{"a", 0}, {"b", 16}, {"a", 32}, {"big", 65544}, {"", 4}}, "DXBCcontainer"));
  ASSERT_TRUE(layout.described);
  EXPECT_EQ(layout.desc.ByteWidth, 96u);
  EXPECT_EQ(layout.desc.BindFlags, 4u);
  ASSERT_EQ(layout.parameters.size(), 4u);
  EXPECT_EQ(layout.parameters[0].name, "a");
  EXPECT_EQ(layout.parameters[0].value, 0);
  EXPECT_EQ(layout.parameters[1].name, "b");
  EXPECT_EQ(layout.parameters[2].name, "big");
  // Only the low 16 bits of a value survive: 65544 is 65536 + 8, so 8 is read.
  EXPECT_EQ(layout.parameters[2].value, 8);
  EXPECT_EQ(layout.parameters[3].name, "");
}

TEST(EffectLayoutTest, MalformedTablesStopSafely) {
  // Shorter than the description and the count: nothing at all.
  const std::string whole = SectionBody(16, 0, {}, "");
  // The description takes 24 bytes and the count 4 more, so 27 bytes is one short of the smallest
  // readable body. The whole body, with a count of zero, is still described.
  EXPECT_FALSE(Read(whole.substr(0, 27)).described);
  EXPECT_TRUE(Read(whole).described);
  EXPECT_FALSE(Read("").described);

  // A name longer than 255 bytes ends the table.
  std::string body = SectionBody(16, 0, {{"first", 0}}, "");
  // The count sits at byte 24, low byte first. Raising it to three lets two entries be appended by
  // hand, each a name length, the name's bytes and a value.
  body.replace(24, 4, std::string("\3\0\0\0", 4));  // three entries
  PutWord(body, 300);
  body += std::string(300, 'n');
  PutWord(body, 4);
  // This last entry is well formed on purpose: it must not be read either, which shows that the
  // over-long name stops the table and is not merely skipped.
  PutWord(body, 1);
  body += "x";
  PutWord(body, 8);
  EffectLayout layout = Read(body);
  ASSERT_EQ(layout.parameters.size(), 1u);
  EXPECT_EQ(layout.parameters[0].name, "first");

  // A name of exactly 255 bytes is read.
  layout = Read(SectionBody(16, 0, {{std::string(255, 'q'), 12}}, "DXBC"));
  ASSERT_EQ(layout.parameters.size(), 1u);
  EXPECT_EQ(layout.parameters[0].name.size(), 255u);
  EXPECT_EQ(layout.parameters[0].value, 12);

  // A count far beyond the data ends with the data.
  body = SectionBody(16, 0, {{"p", 4}}, "");
  // The count now has all its bits set, but only one entry follows. The entry that is there must
  // be kept and none made up after it.
  body.replace(24, 4, std::string("\xff\xff\xff\xff", 4));
  layout = Read(body);
  ASSERT_EQ(layout.parameters.size(), 1u);
  EXPECT_EQ(layout.parameters[0].value, 4);

  // A name running past the end of the data.
  body = SectionBody(16, 0, {}, "");
  body.replace(24, 4, std::string("\1\0\0\0", 4));
  // The name claims 200 bytes and only 5 follow. The entry is kept with those 5 bytes as its name;
  // no value follows it, so the value is not checked.
  PutWord(body, 200);
  body += "short";
  layout = Read(body);
  ASSERT_EQ(layout.parameters.size(), 1u);
  EXPECT_EQ(layout.parameters[0].name, "short");

  // Without the host's file service nothing is read.
  const std::string good = SectionBody(16, 0, {{"p", 4}}, "");
  // The body is well formed, so the null service alone is the reason for the empty layout.
  EXPECT_FALSE(D3DEffect::ReadLayout(nullptr, reinterpret_cast<const uint8_t*>(good.data()), good.size()).described);
}

}  // namespace
}  // namespace rmtest
