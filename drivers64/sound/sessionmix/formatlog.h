#pragma once
// The wave-format records as the driver writes them to its log, field by
// field, each line after a prefix naming the record.
#include "platform/audio/waveformat.h"

namespace sessionmix {

// The device's mix format, every field unsigned ("GetMixFormat->").
void LogMixFormat(const sndapi::WAVEFORMATEXTENSIBLE& format);
// An extensible record with signed fields but the rate and bytes per
// second ("mypwfx->", "pwfexten->").
void LogExtensibleFormat(const char* prefix, const sndapi::WAVEFORMATEXTENSIBLE& format);
// The base record only ("pwfx->", "  pwfx->").
void LogBaseFormat(const char* prefix, const sndapi::WAVEFORMATEX& format);

// A copy of a record the session handed out, as an extensible record: the
// extensible part only as far as the record says it has one, zeros beyond.
sndapi::WAVEFORMATEXTENSIBLE CopyFormat(const sndapi::WAVEFORMATEX* format);

}  // namespace sessionmix
