#pragma once
// Stand-in for the sound system's debugging commands: the overlay of playing
// sounds and the WAVE recording of the mix. There is no mixer yet. The sound
// system replaces this header.
#include "gk/standins.h"

inline void ToggleSoundOverlay() { NoteStandInCall("ToggleSoundOverlay"); }
inline void ToggleSoundRecording() { NoteStandInCall("ToggleSoundRecording"); }
inline void StartSoundRecording() { NoteStandInCall("StartSoundRecording"); }
inline void StopSoundRecording() { NoteStandInCall("StopSoundRecording"); }
