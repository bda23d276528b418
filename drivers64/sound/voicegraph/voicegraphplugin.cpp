// Compiled on its own: the plug-in's export, which the library leaves out
// The plug-in's one descriptor and its export GetDrivers.
#include "drivers64/sound/common/soundplugin.h"
#include "drivers64/sound/voicegraph/voicegraphdriver.h"

KES_SOUND_PLUGIN(GKVoicegraphDriver, soundplugin::kVoicegraph)
