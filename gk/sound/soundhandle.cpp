/*
 * Turns sound names into instances, each a clone of its definition's prototype, and drives them
 * through the state parameter alone. SoundPlay and SoundPause put an instance on a channel list
 * only when it leaves the stopped state. Stopping merely sets the state.
 */
#include "gk/sound/soundhandle.h"

#include "gk/sound/playsound.h"
#include "gk/sound/soundchannels.h"
#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundtable.h"
#include "gk/sound/supersound.h"

namespace {

// The recorder a test has installed, if any.
PlayedSoundRecorder* g_played_sounds = nullptr;

}  // namespace

// Recorders nest: each saves the one before it and restores it, so they must be destroyed in
// reverse order of creation.
PlayedSoundRecorder::PlayedSoundRecorder() : m_previous(g_played_sounds) { g_played_sounds = this; }
PlayedSoundRecorder::~PlayedSoundRecorder() { g_played_sounds = m_previous; }

SoundHandle NewSoundHandle() { return SoundHandle(nullptr); }

SoundHandle CreateSound(const char* name) {
  if (!SoundRunning()) return SoundHandle();
  SoundDefinition* definition = name ? FindSoundDefinition(name) : nullptr;
  if (!definition || !definition->File()) return NewSoundHandle();
  GKSoundSource* prototype = definition->m_source;
  if (!prototype) {
    // The call also stores its result in m_source, so the next instance clones it directly.
    prototype = CreatePrototypeSource(definition);
    definition->m_preload = 1;
  }
  return prototype ? SoundHandle(prototype->Clone()) : NewSoundHandle();
}

SoundHandle PlaySound(const char* name) {
  // Recorded before anything can fail, so unknown names count too; null is recorded as an empty
  // string.
  if (g_played_sounds) g_played_sounds->m_names.emplace_back(name ? name : "");
  SoundHandle handle = CreateSound(name);
  SoundPlay(handle);
  return handle;
}

void SoundStartChannel(const SoundHandle& handle) {
  GKSoundSource* source = handle.Get();
  if (!source || !SoundRunning()) return;
  AddToChannel(handle, source->GetParam(kSoundIsVocal) != 0.0f);
}

void SoundPlay(const SoundHandle& handle) {
  GKSoundSource* source = handle.Get();
  if (!source || !SoundRunning()) return;
  const float state = source->GetParam(kSoundState);
  if (state == 1.0f) return;
  // A paused instance (-1) counts as listed already, so resuming it adds no second entry.
  if (state == 0.0f) SoundStartChannel(handle);
  source->SetParam(kSoundState, 1.0f);
}

void SoundStop(const SoundHandle& handle) {
  GKSoundSource* source = handle.Get();
  if (source && source->GetParam(kSoundState) != 0.0f) source->SetParam(kSoundState, 0.0f);
}

void SoundPause(const SoundHandle& handle) {
  GKSoundSource* source = handle.Get();
  if (!source) return;
  if (source->GetParam(kSoundState) == 0.0f) SoundStartChannel(handle);
  source->SetParam(kSoundState, -1.0f);
}
