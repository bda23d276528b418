// WAVE and raw sound files decoded whole: any file gives samples whose count
// matches its frames and channels, each within the range a sample converts
// to, or nothing; the WAVE reader's answer is one it may give.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzzsupport.h"
#include "gk/sound/sampledecode.h"
#include "gk/sound/sounddefinition.h"
#include "gk/vfs.h"

namespace {

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("soundsample: %s", what); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the definition's flags (stereo and 16-bit, from the low bits) in
// one byte, then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t flags = in.U8();
  kesfuzz::MemoryFile file("s.wav", in.Rest());

  SoundDefinition definition("fuzz", "s.wav");
  definition.SetFlags((flags & 1 ? kSoundStereo : 0) | (flags & 2 ? kSound16Bit : 0));
  const DecodedSample out = LoadSample(&definition);
  const uint64_t channels = definition.Has(kSoundStereo) ? 2 : 1;
  if (out.samples.size() != out.frames * channels) Fail("the samples do not match the frames and channels");
  if (definition.Frames() != out.frames) Fail("the definition's frames are not the decoded frames");
  for (float s : out.samples)
    if (!(std::fabs(s) <= 128.0f / 127.0f)) Fail("a sample out of range");

  VfsFile* wave = VfsOpen("s.wav", "rb", nullptr);
  if (!wave) Fail("the memory file does not open");
  WaveInfo info;
  const int64_t riff = ReadWave(wave, &info);
  if (riff < -1 || riff > 0xFFFFFFFFll) Fail("an answer ReadWave never gives");
  if (info.hasData && info.bits * info.channels && info.frames != info.data.size() * 8 / (info.bits * info.channels))
    Fail("data frames that are not its bytes");
  VfsClose(wave);
  return 0;
}
