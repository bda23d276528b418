#pragma once
// The widgets' click sounds are played by the sound system, which stands
// above the widgets: it is registered here at start-up, before any widget
// takes input. One registration slot; game thread only.
using ClickSoundPlayer = void (*)(const char* name);

void SetClickSoundPlayer(ClickSoundPlayer player);

// Plays the sound of the sound table by that name through the registered
// player; with none registered, logs an error and plays nothing.
void PlayWidgetSound(const char* name);
