#include "gk/sound/sampledecode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "gk/gamelog.h"
#include "gk/sound/oggfile.h"
#include "gk/sound/sounddefinition.h"
#include "gk/vfs.h"

namespace {

// Message 46: "%s: Couldn't open %s (%s)\n".
constexpr uint32_t kCouldNotOpen = 46;

// The fastest rate the length of a stream decoded whole is measured at.
constexpr double kMaxCountedRate = 48000.0;

// The frame index of a playing sound is 32-bit.
constexpr uint64_t kMaxFrames = 0xFFFFFFFFu;

// The file closed when it goes out of scope.
struct FileCloser {
  void operator()(VfsFile* file) const { VfsClose(file); }
};
using FilePtr = std::unique_ptr<VfsFile, FileCloser>;

FilePtr OpenSoundFile(const SoundDefinition* definition, const char* caller) {
  const char* name = definition->File();
  VfsFile* file = name ? VfsOpen(name, "rb", nullptr) : nullptr;
  if (!file) {
    LogMessage(g_game_log, kCouldNotOpen, caller, name ? LogName(name).c_str() : "(null)",
               LogName(definition->Name()).c_str());
  }
  return FilePtr(file);
}

uint32_t LE16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t LE32(const uint8_t* p) { return LE16(p) | LE16(p + 2) << 16; }

bool ReadExactly(VfsFile* file, void* buffer, size_t size) { return VfsRead(buffer, size, file) == size; }

// The bytes between the position and the end of the file.
uint64_t BytesLeft(VfsFile* file) {
  const int64_t size = VfsSize(file);
  const int64_t at = VfsTell(file);
  return size > at && at >= 0 ? static_cast<uint64_t>(size - at) : 0;
}

void Skip(VfsFile* file, uint64_t bytes) {
  if (bytes) VfsSeek(file, static_cast<int64_t>(bytes), SEEK_CUR);
}

// One chunk: 1 read, 0 when its header is cut, -1 when a format chunk is not
// PCM. Adds the bytes the chunk took to consumed.
int ReadWaveChunk(VfsFile* file, WaveInfo* info, uint64_t* consumed) {
  uint8_t header[8];
  if (!ReadExactly(file, header, sizeof header)) return 0;
  const uint32_t declared = LE32(header + 4);
  // A size past the end of the file is what the file holds.
  const uint64_t size = std::min<uint64_t>(declared, BytesLeft(file));
  *consumed += 8 + static_cast<uint64_t>(declared);
  if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16) {
    uint8_t format[16];
    if (!ReadExactly(file, format, sizeof format)) return 0;
    if (LE16(format) != 1) return -1;
    info->channels = LE16(format + 2);
    info->rate = LE32(format + 4);
    info->bits = LE16(format + 14);
    info->hasData = false;
    info->data.clear();
    info->frames = 0;
    Skip(file, size - 16);
  } else if (std::memcmp(header, "data", 4) == 0) {
    const uint64_t sampleBits = static_cast<uint64_t>(info->bits) * info->channels;
    if (sampleBits == 0) {
      // Data before any usable format: nothing can be made of it.
      Skip(file, size);
      return 1;
    }
    info->data.resize(size);
    const size_t got = size ? VfsRead(info->data.data(), size, file) : 0;
    info->data.resize(got);
    info->hasData = true;
    info->frames = static_cast<uint64_t>(got) * 8 / sampleBits;
  } else {
    Skip(file, size);
  }
  return 1;
}

// An announced length beyond what a sound decoded whole may have: ten
// minutes of its rate, a rate above 48 kHz counting as 48 kHz (what a small
// file may claim is then at most 28.8 million frames), and never past the
// 32-bit frame index.
bool TooLong(uint64_t frames, double rate) {
  if (frames > kMaxFrames) return true;
  return static_cast<double>(frames) > kMaxDecodedSeconds * std::min(rate > 0 ? rate : 44100.0, kMaxCountedRate);
}

void LogTooLong(const char* caller, const SoundDefinition* definition, uint64_t frames) {
  LogPrintf(g_game_log, "%s: %s (%s) is too long to decode: %llu frames\n", caller,
            LogName(definition->File()).c_str(), LogName(definition->Name()).c_str(),
            static_cast<unsigned long long>(frames));
}

DecodedSample DecodeWave(SoundDefinition* definition, const WaveInfo& info) {
  DecodedSample out;
  if (!info.hasData) return out;
  if (info.channels != 1 && info.channels != 2) {
    LogPrintf(g_game_log, "load_sample: %s (%s) has %u channels; only mono and stereo play\n",
              LogName(definition->File()).c_str(), LogName(definition->Name()).c_str(), info.channels);
    out.saidWhy = true;
    return out;
  }
  if (info.bits == 16) definition->SetFlag(kSound16Bit, true);
  if (info.bits == 8) definition->SetFlag(kSound16Bit, false);
  definition->SetFlag(kSoundStereo, info.channels == 2);
  if (definition->Rate() == 0.0f) definition->SetRate(static_cast<float>(info.rate));
  // The frames are what the file holds; only the frame index bounds them.
  if (info.frames > kMaxFrames) {
    LogTooLong("load_sample", definition, info.frames);
    out.saidWhy = true;
    return out;
  }
  if (info.frames == 0) return out;
  const size_t count = static_cast<size_t>(info.frames) * info.channels;
  out.samples.assign(count, 0.0f);
  const uint8_t* data = info.data.data();
  if (info.bits == 16) {
    const size_t have = std::min(count, info.data.size() / 2);
    for (size_t i = 0; i < have; ++i)
      out.samples[i] = static_cast<float>(static_cast<int16_t>(LE16(data + 2 * i))) / 32767.0f;
  } else {
    // Any other width reads as unsigned 8-bit; a narrower one claims more
    // frames than it has bytes, and the rest stays silent.
    const size_t have = std::min(count, info.data.size());
    for (size_t i = 0; i < have; ++i) out.samples[i] = (static_cast<float>(data[i]) - 128.0f) / 127.0f;
  }
  out.frames = info.frames;
  return out;
}

}  // namespace

int64_t ReadWave(VfsFile* file, WaveInfo* info) {
  uint8_t riff[12];
  if (!ReadExactly(file, riff, 8)) return 0;
  if (std::memcmp(riff, "RIFF", 4) != 0) return -1;
  if (!ReadExactly(file, riff + 8, 4) || std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
  const uint32_t riffSize = LE32(riff + 4);
  // "WAVE" counts towards the RIFF size; every chunk takes at least eight
  // bytes of the file, so the loop ends with the file.
  uint64_t consumed = 4;
  while (consumed < riffSize) {
    const int read = ReadWaveChunk(file, info, &consumed);
    if (read <= 0) return read;
  }
  return riffSize;
}

DecodedSample LoadSampleOgg(SoundDefinition* definition, bool* isOgg) {
  DecodedSample out;
  if (isOgg) *isOgg = false;
  FilePtr file = OpenSoundFile(definition, "load_sample_ogg");
  if (!file) return out;
  OggFile ogg;
  if (!ogg.Open(file.release())) {
    if (!ogg.Refusal().empty()) {
      // An Ogg Vorbis stream after all: silent, not read as raw bytes.
      if (isOgg) *isOgg = true;
      LogRefusedOgg("load_sample_ogg", definition->File(), definition->Name(), ogg.Refusal());
      out.saidWhy = true;
      return out;
    }
    std::fputs("Input does not appear to be an Ogg bitstream.\n", stderr);
    return out;
  }
  if (isOgg) *isOgg = true;
  const bool stereo = ogg.Channels() == 2;
  definition->SetFlag(kSoundStereo, stereo);
  definition->SetFlag(kSound16Bit, true);
  if (definition->Rate() == 0.0f) definition->SetRate(static_cast<float>(ogg.Rate()));
  const int64_t total = ogg.TotalFrames();
  if (total <= 0) return out;
  const auto frames = static_cast<uint64_t>(total);
  // The length is what the stream announces, which a small file can
  // overstate without bound.
  if (TooLong(frames, ogg.Rate())) {
    LogTooLong("load_sample_ogg", definition, frames);
    out.saidWhy = true;
    return out;
  }
  const size_t channels = stereo ? 2 : 1;
  // The array grows with what is decoded, the announced length only its
  // cap: a few kilobytes of file may announce minutes. The sound ends where
  // the decoding does.
  uint64_t done = 0;
  while (done < frames) {
    float** pcm = nullptr;
    int32_t linkChannels = 0;
    const auto want = static_cast<int32_t>(std::min<uint64_t>(frames - done, 4096));
    const long got = ogg.Read(&pcm, want, &linkChannels);
    if (got <= 0) break;
    out.samples.resize(static_cast<size_t>(done + static_cast<uint64_t>(got)) * channels);
    float* to = out.samples.data() + done * channels;
    for (long i = 0; i < got; ++i) {
      to[i * static_cast<long>(channels)] = pcm[0][i];
      if (stereo) to[i * 2 + 1] = pcm[linkChannels > 1 ? 1 : 0][i];
    }
    done += static_cast<uint64_t>(got);
  }
  out.samples.shrink_to_fit();
  out.frames = done;
  return out;
}

DecodedSample LoadSampleRaw(SoundDefinition* definition) {
  DecodedSample out;
  FilePtr file = OpenSoundFile(definition, "load_sample_raw");
  if (!file) return out;
  const int64_t size = VfsSize(file.get());
  const size_t width = definition->Has(kSound16Bit) ? 2 : 1;
  const size_t channels = definition->Has(kSoundStereo) ? 2 : 1;
  const uint64_t frames = size > 0 ? static_cast<uint64_t>(size) / width / channels : 0;
  if (frames > kMaxFrames) {
    LogTooLong("load_sample_raw", definition, frames);
    out.saidWhy = true;
    return out;
  }
  if (frames == 0) return out;
  const size_t count = static_cast<size_t>(frames) * channels;
  out.samples.assign(count, 0.0f);
  // Blocks of 1024 bytes; a sample cut by a short read is finished by the
  // next one. Only whole frames are converted.
  uint8_t block[1024];
  size_t carried = 0;
  size_t done = 0;
  while (done < count) {
    const size_t got = VfsRead(block + carried, sizeof block - carried, file.get());
    if (got == 0) break;
    const size_t have = carried + got;
    size_t at = 0;
    for (; done < count && at + width <= have; at += width, ++done) {
      out.samples[done] = width == 2 ? static_cast<float>(static_cast<int16_t>(LE16(block + at))) / 32767.0f
                                     : static_cast<float>(static_cast<int8_t>(block[at])) / 127.0f;
    }
    carried = have - at;
    std::memmove(block, block + at, carried);
  }
  out.frames = frames;
  return out;
}

DecodedSample LoadSample(SoundDefinition* definition) {
  definition->SetFrames(0);
  DecodedSample out;
  const char* name = definition->File();
  if (!name) return out;
  // A real Ogg Vorbis stream that gave nothing (refused as too long, or of
  // no known length) stays silent rather than being read as raw bytes.
  bool isOgg = false;
  if (std::strstr(name, ".ogg")) out = LoadSampleOgg(definition, &isOgg);
  if (out.samples.empty() && !isOgg) {
    FilePtr file = OpenSoundFile(definition, "load_sample");
    if (!file) return out;
    WaveInfo info;
    if (ReadWave(file.get(), &info) == -1) {
      file.reset();
      out = LoadSampleRaw(definition);
    } else {
      out = DecodeWave(definition, info);
    }
  }
  if (out.samples.empty()) {
    out.frames = 0;
    // A file that opened but holds nothing playable (cut short, empty, of
    // a format read as silence) is said where a modder looks, not only on
    // standard error.
    if (!out.saidWhy) {
      LogPrintf(g_game_log, "load_sample: %s (%s) holds no sound that plays\n", LogName(name).c_str(),
                LogName(definition->Name()).c_str());
      out.saidWhy = true;
    }
  }
  definition->SetFrames(out.frames);
  return out;
}
