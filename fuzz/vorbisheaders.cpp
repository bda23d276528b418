// Vorbis header and audio packets framed into an Ogg stream whose pages are
// sound (checksums included), so that every mutation reaches the header
// check rather than the page layer: decoded whole and streamed, a stream
// decodes to the frames it reports or is refused. A setup header the check
// lets through is one the decoder library can build its decoder from: the
// library decodes on with books it could not build, and divides by zero.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/vorbisleak.h"
#include "gk/sound/oggvorbissoundsource.h"
#include "gk/sound/sampledecode.h"
#include "gk/sound/sounddefinition.h"
#include "gk/sound/vorbissetup.h"

namespace {

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("vorbisheaders: %s", what); }

constexpr int32_t kBlock = 4096;
// The audio packets' granule positions step by this many frames.
constexpr int64_t kFramesPerPacket = 512;

unsigned char* Data(std::string_view bytes) {
  return const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(bytes.data()));
}

class OggStream {
 public:
  explicit OggStream(int serial) { ogg_stream_init(&m_state, serial); }
  ~OggStream() { ogg_stream_clear(&m_state); }
  OggStream(const OggStream&) = delete;
  OggStream& operator=(const OggStream&) = delete;

  void Put(std::string_view bytes, int64_t number, int64_t granule, bool last) {
    ogg_packet packet{};
    packet.packet = Data(bytes);
    packet.bytes = static_cast<long>(bytes.size());
    packet.b_o_s = number == 0;
    packet.e_o_s = last;
    packet.granulepos = granule;
    packet.packetno = number;
    ogg_stream_packetin(&m_state, &packet);
  }
  // Pages made so far; all of them when flushing.
  void Pages(std::string& out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&m_state, &page) : ogg_stream_pageout(&m_state, &page)) {
      out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
      out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }
  }

 private:
  ogg_stream_state m_state{};
};

std::string Identification(uint8_t channels, uint8_t blocks) {
  std::string id("\x01vorbis\0\0\0\0", 11);
  id += static_cast<char>(channels);
  id += std::string("\x44\xac\0\0", 4);  // 44100 Hz
  id += std::string(12, '\0');           // no bit rates
  id += static_cast<char>(blocks);
  id += '\x01';
  return id;
}

const std::string kComment("\x03vorbis\0\0\0\0\0\0\0\0\x01", 16);

// Whether the decoder library builds a decoder from the headers it takes.
void CheckTheLibraryBuildsWhatTheCheckTakes(const std::string& id, std::string_view setup) {
  int32_t channels = 0;
  if (!CheckVorbisIdentification(Data(id), id.size(), &channels).empty()) return;
  if (!CheckVorbisSetup(Data(setup), setup.size(), channels).empty()) return;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  const std::string_view headers[3] = {id, kComment, setup};
  int taken = 0;
  for (int i = 0; i < 3 && taken == 0; ++i) {
    ogg_packet packet{};
    packet.packet = Data(headers[i]);
    packet.bytes = static_cast<long>(headers[i].size());
    packet.b_o_s = i == 0;
    packet.packetno = i;
    taken = vorbis_synthesis_headerin(&info, &comment, &packet);
  }
  if (taken == 0) {
    vorbis_dsp_state decoder;
    if (vorbis_synthesis_init(&decoder, &info) != 0) Fail("the check took a setup the library cannot build");
    vorbis_dsp_clear(&decoder);
  }
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the channel count, the block sizes' byte of the identification
// header, the setup header behind a 16-bit length, then audio packets each
// behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t channels = in.U8();
  const uint8_t blocks = in.U8();
  const std::string_view setup = in.Piece();
  const std::string id = Identification(channels, blocks);
  CheckTheLibraryBuildsWhatTheCheckTakes(id, setup);

  std::string file;
  {
    OggStream stream(0x4B45);
    stream.Put(id, 0, 0, false);
    stream.Pages(file, true);
    stream.Put(kComment, 1, 0, false);
    stream.Put(setup, 2, 0, false);
    stream.Pages(file, true);
    int64_t number = 3;
    while (!in.Empty()) {
      const std::string_view packet = in.Piece();
      stream.Put(packet, number, (number - 2) * kFramesPerPacket, in.Empty());
      ++number;
      stream.Pages(file, false);
    }
    stream.Pages(file, true);
  }
  kesfuzz::MemoryFile memory("s.ogg", file);

  SoundDefinition whole("whole", "s.ogg");
  const DecodedSample decoded = LoadSample(&whole);
  const uint64_t wholeChannels = whole.Has(kSoundStereo) ? 2 : 1;
  if (decoded.samples.size() != decoded.frames * wholeChannels) Fail("decoded samples do not match the frames");

  SoundDefinition streamed("streamed", "s.ogg");
  streamed.SetFlags(kSoundStream);
  GKOggVorbisSoundSource prototype(&streamed);
  std::unique_ptr<GKSoundSource> source(prototype.Clone());
  source->SetParam(kSoundState, 1);
  std::vector<float> buffer(2 * kBlock);
  for (int call = 0; call < 8; ++call) {
    const int32_t got = source->Mix(nullptr, buffer.data(), 2, 6, kMixOverwrite, 0, kBlock, 1.0f);
    if (got > kBlock || got < -1) Fail("a mix reported frames it was not asked for");
    if (got < kBlock) break;
  }
  return 0;
}
