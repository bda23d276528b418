/*
 * Plays an Ogg Vorbis file as a stream, decoding a piece at each mixer call instead of holding the
 * whole sound in memory. Opening checks the file, takes over a decoder and writes the stream's
 * rate, format and length back into the shared definition. Parameter calls don't touch the
 * decoder: they store volume, rate, state and fade in relaxed atomics, which the mix reads once at
 * its start. A stop therefore leaves a rewind request, and the next mix carries it out. After its
 * loop the mix writes back position and fade only where no parameter call changed them meanwhile.
 */
#include "gk/sound/oggvorbissoundsource.h"

#include <algorithm>

#include "gk/sound/oggfile.h"
#include "gk/sound/sounddefinition.h"
#include "gk/vfs.h"

namespace {

// Gaps the decoder may report one after another, with no frame between,
// before the stream counts as failed: a damaged stretch of a few pages is
// skipped, a stream of nothing but gaps is not read for ever.
constexpr int32_t kMaxGapsInARow = 64;

void Clear(float* from, float* to) {
  if (to > from) std::fill(from, to, 0.0f);
}

}  // namespace

// Registers with the definition, which the destructor undoes. No file is opened yet: until Open
// succeeds a play request is ignored and Mix answers -1.
GKOggVorbisSoundSource::GKOggVorbisSoundSource(SoundDefinition* definition) : m_definition(definition) {
  if (definition) definition->AddUser(this);
  RelaxedStore(m_rate, definition ? definition->Rate() : 0.0f);
  RelaxedStore(m_biasdist, definition ? definition->m_biasdist : kDefaultBiasDist);
}

GKOggVorbisSoundSource::~GKOggVorbisSoundSource() {
  if (m_definition) m_definition->RemoveUser(this);
}

// Once the pointer is null the destructor no longer calls RemoveUser, and name, flags and frame
// count read as absent.
void GKOggVorbisSoundSource::ForgetDefinition() {
  Rest();
  m_definition = nullptr;
}

bool GKOggVorbisSoundSource::Open() {
  // Closed first, so that each early return below leaves a source without a decoder that cannot be
  // played.
  m_opened = false;
  m_decoder.reset();
  const char* name = m_definition ? m_definition->File() : nullptr;
  VfsFile* file = name ? VfsOpen(name, "rb", nullptr) : nullptr;
  if (!file) return false;
  auto decoder = std::make_unique<OggFile>();
  // The decoder owns the file from this call on and closes it on refusal too, so there is no
  // VfsClose here.
  if (!decoder->Open(file)) {
    if (!decoder->Refusal().empty()) LogRefusedOgg("ogg_stream_open", name, m_definition->Name(), decoder->Refusal());
    return false;
  }
  m_opened = true;
  m_definition->SetFlag(kSoundStereo, decoder->Channels() == 2);
  m_definition->SetFlag(kSound16Bit, true);
  const auto rate = static_cast<float>(decoder->Rate());
  m_definition->SetRate(rate);
  RelaxedStore(m_rate, rate);
  RelaxedStore(m_position, int64_t{0});
  const int64_t total = decoder->TotalFrames();
  RelaxedStore(m_length, total >= 0 ? total : kUnknownStreamLength);
  // The definition's count is unsigned: a negative, unknown total goes in as 0.
  m_definition->SetFrames(total > 0 ? static_cast<uint64_t>(total) : 0);
  m_decoder = std::move(decoder);
  return true;
}

// The copy shares the definition but has its own decoder and starts at the beginning; volume, pan
// and fade are not carried over. If its file does not open it is still returned, and its Mix
// answers -1.
GKSoundSource* GKOggVorbisSoundSource::Clone() {
  auto* clone = new GKOggVorbisSoundSource(m_definition);
  clone->Open();
  return clone;
}

void GKOggVorbisSoundSource::UpdateGains() {
  const SoundGains gains = GainsOf(RelaxedLoad(m_volume), RelaxedLoad(m_pan));
  RelaxedStore(m_leftGain, gains.left);
  RelaxedStore(m_rightGain, gains.right);
}

// Leaves the decoder where it is, so it may be called while a mix is decoding. A caller that wants
// the next play to start from the beginning must also seek or set m_rewind.
void GKOggVorbisSoundSource::Rest() {
  RelaxedStore(m_state, 0);
  RelaxedStore(m_position, int64_t{0});
  RelaxedStore(m_fade, 0.0f);
}

void GKOggVorbisSoundSource::Rewind() {
  // Taking and clearing the request in one step keeps a stop that arrives just afterwards for the
  // next mix.
  if (!m_rewind.exchange(false, std::memory_order_relaxed)) return;
  if (m_decoder) m_decoder->Seek(0);
  RelaxedStore(m_position, int64_t{0});
}

void GKOggVorbisSoundSource::SetParam(int32_t id, float value) {
  switch (id) {
    case kSoundVolume:
      RelaxedStore(m_volume, KeptVolume(value));
      UpdateGains();
      break;
    case kSoundPan:
      RelaxedStore(m_pan, KeptPan(value));
      UpdateGains();
      break;
    case kSoundRate:
      RelaxedStore(m_rate, value);
      break;
    case kSoundPitch:
      // Scales the definition's rate, not the current one, so repeated calls do not add up: at
      // 44100, pitch 1.5 gives 66150 and a following 1.0 gives 44100 again.
      RelaxedStore(m_rate, value * (m_definition ? m_definition->Rate() : 0.0f));
      break;
    case kSoundState:
      if (value == 1.0f) {
        if (!m_opened) break;
        // Play also resumes a pause, as the position is left alone. It resets any fade, so a
        // fade-in has to be set after it.
        RelaxedStore(m_fade, 1.0f);
        RelaxedStore(m_fadeStep, 0.0f);
        RelaxedStore(m_state, 1);
      } else if (value == -1.0f) {
        // A positive step is a fade-out in progress: pausing then stops the sound.
        RelaxedStore(m_state, RelaxedLoad(m_fadeStep) > 0 ? 0 : -1);
      } else if (value == 0.0f) {
        // The decoder may be in the middle of a mix: the rewind waits for
        // the next one.
        Rest();
        m_rewind.store(true, std::memory_order_relaxed);
      }
      break;
    case kSoundBiasDist:
      RelaxedStore(m_biasdist, value);
      break;
    case kSoundFadeOut:
      if (RelaxedLoad(m_fadeStep) > 0) break;
      RelaxedStore(m_fade, 1.0f);
      RelaxedStore(m_fadeStep, FadeStepFor(value, RelaxedLoad(m_rate)));
      // Mix does not advance the fade of a paused sound, so the fade-out would never finish; the
      // sound is stopped at once.
      if (RelaxedLoad(m_state) == -1) RelaxedStore(m_state, 0);
      break;
    case kSoundFadeIn:
      if (RelaxedLoad(m_fadeStep) < 0) break;
      // Not 0: Mix steps the fade only while it is above 0, so a fade-in from 0 would never rise.
      // The step is negative because Mix subtracts it.
      RelaxedStore(m_fade, 0.00001f);
      RelaxedStore(m_fadeStep, -FadeStepFor(value, RelaxedLoad(m_rate)));
      break;
    case kSoundLengthSeconds: {
      const uint64_t frames = m_definition ? m_definition->Frames() : 0;
      auto length = static_cast<double>(frames);
      if (value > 0 && static_cast<double>(value) <= static_cast<double>(frames)) {
        // With 88200 frames at 44100, 1.5 seconds gives 66150 frames; 3 seconds would be 132300,
        // past the end, so the whole length stays.
        const double wanted = static_cast<double>(value) * (m_definition ? m_definition->Rate() : 0.0f);
        if (wanted >= 1.0 && wanted <= static_cast<double>(frames)) length = wanted;
      }
      RelaxedStore(m_length, static_cast<int64_t>(length));
      break;
    }
    case kSoundLengthFrames: {
      const uint64_t frames = m_definition ? m_definition->Frames() : 0;
      // Unlike the length in seconds, 0 or less gives an empty length here, and too large a value
      // is cut to the definition's frames.
      const double wanted = value > 0 ? static_cast<double>(value) : 0.0;
      RelaxedStore(m_length, static_cast<int64_t>(std::min(wanted, static_cast<double>(frames))));
      break;
    }
    default:
      break;
  }
}

float GKOggVorbisSoundSource::GetParam(int32_t id) {
  const SoundDefinition* definition = m_definition;
  switch (id) {
    case kSoundVolume:
      return RelaxedLoad(m_volume);
    case kSoundPan:
      return RelaxedLoad(m_pan);
    case kSoundRate:
      return RelaxedLoad(m_rate);
    case kSoundState:
      return static_cast<float>(RelaxedLoad(m_state));
    case kSoundBiasDist:
      return RelaxedLoad(m_biasdist);
    case kSoundFadeOut:
      // Reads as "has it stopped", not as the fade's level, which kSoundFadeIn answers.
      return RelaxedLoad(m_state) == 0 ? 1.0f : 0.0f;
    case kSoundFadeIn:
      return RelaxedLoad(m_fade);
    case kSoundProgress: {
      const int64_t length = RelaxedLoad(m_length);
      if (length <= 0) return 0.0f;
      return static_cast<float>(static_cast<double>(RelaxedLoad(m_position)) / static_cast<double>(length));
    }
    case kSoundIsVocal:
      return definition && definition->Has(kSoundVocal) ? 1.0f : 0.0f;
    case kSoundLengthSeconds:
    case kSoundLengthFrames: {
      if (!definition) return 0.0f;
      // An unknown length counts as none: the definition's frames then.
      const int64_t length = RelaxedLoad(m_length);
      const double frames = length > 0 ? static_cast<double>(length) : static_cast<double>(definition->Frames());
      if (id == kSoundLengthFrames) return static_cast<float>(frames);
      const float rate = definition->Rate();
      return rate != 0.0f ? static_cast<float>(frames / rate) : 0.0f;
    }
    case kSoundMutedInStation:
      return definition && definition->Has(kSoundMuteInStation) ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

const char* GKOggVorbisSoundSource::GetInfo(int32_t id) {
  if (!m_definition) return nullptr;
  if (id == kSoundName) return m_definition->Name();
  if (id == kSoundFile) return m_definition->File();
  return nullptr;
}

// Answers the frames handled, fewer than asked when the sound ends, 0 at rest and -1 on failure.
// The buffer is interleaved and needs at least two channels; sampleOffset counts floats, not
// frames.
int32_t GKOggVorbisSoundSource::Mix(void* /*reserved*/, float* buffer, int32_t channels, int32_t /*sampleFormat*/,
                                    int32_t mode, int32_t sampleOffset, int32_t frames, float gain) {
  if (!m_opened) {
    Rest();
    return -1;
  }
  // Before the state is read, so a stop followed at once by a play still starts from the
  // beginning.
  Rewind();
  const int32_t state = RelaxedLoad(m_state);
  if (state == 0 || frames <= 0) return 0;
  const bool overwrite = mode == kMixOverwrite;
  float* const out = buffer + sampleOffset;
  float* const outEnd = out + static_cast<ptrdiff_t>(frames) * channels;
  if (state == -1) {
    if (overwrite) Clear(out, outEnd);
    // A paused sound reports the full request, so that it does not look ended.
    return frames;
  }

  const float left = gain * RelaxedLoad(m_leftGain);
  const float right = gain * RelaxedLoad(m_rightGain);
  const int64_t length = RelaxedLoad(m_length);
  const bool loops = m_definition && m_definition->Has(kSoundLoop);
  const int64_t startPosition = RelaxedLoad(m_position);
  const float startFade = RelaxedLoad(m_fade);
  const float fadeStep = RelaxedLoad(m_fadeStep);
  int64_t position = startPosition;
  float fade = startFade;
  float nextFadeStep = fadeStep;
  int32_t handled = 0;
  // A loop that gives no frame before its end again would never end.
  bool endedEmpty = false;
  int32_t gaps = 0;

  while (handled < frames) {
    int32_t want = frames - handled;
    // With length 1000 and position 900, a request for 512 reads 100; the next pass wants 0 and
    // takes the end-of-sound branch.
    if (length >= 0) want = static_cast<int32_t>(std::clamp<int64_t>(length - position, 0, want));
    float** pcm = nullptr;
    int32_t linkChannels = 0;
    const long got = want > 0 ? m_decoder->Read(&pcm, want, &linkChannels) : 0;
    // A gap between pages (a page lost or damaged): what follows it plays on.
    if (got == OggFile::kGap && ++gaps <= kMaxGapsInARow) continue;
    if (got < 0) {
      // Frames written before the failure are in the buffer, so they are
      // reported; only a call that wrote none has failed, and the sound then
      // ends as any failed sound does: stopped, not playing on for ever.
      if (handled == 0) {
        StoreIfUnchanged(m_position, startPosition, position);
        Rest();
        m_decoder->Seek(0);
        return -1;
      }
      break;
    }
    gaps = 0;
    if (got == 0) {
      int64_t loopStart = m_definition ? m_definition->LoopStart() : 0;
      // A loop start at or past a shortened length would leave nothing to play, so the loop goes
      // back to frame 0.
      if (length >= 0 && loopStart >= length) loopStart = 0;
      if (!loops || endedEmpty || !m_decoder->Seek(loopStart)) {
        Rest();
        m_decoder->Seek(0);
        return handled;
      }
      endedEmpty = true;
      position = loopStart;
      continue;
    }
    endedEmpty = false;
    position += got;
    float* to = out + static_cast<ptrdiff_t>(handled) * channels;
    const float* leftIn = pcm[0];
    // The channel count comes with each read, since a chained stream may change it between links.
    // A mono link feeds both sides.
    const float* rightIn = pcm[linkChannels > 1 ? 1 : 0];
    if ((left > 0 || right > 0) && fade > 0) {
      for (long i = 0; i < got; ++i, to += channels) {
        if (overwrite) {
          to[0] = left * leftIn[i] * fade;
          to[1] = right * rightIn[i] * fade;
        } else {
          to[0] += left * leftIn[i] * fade;
          to[1] += right * rightIn[i] * fade;
        }
        // A step of 0.25 takes the fade from 1 to 0 in four frames, the fourth still written at
        // 0.25.
        fade -= nextFadeStep;
        if (fade <= 0 && nextFadeStep >= 0) {
          // The fade-out is over: the rest of the request is silence, and
          // a later play starts from the beginning.
          if (overwrite) Clear(to + channels, outEnd);
          Rest();
          m_decoder->Seek(0);
          return frames;
        }
        if (nextFadeStep < 0 && fade >= 1) {
          fade = 1;
          nextFadeStep = 0;
        }
      }
    } else if (overwrite) {
      Clear(to, to + got * channels);
    }
    handled += static_cast<int32_t>(got);
  }

  // The starting values go along for comparison, so a stop or a new fade set during the loop is
  // not overwritten by this mix's results.
  StoreIfUnchanged(m_position, startPosition, position);
  StoreIfUnchanged(m_fade, startFade, fade);
  if (nextFadeStep != fadeStep) StoreIfUnchanged(m_fadeStep, fadeStep, nextFadeStep);
  return handled;
}
