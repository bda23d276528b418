/*
 * Steps through the decoded samples of one definition and adds them to the mixer's buffer, with
 * volume, pan, rate, fades, loops and an optional length limit. Bind or Clone ties a source to its
 * definition and registers it there as a user, so that the definition can call ForgetDefinition
 * when it goes. SetParam turns each request into ready values (gains, step, fade step, limit) in
 * atomics, which Mix loads at its start and works on as local copies. A sound that runs out stays
 * in state 1 until the next Mix, which rests it and answers -1.
 */
#include "gk/sound/staticsoundsource.h"

#include <algorithm>
#include <cmath>

#include "gk/sound/sounddefinition.h"

namespace {

constexpr uint64_t kOne = uint64_t{1} << 32;  // one frame in 32.32

// The highest rate stepped: 2^31 Hz, so that its step fits in 64 bits.
constexpr float kMaxRate = 2147483648.0f;

// The position after a looping sound ran past its end: back into the loop
// by the part it overran. A loop start at or past the end loops the whole
// sound.
uint64_t Wrap(unsigned __int128 position, uint64_t loopStart, uint64_t end) {
  if (loopStart >= end) loopStart = 0;
  const unsigned __int128 start = static_cast<unsigned __int128>(loopStart) << 32;
  const unsigned __int128 stop = static_cast<unsigned __int128>(end) << 32;
  // With a loop start of 100 and an end of 1000, position 1005.5 gives 100 + 905.5 % 900 = 105.5.
  // The remainder also copes with an overrun of several loop lengths, and the fraction is kept.
  return static_cast<uint64_t>(start + (position - start) % (stop - start));
}

// A position too large for 64 bits becomes the largest one instead of wrapping round to a small
// frame number and playing again.
uint64_t Saturated(unsigned __int128 position) {
  return position > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(position);
}

// A float count of frames as a whole count, 0 for what is not a count.
uint64_t FramesOf(double frames) {
  // Written as a negation so that NaN, which fails every comparison, gives 0 as well.
  if (!(frames >= 1.0)) return 0;
  // Converting a double beyond the range of uint64_t is undefined, so large values stop here.
  if (frames >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(frames);
}

}  // namespace

GKStaticSoundSource::GKStaticSoundSource() = default;

GKStaticSoundSource::~GKStaticSoundSource() {
  // A definition that outlives this source must not keep a pointer to it.
  if (m_definition) m_definition->RemoveUser(this);
}

void GKStaticSoundSource::ForgetDefinition() {
  Rest();
  // Cleared so that neither the destructor nor a later Bind calls RemoveUser on a definition that
  // no longer exists. A length limit stays set, but without samples EndFrame answers 0.
  m_definition = nullptr;
  m_samples = CachedSample{};
}

uint64_t GKStaticSoundSource::StepFor(float rate) {
  // The integer part of the rate; what is not a rate steps nowhere.
  const float whole = rate >= 1.0f ? std::min(std::trunc(rate), kMaxRate) : 0.0f;
  // Multiplying before dividing keeps the fraction: 44100 Hz gives exactly 2^32, one frame per
  // output frame, and 22050 Hz gives 2^31, so each frame is heard twice.
  return static_cast<uint64_t>(whole) * kOne / kOutputRate;
}

// Leaves the old definition before joining the new one. State, position, volume and pan are
// untouched, and a null definition also leaves the rate and biasdist as they were.
void GKStaticSoundSource::Bind(SoundDefinition* definition) {
  if (m_definition) m_definition->RemoveUser(this);
  m_definition = definition;
  if (definition) definition->AddUser(this);
  m_samples = GetCachedSampleEntry(definition);
  if (!definition) return;
  SetRate(definition->Rate());
  RelaxedStore(m_biasdist, definition->m_biasdist);
}

// The copy starts stopped at frame 0 with volume 1 and pan 0. Its rate and biasdist come from the
// definition, not from this source's present settings; only the length limit is carried over.
GKSoundSource* GKStaticSoundSource::Clone() {
  auto* clone = new GKStaticSoundSource;
  clone->m_definition = m_definition;
  if (m_definition) m_definition->AddUser(clone);
  clone->m_samples = m_samples;
  if (m_definition) {
    clone->SetRate(m_definition->Rate());
    RelaxedStore(clone->m_biasdist, m_definition->m_biasdist);
  }
  RelaxedStore(clone->m_limit, RelaxedLoad(m_limit));
  return clone;
}

// m_rate keeps the value as given, so GetParam returns 22050.9 where the step was made from 22050.
void GKStaticSoundSource::SetRate(float rate) {
  RelaxedStore(m_rate, rate);
  RelaxedStore(m_step, StepFor(rate));
}

void GKStaticSoundSource::UpdateGains() {
  const SoundGains gains = GainsOf(RelaxedLoad(m_volume), RelaxedLoad(m_pan));
  RelaxedStore(m_leftGain, gains.left);
  RelaxedStore(m_rightGain, gains.right);
}

// The fade step is left alone; starting play again sets it to 0.
void GKStaticSoundSource::Rest() {
  RelaxedStore(m_state, 0);
  RelaxedStore(m_position, uint64_t{0});
  RelaxedStore(m_fade, 0.0f);
}

uint64_t GKStaticSoundSource::EndFrame() const {
  const uint64_t limit = RelaxedLoad(m_limit);
  const uint64_t end = limit ? limit : (m_definition ? m_definition->Frames() : 0);
  // The limit replaces the definition's count, but neither may pass the decoded samples: 1000
  // frames defined and 900 decoded end at 900.
  return m_samples.samples ? std::min(end, m_samples.frames) : 0;
}

void GKStaticSoundSource::SetParam(int32_t id, float value) {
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
      SetRate(value);
      break;
    case kSoundPitch:
      // The value is a factor on the definition's own rate, so repeated calls do not build up: 0.5
      // on 22050 Hz is 11025 Hz each time.
      SetRate(value * (m_definition ? m_definition->Rate() : 0.0f));
      break;
    case kSoundState:
      if (value == 1.0f) {
        // Starting play cancels any fade, so a fade-in has to be asked for after this. The
        // position is not touched, which lets a paused sound go on from where it was.
        RelaxedStore(m_fade, 1.0f);
        RelaxedStore(m_fadeStep, 0.0f);
        RelaxedStore(m_state, 1);
      } else if (value == -1.0f) {
        // A pause during a fade-out stops the sound instead, as it was on its way to silence.
        RelaxedStore(m_state, RelaxedLoad(m_fadeStep) > 0 ? 0 : -1);
      } else if (value == 0.0f) {
        Rest();
      }
      break;
    case kSoundBiasDist:
      RelaxedStore(m_biasdist, value);
      break;
    case kSoundFadeOut:
      // A fade-out already running keeps its pace; asking again does not start it over.
      if (RelaxedLoad(m_fadeStep) > 0) break;
      RelaxedStore(m_fade, 1.0f);
      RelaxedStore(m_fadeStep, FadeStepFor(value, RelaxedLoad(m_rate)));
      // Mix does not advance a paused sound, so its fade would never finish; it is stopped at
      // once.
      if (RelaxedLoad(m_state) == -1) RelaxedStore(m_state, 0);
      break;
    case kSoundFadeIn:
      if (RelaxedLoad(m_fadeStep) < 0) break;
      // Just above 0, because with a step of zero a fade of exactly 0 would meet Mix's test for a
      // finished fade-out.
      RelaxedStore(m_fade, 0.00001f);
      // Mix subtracts the step, so a negative one raises the fade.
      RelaxedStore(m_fadeStep, -FadeStepFor(value, RelaxedLoad(m_rate)));
      break;
    case kSoundLengthSeconds: {
      const uint64_t frames = m_definition ? m_definition->Frames() : 0;
      uint64_t limit = 0;
      // Without a definition frames is 0 and no positive value passes, so the dereference below is
      // not reached. At 22050 Hz, 1.5 seconds make 33075 frames; if the definition has only 30000,
      // the limit returns to 0 and the whole sound plays.
      if (value > 0 && static_cast<double>(value) <= static_cast<double>(frames)) {
        limit = FramesOf(static_cast<double>(value) * m_definition->Rate());
        if (limit > frames) limit = 0;
      }
      RelaxedStore(m_limit, limit);
      break;
    }
    case kSoundLengthFrames: {
      const uint64_t frames = m_definition ? m_definition->Frames() : 0;
      const uint64_t limit = FramesOf(value);
      RelaxedStore(m_limit, limit > frames ? uint64_t{0} : limit);
      break;
    }
    default:
      break;
  }
}

float GKStaticSoundSource::GetParam(int32_t id) {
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
      return RelaxedLoad(m_state) == 0 ? 1.0f : 0.0f;
    case kSoundFadeIn:
      return RelaxedLoad(m_fade);
    case kSoundProgress: {
      const uint64_t frames = definition ? definition->Frames() : 0;
      if (frames == 0) return 0.0f;
      // Measured against the whole definition, not the limit: a sound limited to 500 of 1000
      // frames ends near 0.5.
      return static_cast<float>(static_cast<double>(RelaxedLoad(m_position) >> 32) / static_cast<double>(frames));
    }
    case kSoundLoops:
      return definition && definition->Has(kSoundLoop) ? 1.0f : 0.0f;
    case kSoundIsVocal:
      return definition && definition->Has(kSoundVocal) ? 1.0f : 0.0f;
    case kSoundLengthSeconds:
    case kSoundLengthFrames: {
      if (!definition) return 0.0f;
      const uint64_t limit = RelaxedLoad(m_limit);
      const double frames = static_cast<double>(limit ? limit : definition->Frames());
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

const char* GKStaticSoundSource::GetInfo(int32_t id) {
  if (!m_definition) return nullptr;
  if (id == kSoundName) return m_definition->Name();
  if (id == kSoundFile) return m_definition->File();
  return nullptr;
}

// Answers -1 when the sound has ended, 0 when it is paused, stopped or asked for no frames, else
// the frames it advanced, which may be fewer than requested.
int32_t GKStaticSoundSource::Mix(void* /*reserved*/, float* buffer, int32_t channels, int32_t /*sampleFormat*/,
                                 int32_t /*mode*/, int32_t sampleOffset, int32_t frames, float gain) {
  const uint64_t end = EndFrame();
  const uint64_t startPosition = RelaxedLoad(m_position);
  const uint64_t step = RelaxedLoad(m_step);
  const bool loops = m_definition && m_definition->Has(kSoundLoop);
  // A rate below 1 Hz steps nowhere: a sound played once would hold its
  // first sample for ever, so it ends as one that failed to decode. A loop
  // (whose pitch a listener's motion may take to 0 for a while) is silent
  // and stays where it is.
  if ((startPosition >> 32) >= end || (step == 0 && !loops)) {
    Rest();
    return -1;
  }
  if (RelaxedLoad(m_state) != 1) return 0;
  if (frames <= 0) return 0;

  const float left = gain * RelaxedLoad(m_leftGain);
  const float right = gain * RelaxedLoad(m_rightGain);
  const uint64_t loopStart = m_definition ? m_definition->LoopStart() : 0;
  const float fadeStep = RelaxedLoad(m_fadeStep);

  if ((left == 0.0f && right == 0.0f) || step == 0) {
    // Silent: the sound moves on without being mixed, unless it was fading
    // out, which a silent sound has finished.
    if (fadeStep > 0) {
      Rest();
      return -1;
    }
    // Needs 128 bits: at the highest rate the step is near 2^47, and a large frame count would
    // carry the product past 64.
    unsigned __int128 position = static_cast<unsigned __int128>(startPosition) +
                                 static_cast<unsigned __int128>(step) * static_cast<uint32_t>(frames);
    if ((position >> 32) >= end && loops) position = Wrap(position, loopStart, end);
    // A sound played once may be stored past its end here; the next call then ends it. A fade-in
    // makes no progress while silent.
    StoreIfUnchanged(m_position, startPosition, Saturated(position));
    return frames;
  }

  const float startFade = RelaxedLoad(m_fade);
  float fade = startFade;
  float nextFadeStep = fadeStep;
  uint64_t position = startPosition;
  const bool stereo = m_samples.channels == 2;
  const float* samples = m_samples.samples;
  float* out = buffer + sampleOffset;
  int32_t mixed = 0;
  bool finished = false;
  while (mixed < frames) {
    // Always below end, through the check on entry and the wrap or break below, and end never
    // exceeds the decoded frames.
    const uint64_t frame = position >> 32;
    if (stereo) {
      out[0] += left * samples[2 * frame] * fade;
      out[1] += right * samples[2 * frame + 1] * fade;
    } else {
      const float s = samples[frame] * fade;
      out[0] += s * left;
      out[1] += s * right;
    }
    out += channels;
    ++mixed;
    position = Saturated(static_cast<unsigned __int128>(position) + step);
    if ((position >> 32) >= end) {
      if (!loops) break;
      position = Wrap(position, loopStart, end);
    }
    fade -= nextFadeStep;
    // With a step of 0.25 the frames are scaled by 1, 0.75, 0.5 and 0.25; then the fade reaches 0
    // and play ends after four frames.
    if (fade <= 0 && nextFadeStep >= 0) {
      finished = true;
      break;
    }
    if (nextFadeStep < 0 && fade >= 1) {
      fade = 1;
      nextFadeStep = 0;
    }
  }

  if (finished) {
    Rest();
    return mixed;
  }
  // Each store is given the value read at the start, so that a Rest or a new fade set during the
  // loop is not undone by this older result.
  StoreIfUnchanged(m_position, startPosition, position);
  StoreIfUnchanged(m_fade, startFade, fade);
  if (nextFadeStep != fadeStep) StoreIfUnchanged(m_fadeStep, fadeStep, nextFadeStep);
  return mixed;
}
