#pragma once
// Sound instances: a reference-counted handle on a clone of a sound's
// prototype source. Playing one puts a copy of its handle on the mixer's
// effect or vocal channel list, which keeps it alive until it stops.
#include "gk/gkhandle.h"
#include "gk/sound/soundsource.h"

using SoundHandle = GKHandle<GKSoundSource>;

// A handle holding no source, count 1.
SoundHandle NewSoundHandle();
// A new stopped instance of the named sound; a handle without a source for
// an unknown name or a definition without a file; an empty handle while
// the sound system is down. The first instance of a sound that was not
// preloaded makes its prototype (decoding the file) and marks it preloaded.
SoundHandle CreateSound(const char* name);
// CreateSound then SoundPlay; the caller owns one reference.
SoundHandle PlaySound(const char* name);
// Puts the instance on its channel list (vocals duck the rest).
void SoundStartChannel(const SoundHandle& handle);
// Starts or resumes the instance.
void SoundPlay(const SoundHandle& handle);
// Stops it; the next UpdateSound drops it from its list.
void SoundStop(const SoundHandle& handle);
// Pauses it, putting a stopped one on its list first.
void SoundPause(const SoundHandle& handle);
