// Compiled on its own: the plug-in's export, which the library leaves out
// The plug-in's one descriptor and its export GetDrivers.
#include "drivers64/sound/common/soundplugin.h"
#include "drivers64/sound/tonebell/wavsounddriver.h"

KES_SOUND_PLUGIN(GKWavSoundDriver, soundplugin::kTonebell)
