#pragma once
// The sound system's debugging aids behind the console commands "sndshow",
// "sndrecordtoggle", "sndrecordstart" and "sndrecordstop": an overlay that
// lists every music stream and playing instance with its progress, gain and
// file, and WAVE recordings of the mix. The mixer appends no samples, so a
// recording is the 44-byte header of a 16-bit stereo 44100 Hz file with an
// empty data chunk. Each command does nothing while there is no render core.
// Game thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"

class CTextDraw;

// The overlay: one line of text a sound, drawn on the foreground list.
class GKSndListRenderer : public GKWnd {
 public:
  GKSndListRenderer();
  ~GKSndListRenderer() override;
  GKSndListRenderer(const GKSndListRenderer&) = delete;
  GKSndListRenderer& operator=(const GKSndListRenderer&) = delete;

  // Each line at x 0 and y 15 times its place.
  void Draw(GKGL* gl) override;
  // The lines, in order: the current and the fading music stream, then the
  // vocal instances, then the effect instances (read under the sound lock).
  static std::vector<std::string> Lines();
  CTextDraw* Text() const { return m_text.get(); }

 private:
  WindowPtr<CTextDraw> m_text;
};

// The overlay while it is shown, else null.
GKSndListRenderer* SoundOverlay();

void ToggleSoundOverlay();
void ToggleSoundRecording();
void StartSoundRecording();
void StopSoundRecording();
// Starts a recording ("soundout", or the first free "soundout.NN.wav") or
// ends the open one, writing its sizes.
void SetSoundRecording(bool start);
// The file of the open recording; empty when none is open.
const std::string& SoundRecordingName();
// Deletes the overlay and ends an open recording (the sound system's
// shutdown).
void EndSoundDebugging();
