/*
 * Forwards a widget's request for a sound to the single registered function, or logs the sound's
 * name when the slot is null.
 */
#include "gk/widgets/clicksound.h"

#include "gk/gamelog.h"

namespace {

// The one slot, filled at start-up.
ClickSoundPlayer g_click_sound_player = nullptr;

}  // namespace

void SetClickSoundPlayer(ClickSoundPlayer player) { g_click_sound_player = player; }

void PlayWidgetSound(const char* name) {
  if (g_click_sound_player) {
    g_click_sound_player(name);
    return;
  }
  LogPrintf(g_game_log, "Sound %s is not played: no sound player was registered\n", LogName(name).c_str());
}
