// Finding and checking a link's Vorbis headers in the pages of a file:
// streams after bytes of something else or beside other streams, headers cut
// short, missing or made wrong.
#include "gk/sound/vorbislink.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <string>
#include <vector>

#include "gk/sound/sampledecode.h"
#include "gk/vfs.h"
#include "tests/gk/sound/soundfixture.h"

namespace {

using soundtest::Definition;
using soundtest::Ogg;

// The pages of a stream, each whole.
std::vector<std::string> Pages(const std::string& bytes) {
  std::vector<std::string> pages;
  for (size_t at = 0; at + 27 <= bytes.size();) {
    const size_t segments = static_cast<uint8_t>(bytes[at + 26]);
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments; ++i) size += static_cast<uint8_t>(bytes[at + 27 + i]);
    pages.push_back(bytes.substr(at, size));
    at += size;
  }
  return pages;
}

// The first page of another kind of stream: one packet that is not Vorbis.
std::string OtherStreamsFirstPage(int serial) {
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);
  std::string text("\x80other", 6);
  ogg_packet packet{};
  packet.packet = reinterpret_cast<unsigned char*>(text.data());
  packet.bytes = static_cast<long>(text.size());
  packet.b_o_s = 1;
  ogg_stream_packetin(&stream, &packet);
  ogg_page page;
  std::string out;
  while (ogg_stream_flush(&stream, &page)) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
  }
  ogg_stream_clear(&stream);
  return out;
}

class VorbisLink : public soundtest::SoundTest {
 protected:
  VorbisLinkCheck Check(const std::string& bytes, bool atStart = false) {
    AddFile("link.ogg", bytes);
    VfsFile* file = VfsOpen("link.ogg", "rb", nullptr);
    EXPECT_NE(file, nullptr);
    VorbisLinkCheck check = CheckVorbisLink(file, atStart);
    VfsClose(file);
    VfsRemoveFile("link.ogg");
    return check;
  }
};

TEST_F(VorbisLink, AStreamAfterOtherBytesOrBesideAnotherStreamIsFoundAndDecodes) {
  const std::string& plain = Ogg(5000, 2);
  const std::string junk(1000, 'j');
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"plain", plain},
      {"after other bytes", junk + plain},
      {"beside another stream", OtherStreamsFirstPage(7) + plain},
  };
  for (const Case& c : cases) {
    const VorbisLinkCheck check = Check(c.bytes);
    EXPECT_EQ(check.result, VorbisLinkCheck::kSound) << c.what << ": " << check.why;
    EXPECT_EQ(check.serial, 0x4B45) << c.what;
    AddFile("whole.ogg", c.bytes);
    auto d = Definition("whole.ogg");
    EXPECT_EQ(LoadSample(d.get()).frames, 5000u) << c.what;
    VfsRemoveFile("whole.ogg");
  }
  // A later link of a chained file begins right where the one before ends.
  EXPECT_EQ(Check(junk + plain, true).result, VorbisLinkCheck::kNotVorbis);
  // Something else is not searched through for a page.
  EXPECT_EQ(Check(std::string(70000, 'j') + plain).result, VorbisLinkCheck::kNotVorbis);
  EXPECT_EQ(Check("").result, VorbisLinkCheck::kNotVorbis);
  EXPECT_EQ(Check(OtherStreamsFirstPage(7)).result, VorbisLinkCheck::kNotVorbis);
}

TEST_F(VorbisLink, HeadersCutMissingOrDoubledAreBroken) {
  const std::vector<std::string> pages = Pages(Ogg(5000, 2));
  ASSERT_GE(pages.size(), 3u);
  const std::string& first = pages[0];
  const std::string& headers = pages[1];
  std::string audio;
  for (size_t i = 2; i < pages.size(); ++i) audio += pages[i];
  struct Case {
    const char* what;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"cut in the setup header", first + headers.substr(0, headers.size() / 2), "its headers end with the file"},
      {"no header page", first + audio, "a page of its headers is missing"},
      {"begun twice", first + first + headers + audio, "two of its streams begin with one serial number"},
  };
  for (const Case& c : cases) {
    const VorbisLinkCheck check = Check(c.bytes);
    EXPECT_EQ(check.result, VorbisLinkCheck::kBroken) << c.what;
    EXPECT_EQ(check.serial, 0x4B45) << c.what;
    EXPECT_EQ(check.why, c.why) << c.what;
  }
}

}  // namespace
