// Ogg Vorbis streams, decoded whole and streamed through a source's mix: any
// stream decodes to the frames it holds (at most those it announces) or to
// nothing, and streams (looping or not, in calls of 4096 frames) only ever
// write the frames they report.
// The reader drops a page whose checksum fails before any decoding, so the
// mutator writes every complete page's checksum anew after most mutations:
// the decoder then sees what changed inside the pages, and some mutants
// still carry a page the checksum refuses.
#include <ogg/ogg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/vorbisleak.h"
#include "gk/sound/oggvorbissoundsource.h"
#include "gk/sound/sampledecode.h"
#include "gk/sound/sounddefinition.h"

namespace {

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("oggstream: %s", what); }

constexpr int32_t kBlock = 4096;
constexpr float kGuard = 12345.0f;
// The mode byte, the loop start and the length before the stream.
constexpr size_t kHeader = 5;
// One mutant in this many keeps the checksums the mutation left.
constexpr unsigned kUnfixed = 8;

// An Ogg page: "OggS", version, flags, granule position (8), serial
// number (4), sequence number (4), checksum (4), the segment count at 26,
// the segment sizes, then the segments.
constexpr size_t kPageHeader = 27;
constexpr size_t kSegmentsAt = 26;

// Writes the checksum of every complete page found in the stream, from
// each capture pattern to the end of its segments.
void FixPageChecksums(uint8_t* stream, size_t size) {
  size_t at = 0;
  while (at + kPageHeader <= size) {
    if (std::memcmp(stream + at, "OggS", 4) != 0) {
      ++at;
      continue;
    }
    const size_t segments = stream[at + kSegmentsAt];
    const size_t headerLength = kPageHeader + segments;
    if (at + headerLength > size) return;
    size_t length = headerLength;
    for (size_t i = 0; i < segments; ++i) length += stream[at + kPageHeader + i];
    if (at + length > size) return;
    ogg_page page{};
    page.header = stream + at;
    page.header_len = static_cast<long>(headerLength);
    page.body = stream + at + headerLength;
    page.body_len = static_cast<long>(length - headerLength);
    ogg_page_checksum_set(&page);
    at += length;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  size = LLVMFuzzerMutate(data, size, maxSize);
  if (seed % kUnfixed != 0 && size > kHeader) FixPageChecksums(data + kHeader, size - kHeader);
  return size;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: a mode byte (bit 0 loop, bit 1 overwrite, bit 2 a length in
// frames), a 16-bit loop start, a 16-bit length, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t mode = in.U8();
  const uint16_t loopStart = in.U16();
  const uint16_t length = in.U16();
  kesfuzz::MemoryFile file("s.ogg", in.Rest());

  SoundDefinition whole("whole", "s.ogg");
  const DecodedSample decoded = LoadSample(&whole);
  const uint64_t channels = whole.Has(kSoundStereo) ? 2 : 1;
  if (decoded.samples.size() != decoded.frames * channels) Fail("decoded samples do not match the frames");

  SoundDefinition streamed("streamed", "s.ogg");
  streamed.SetFlags(kSoundStream | (mode & 1 ? kSoundLoop : 0));
  streamed.SetLoopStart(loopStart);
  GKOggVorbisSoundSource prototype(&streamed);
  std::unique_ptr<GKSoundSource> source(prototype.Clone());
  source->SetParam(kSoundState, 1);
  if (mode & 4) source->SetParam(kSoundLengthFrames, length);
  // Two samples a frame plus a guard sample at the end.
  std::vector<float> buffer(2 * kBlock + 1);
  const int32_t mixMode = mode & 2 ? kMixOverwrite : kMixAdd;
  for (int call = 0; call < 24; ++call) {
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    buffer.back() = kGuard;
    const int32_t got = source->Mix(nullptr, buffer.data(), 2, 6, mixMode, 0, kBlock, 1.0f);
    if (buffer.back() != kGuard) Fail("a mix wrote past its frames");
    if (got > kBlock || got < -1) Fail("a mix reported frames it was not asked for");
    for (int32_t i = 2 * std::max(got, 0); i < 2 * kBlock; ++i)
      if (buffer[i] != 0.0f) Fail("a mix wrote frames it did not report");
    if (got < kBlock) break;
  }
  return 0;
}
