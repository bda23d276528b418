#pragma once
// The mixer's effect and vocal channel lists, for the instance functions.
#include <functional>

#include "gk/sound/soundhandle.h"

// Under the sound lock, appends a copy of the handle to the vocal list
// (raising the duck count) or the effect list. A handle that is on a list
// already stays there once: mixing one source twice would play it twice as
// fast.
void AddToChannel(const SoundHandle& handle, bool vocal);
// The number of entries of the effect and vocal lists.
size_t EffectChannelCount();
size_t VocalChannelCount();
// Under the sound lock, each source of the vocal or the effect list in
// list order (entries without a source are skipped).
void ForEachChannel(bool vocal, const std::function<void(GKSoundSource*)>& visit);
