// The wave-format record: its layout, the sub-format identifiers as they
// are logged, and which records the audio output can play.
#include "platform/audio/waveformat.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>

namespace {

using namespace sndapi;

TEST(WaveFormat, TheExtensibleRecordIsLaidOutAsPluginsCopyAndLogIt) {
  // The offsets hold only while the records are packed: cbSize at 16 ends the base record at 18,
  // the two bytes of Samples follow, and the mask lands at 20. With the base padded to 20 bytes,
  // the mask and SubFormat would both move.
  EXPECT_EQ(offsetof(WAVEFORMATEX, nSamplesPerSec), 4u);
  EXPECT_EQ(offsetof(WAVEFORMATEX, cbSize), 16u);
  EXPECT_EQ(offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask), 20u);
  EXPECT_EQ(offsetof(WAVEFORMATEXTENSIBLE, SubFormat), 24u);
  EXPECT_EQ(GuidText(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), "00000003-0000-0010-8000-00AA00389B71");
  EXPECT_EQ(GuidText(KSDATAFORMAT_SUBTYPE_PCM), "00000001-0000-0010-8000-00AA00389B71");

  // Two channels of 4-byte floats make a block of 8 bytes, and 8 * 44100 gives 352800 bytes a
  // second. cbSize is 22 because 2 bytes of Samples, 4 of mask and 16 of sub-format follow the
  // base record.
  const WAVEFORMATEXTENSIBLE f = ExtensibleFormat(true, 2, 44100);
  EXPECT_EQ(f.Format.wFormatTag, 0xFFFE);
  EXPECT_EQ(f.Format.nChannels, 2);
  EXPECT_EQ(f.Format.nSamplesPerSec, 44100u);
  EXPECT_EQ(f.Format.nAvgBytesPerSec, 352800u);
  EXPECT_EQ(f.Format.nBlockAlign, 8);
  EXPECT_EQ(f.Format.wBitsPerSample, 32);
  EXPECT_EQ(f.Format.cbSize, 22);
  EXPECT_EQ(f.Samples.wValidBitsPerSample, 32);
  EXPECT_EQ(f.dwChannelMask, 3u);
  EXPECT_EQ(f.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
  // The bytes on the wire: tag, channels, rate in little-endian order.
  const uint8_t head[8] = {0xFE, 0xFF, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00};
  // 44100 is 0xAC44, hence 44 AC 00 00.
  EXPECT_EQ(std::memcmp(&f, head, sizeof(head)), 0);

  const WAVEFORMATEX pcm = PlainFormat(false, 1, 22050);
  EXPECT_EQ(pcm.wFormatTag, 1);
  EXPECT_EQ(pcm.nBlockAlign, 2);
  EXPECT_EQ(pcm.nAvgBytesPerSec, 44100u);
  EXPECT_EQ(pcm.cbSize, 0);
}

TEST(WaveFormat, OnlySixteenBitPcmAndFloatAreDescribed) {
  WAVEFORMATEXTENSIBLE unknownSub = ExtensibleFormat(true, 2, 48000);
  // Only the first field changes, so the rest of the identifier still matches the known ones.
  unknownSub.SubFormat.Data1 = 0x55;
  WAVEFORMATEXTENSIBLE shortExtra = ExtensibleFormat(false, 2, 48000);
  // The tag still says extensible, but no extension is claimed behind it, so the sub-format can't
  // be relied on.
  shortExtra.Format.cbSize = 0;
  WAVEFORMATEXTENSIBLE validBits = ExtensibleFormat(false, 2, 48000);
  validBits.Samples.wValidBitsPerSample = 12;
  WAVEFORMATEX wrongAlign = PlainFormat(false, 2, 44100);
  // Two channels of 16 bits need 4 bytes a block.
  wrongAlign.nBlockAlign = 3;
  WAVEFORMATEX bits24 = PlainFormat(false, 2, 44100, 24);
  WAVEFORMATEX noChannels = PlainFormat(true, 0, 44100);
  WAVEFORMATEX plainFloat = PlainFormat(true, 1, 8000);
  WAVEFORMATEX plainPcm = PlainFormat(false, 2, 44100);
  WAVEFORMATEXTENSIBLE extFloat = ExtensibleFormat(true, 2, 48000);
  WAVEFORMATEXTENSIBLE extPcm = ExtensibleFormat(false, 6, 96000);
  // Each entry pairs by index with the one in want, so the two lists must keep the same order and
  // length. Extensible records go in by their Format member; the tag and cbSize there tell that
  // more follows.
  const std::pair<const char*, const WAVEFORMATEX*> accepted[] = {
      {"plain float", &plainFloat}, {"plain pcm", &plainPcm}, {"extensible float", &extFloat.Format},
      {"extensible pcm", &extPcm.Format}};
  const std::tuple<bool, uint32_t, uint32_t> want[] = {{true, 1, 8000}, {false, 2, 44100}, {true, 2, 48000}, {false, 6, 96000}};
  for (size_t i = 0; i < std::size(accepted); ++i) {
    SampleLayout layout;
    ASSERT_TRUE(DescribeFormat(accepted[i].second, &layout)) << accepted[i].first;
    EXPECT_EQ(layout.isFloat, std::get<0>(want[i])) << accepted[i].first;
    EXPECT_EQ(layout.channels, std::get<1>(want[i])) << accepted[i].first;
    EXPECT_EQ(layout.rate, std::get<2>(want[i])) << accepted[i].first;
  }
  const std::pair<const char*, const WAVEFORMATEX*> refused[] = {
      {"unknown sub-format", &unknownSub.Format}, {"extra size too small", &shortExtra.Format},
      {"valid bits", &validBits.Format},          {"block align", &wrongAlign},
      {"24-bit", &bits24},                        {"no channels", &noChannels},
      {"null", nullptr}};
  for (const auto& [name, format] : refused) {
    SampleLayout layout;
    EXPECT_FALSE(DescribeFormat(format, &layout)) << name;
  }
}

}  // namespace
