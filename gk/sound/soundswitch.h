#pragma once
// Stand-in for switching the sound output to another driver plug-in: there
// is no mixer yet, so the switch only creates the new driver and installs it
// in place of the old one, keeping the old one when the new one cannot be
// created. The sound system replaces this header.
#include <cstdint>

#include "gk/standins.h"
#include "gk/supervisor/supervisor.h"
#include "include/driverdescriptor.h"

// 1 when the driver of the descriptor now plays, 0 when it could not start.
inline int32_t SwitchSoundDriver(const DriverDescriptor* descriptor) {
  NoteStandInCall("SwitchSoundDriver");
  if (!g_supervisor || !descriptor || !descriptor->Create) return 0;
  void* created = descriptor->Create(g_supervisor->Window());
  if (!created) return 0;
  const DriverDescriptor* old = g_supervisor->SoundDescriptor();
  GKSoundDriver* oldDriver = g_supervisor->SoundDriver();
  g_supervisor->SetSoundDriver(static_cast<GKSoundDriver*>(created), descriptor);
  if (old && oldDriver && old->Destroy) old->Destroy(oldDriver);
  return 1;
}
